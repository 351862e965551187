#!/bin/sh
# Runs a link command and writes to RECORD the static libraries of which it
# linked at least one member, one path a line: the linker's own account, read
# by scripts/bill-of-materials.py.
#   record-link.sh RECORD LINK-COMMAND...
# lld says what it loaded when verbose; GNU ld in its map.
set -u
record=$1
shift
log=$record.log
case " $* " in
  *" -fuse-ld=lld "*)
    "$@" -Wl,--verbose >"$log" 2>&1
    status=$?
    # Everything but the account of what was read and loaded, as the linker said it.
    grep -v '^ld\.lld: \(Reading\|Loaded\|Library search paths\|Creating\|Writing\|Processing\) ' "$log" >&2
    sed -n 's/^ld\.lld: Reading \(.*\.a\)$/\1/p' "$log" | sort -u >"$record.read"
    used=$(sed -n 's/^ld\.lld: Loaded \([^(]*\.a\)(.*/\1/p' "$log" | sort -u)
    : >"$record.paths"
    for name in $used; do
      grep -m1 "\(^\|/\)$name\$" "$record.read" >>"$record.paths" || echo "$name" >>"$record.paths"
    done
    rm -f "$record.read"
    ;;
  *)
    "$@" -Wl,-Map="$record.map" >"$log" 2>&1
    status=$?
    cat "$log" >&2
    sed -n '/^Archive member included/,/^Discarded input sections/ s/^\(\/[^ (]*\.a\)(.*/\1/p' "$record.map" |
      sort -u >"$record.paths"
    ;;
esac
if [ "$status" -eq 0 ]; then
  while read -r path; do realpath -m "$path"; done <"$record.paths" | sort -u >"$record"
fi
rm -f "$record.paths"
exit "$status"
