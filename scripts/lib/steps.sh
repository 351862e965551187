# Sourced by the scripts: runs each step with its output in a log of its own
# and, when a step fails, says which one and shows the lines that explain it.
#   step "what it does" command args...
# Logs go to build/logs/ (KV_LOG_DIR to change that).

KV_LOG_DIR="${KV_LOG_DIR:-$PWD/build/logs}"
mkdir -p "$KV_LOG_DIR"

# The lines of a log that say why a step failed: compiler and linker errors,
# Ninja's failed commands, CMake errors, failed tests and their assertions,
# sanitizer reports, apt errors. The log's end when none of them is there.
explain_log() {
  local hits
  hits=$(grep -E -A4 \
    -e 'error:|Error:|ERROR:|FAILED:|CMake Error|undefined reference|fatal:' \
    -e '\[  FAILED  \]|^[^ ].*Failure$|The following tests FAILED|\*\*\*(Failed|Timeout|Exception)' \
    -e '^E: |SUMMARY: ' "$1" | head -n 80)
  if [ -n "$hits" ]; then
    printf '%s\n' "$hits"
  else
    tail -n 30 "$1"
  fi
}

step() {
  local name=$1
  shift
  local log="$KV_LOG_DIR/$(printf '%s' "$name" | tr -c 'A-Za-z0-9._-' '-').log"
  local rc=0
  "$@" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    {
      echo "FAILED: $name (exit $rc)"
      explain_log "$log" | sed 's/^/  | /'
      echo "  the whole log: $log"
    } >&2
    return "$rc"
  fi
}
