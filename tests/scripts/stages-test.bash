#!/usr/bin/env bash
# The stage table of scripts/test (scripts/lib/stages.bash): every stage is timed and listed
# by its start; a failing stage ends the run with its table, naming it; a background stage
# that failed is told with the end of its output; one still running at the end is stopped with
# everything it started, nothing left behind.
set -uo pipefail
lib=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-stages.XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # what, then a command that must succeed
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
run() {  # a script's body; its output in $work/out, its exit code in $code
  printf '#!/usr/bin/env bash\nset -euo pipefail\nsource %q\nstages_begin\ntrap stages_end EXIT\n%s\n' \
    "$lib" "$1" >"$work/script"
  code=0
  env -u STAGES_TABLE -u STAGES_TABLE_ORIGIN bash "$work/script" >"$work/out" 2>&1 || code=$?
}
row() { grep -E "^$1 +[0-9]+ +[0-9]+  $2\$" "$work/out" >/dev/null; }

# Every stage in the table with its result; the whole run's line last.
run 'stage "first" true
stage_background "beside" "'"$work"'/beside.log" sleep 1
stage "second" sleep 1
stage_wait "beside"'
check "a passing run ends 0" [ "$code" -eq 0 ]
check "each stage says its time when it ends" grep -q '^== second: [0-9]* s$' "$work/out"
for name in first beside second; do check "the row of $name" row "$name" ok; done
check "the whole run last" sh -c "tail -n 1 '$work/out' | grep -q '^the whole run '"

# A stage whose command fails ends the run with its code, the table naming it.
run 'failing() { false; echo "not reached"; }
stage "first" true
stage "broken" failing
stage "never" true'
check "a failing stage ends the run 1" [ "$code" -eq 1 ]
check "the failing stage goes no further" sh -c "! grep -q 'not reached' '$work/out'"
check "the failed row" row broken failed
check "no row of a stage never reached" sh -c "! grep -q '^never ' '$work/out'"

# A background stage that failed: its wait ends the run with its code and its output's end.
run 'stage_background "builds" "'"$work"'/builds.log" sh -c "echo compiler says why; exit 3"
stage "meanwhile" sleep 1
stage_wait "builds"'
check "a failed background stage ends the run with its code" [ "$code" -eq 3 ]
check "its output is shown" grep -q 'compiler says why' "$work/out"
check "its row" row builds failed

# A background stage still running when the run ends is stopped with what it started.
# Its sleep is this run's own (a left-over of another run must not fail this one), and the run
# ends while the shell may still be starting it.
naps="300.$$$RANDOM"
run 'stage_background "slow" "'"$work"'/slow.log" sh -c "sleep '"$naps"' & wait"
stage "quick" true'
check "the run ends as its last stage did" [ "$code" -eq 0 ]
check "the stopped row" row slow stopped
sleep 0.5
check "nothing of it is left" sh -c "! pgrep -f '^sleep $naps\$' >/dev/null"
# What is left, for the log: its parent, state and age say how it escaped.
pgrep -f "^sleep $naps\$" | while read -r pid; do ps -o pid=,ppid=,stat=,etime=,args= -p "$pid"; done >&2

if [ "$failures" -ne 0 ]; then
  cat "$work/out" >&2
  exit 1
fi
echo "stages: all cases passed"
