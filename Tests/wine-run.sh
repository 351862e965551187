#!/bin/sh
# Runs a Windows program under Wine:  wine-run.sh COMMAND...
# Wine itself, not the program, now and then dies of SIGSEGV while a short
# program ends, when many Wine processes run at once on a loaded machine.
# Such a run is made once more, and says so on standard error. A crash of the
# program is a Windows exception, which Wine reports as the program's exit
# status (0xC0000005, seen as 5); it is never run again.
"$@"
status=$?
if [ "$status" -eq 139 ]; then
  echo "wine-run: Wine died of SIGSEGV (exit status 139); once more: $*" >&2
  "$@"
  status=$?
fi
exit "$status"
