# Times the stages of a long script, to be sourced. Each stage prints its time when it ends,
# and the script ends with a table of every stage: a slow one is seen at once in a CI log.
#
#   stages_begin                      # once, before the first stage
#   stage NAME COMMAND [ARG...]       # runs COMMAND as the stage NAME (a function is fine)
#   stage_background NAME LOG COMMAND [ARG...]   # the same, in the background, output to LOG
#   stage_wait NAME                   # waits for a background stage; its log when it failed
#                                     # (one still running at the lowest priority is raised
#                                     # to normal priority first: nothing else runs then)
#
# A stage is called as a plain command, never behind || or if: set -e then still ends the
# script at the stage's first failing command, and the table (printed on every way out) names
# the stage that failed. Scripts that the first one starts (test-windows under test) add their
# stages to the same table through the file STAGES_TABLE names.

stages_now() { date +%s; }

stages_begin() {
  stages_current=""
  stages_owner=no
  declare -gA stages_pids=()
  if [ -z "${STAGES_TABLE:-}" ]; then
    STAGES_TABLE=$(mktemp "${TMPDIR:-/tmp}/quorvex-stages.XXXXXX")
    STAGES_TABLE_ORIGIN=$(stages_now)
    export STAGES_TABLE STAGES_TABLE_ORIGIN
    stages_owner=yes
  fi
}

# A line of the table's file: start (seconds from the origin), seconds, result, name.
stages_record() {
  printf '%s\t%s\t%s\t%s\n' "$(($2 - STAGES_TABLE_ORIGIN))" "$(($(stages_now) - $2))" "$3" \
    "$1" >>"$STAGES_TABLE"
}

stage() {
  local name=$1 begin
  shift
  begin=$(stages_now)
  stages_current=$name
  stages_current_begin=$begin
  echo "== $name"
  "$@"
  stages_current=""
  stages_record "$name" "$begin" ok
  echo "== $name: $(tail -n 1 "$STAGES_TABLE" | cut -f2) s"
}

stage_background() {
  local name=$1 log=$2
  shift 2
  (
    stages_current=""
    # A background stage that fails records itself; the one waiting for it says so.
    trap '[ -z "$stages_current" ] || stages_record "$stages_current" "$stages_current_begin" failed' EXIT
    # Stopped by the script (which records it so): no record of its own.
    trap 'stages_current=""; exit 143' TERM
    stage "$name" "$@"
  ) >"$log" 2>&1 &
  stages_pids[$name]=$!
  stages_logs[$name]=$log
  stages_begins[$name]=$(stages_now)
  echo "== $name: started in the background (its output: $log)"
}
declare -gA stages_logs=() stages_begins=()

# Raises a process and everything it started to normal priority (SCHED_OTHER), each parent
# before its children, so that what a build starts from now on inherits the new priority.
# An ordinary user may not leave SCHED_IDLE where the system limits it: then through sudo
# when it asks no password, else the build goes on at its priority (slower, never wrong).
stages_promote() {
  local child
  chrt --other -a -p 0 "$1" 2>/dev/null || sudo -n chrt --other -a -p 0 "$1" 2>/dev/null || true
  for child in $(pgrep -P "$1"); do stages_promote "$child"; done
}

stage_wait() {
  local name=$1 status=0 begin
  begin=$(stages_now)
  if stages_alive "${stages_pids[$name]}"; then stages_promote "${stages_pids[$name]}"; fi
  wait "${stages_pids[$name]}" || status=$?
  unset "stages_pids[$name]"
  if [ "$status" -ne 0 ]; then
    tail -n 60 "${stages_logs[$name]}" >&2
    echo "== $name: FAILED (exit $status; its output: ${stages_logs[$name]})" >&2
    return "$status"
  fi
  echo "== $name: done ($(($(stages_now) - begin)) s waited for it)"
}

# A process that still runs (not ended, nor ended and not yet waited for).
stages_alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

# A process and all of its descendants, the process first.
stages_tree() {
  local child
  echo "$1"
  for child in $(pgrep -P "$1"); do stages_tree "$child"; done
}

# Ends what is still running in the background (on a way out before its wait), with every
# program it started: a build's compilers go with it. The background stages keep the script's
# session (a session of their own would escape the priorities set for them). Nothing outlives
# the script: what is still there 10 s after SIGTERM (a clean-up removing a large folder) gets
# SIGKILL, so that no left-over of this run works on beside the next one.
stages_stop_background() {
  local name roots=() tree="" listed pid _
  for name in "${!stages_pids[@]}"; do
    # One that has ended already has its row.
    if stages_alive "${stages_pids[$name]}"; then
      roots+=("${stages_pids[$name]}")
      stages_record "$name" "${stages_begins[$name]}" stopped
    fi
    unset "stages_pids[$name]"
  done
  [ ${#roots[@]} -gt 0 ] || return 0
  # Frozen first, then ended: a process stopped cannot start another, and one started between
  # a listing and the stop (a shell forking its command as the run ends) is in the next
  # listing, its parent still there. Listed again until nothing new turns up.
  while :; do
    listed=""
    for pid in "${roots[@]}"; do listed+=" $(stages_tree "$pid")"; done
    # shellcheck disable=SC2086 # one process a word
    kill -STOP $listed 2>/dev/null || true
    [ "$(wc -w <<<"$listed")" -eq "$(wc -w <<<"$tree")" ] && break
    tree=$listed
  done
  # shellcheck disable=SC2086
  kill -TERM $tree 2>/dev/null || true
  # shellcheck disable=SC2086
  kill -CONT $tree 2>/dev/null || true
  for _ in $(seq 100); do
    for pid in $tree; do stages_alive "$pid" && break; pid=""; done
    [ -z "$pid" ] && return 0
    sleep 0.1
  done
  # shellcheck disable=SC2086
  kill -KILL $tree 2>/dev/null || true
}

# The table, for the script that began it: every stage by its start, how long it took, and
# the whole run's time. Called from the EXIT trap, so a failed run shows it too.
stages_end() {
  local status=$?
  [ -z "$stages_current" ] || stages_record "$stages_current" "$stages_current_begin" failed
  stages_current=""
  stages_stop_background
  [ "$stages_owner" = yes ] || return "$status"
  echo
  echo "== stage times (start: seconds from the run's start; background stages overlap others)"
  printf '%-60s %6s %8s  %s\n' stage start seconds result
  sort -n -s -k1,1 "$STAGES_TABLE" | while IFS=$'\t' read -r start seconds result name; do
    printf '%-60s %6s %8s  %s\n' "$name" "$start" "$seconds" "$result"
  done
  printf '%-60s %6s %8s\n' "the whole run" 0 "$(($(stages_now) - STAGES_TABLE_ORIGIN))"
  rm -f "$STAGES_TABLE"
  return "$status"
}
