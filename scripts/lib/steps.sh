# Sourced by the scripts: runs each step with its output in a log of its own
# and, when a step fails, says which one and shows the lines that explain it.
#   step "what it does" command args...
# Logs go to build/logs/ (KV_LOG_DIR to change that), and each step's wall
# and CPU seconds to times.txt there.

KV_LOG_DIR="${KV_LOG_DIR:-$PWD/build/logs}"
mkdir -p "$KV_LOG_DIR"

# The lines of a log that say why a step failed, in the log's order: compiler
# and linker errors, CMake errors, failed assertions and sanitizer reports
# with the lines that follow them; Ninja's failed commands, the names of
# failed tests and apt's errors alone. The log's end when none is there.
explain_log() {
  local hits
  hits=$( {
    grep -n -E -A4 'error:|Error:|ERROR:|CMake Error|undefined reference|fatal:|^[^ ].*Failure$|SUMMARY: ' "$1"
    grep -n -E '^FAILED: |\*\*\*(Failed|Timeout|Exception)|^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|Exception|SEGFAULT|Subprocess aborted)\)$|^E: ' "$1"
  } | grep -E '^[0-9]+[:-]' | sort -t: -k1,1n -u | sed -E 's/^[0-9]+[:-]//' | sed -n '1,80p')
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
  local rc=0 TIMEFORMAT='%R %U %S'
  # What the step took, wall and CPU (user, system) seconds with its
  # children's, goes to times.txt, one line per step as it ends.
  { time "$@" >"$log" 2>&1 || rc=$?; } 2>"$log.time"
  printf '%s %s (exit %s)\n' "$(cat "$log.time")" "$name" "$rc" >>"$KV_LOG_DIR/times.txt"
  rm -f "$log.time"
  if [ "$rc" -ne 0 ]; then
    {
      echo "FAILED: $name (exit $rc)"
      explain_log "$log" | sed 's/^/  | /'
      echo "  the whole log: $log"
    } >&2
    return "$rc"
  fi
}
