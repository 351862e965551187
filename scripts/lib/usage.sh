# Sourced first by every script a user runs: `--help` or `-h` as its first
# argument prints what the script says of itself (the comment at its top,
# which names its options) and ends it.
#   . "$(dirname "$0")/lib/usage.sh" "$@"
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,${/^#/!q;s/^# \{0,1\}//;p}' "$0"
  exit 0
fi
