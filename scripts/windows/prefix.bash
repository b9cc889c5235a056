# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034 # the variables come from scripts/test-windows and its other parts
# A fresh Wine prefix in a temporary folder, with only the COM ports a test maps onto
# simulators of its own, and the helpers every part of scripts/test-windows uses: the
# simulators, quorvex-cli.exe run with its exit code and output kept, and the checks of them.
# Sourced by scripts/test-windows; ends everything it started on every way out.

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvex-wine.XXXXXX")
export WINEPREFIX="$work/prefix" WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installer prompts, no window system needed.
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine reads the Unix command line in the locale's character set: UTF-8, so that Cyrillic
# arguments reach the programs as the letters they are.
export LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
sim_pid=""
xvfb_pid=""
window_pid=""

extra_pids=()
stop_simulator() {
  for pid in $sim_pid "${extra_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  sim_pid=""
  extra_pids=()
}
clean_up() {
  [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  stop_simulator
  if [ -d "$WINEPREFIX" ]; then
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap clean_up EXIT
trap 'exit 130' INT TERM

fail() {
  echo "test-windows: FAILED: $*" >&2
  exit 1
}

echo "== fresh Wine prefix in $work"
wineboot --init >/dev/null 2>&1
wineserver -w
# From here on one server keeps the prefix up, so the device manager sets up the serial
# ports once (below) and does not redo it between programs. Its own diagnostics (it lists
# its objects after a process ends with a serial read still pending) go to a log.
wineserver -p >"$work/wineserver.log" 2>&1
wine cmd /c exit >/dev/null 2>&1

# Only the given COM ports may be ports: COM5 is the simulator's $work/sim-tty, any other
# COMn its own $work/sim-tty-n. The new prefix maps the machine's serial devices onto COM ports
# (com1 -> /dev/ttyS0, ...): those links go. Wine also falls back to /dev/ttyS(n-1) for a
# COMn without a link, so each such n gets a link to an empty folder, which never opens.
# A new server maps them again, so this is done after each start of one.
dosdevices="$WINEPREFIX/dosdevices"
no_port="$work/no-port"
mkdir -p "$no_port"
sim_tty_of() { if [ "$1" -eq 5 ]; then echo "$work/sim-tty"; else echo "$work/sim-tty-$1"; fi; }
only_com_ports() {
  rm -f "$dosdevices"/com*
  for device in /dev/ttyS*; do
    number=${device#/dev/ttyS}
    [[ "$number" =~ ^[0-9]+$ ]] || continue
    n=$((number + 1))
    if [ "$n" -le 254 ]; then ln -sfn "$no_port" "$dosdevices/com$n"; fi
  done
  for n in "$@"; do ln -sfn "$(sim_tty_of "$n")" "$dosdevices/com$n"; done
}
only_com5() { only_com_ports 5; }
only_com5

bin="$root/build-windows"
cd "$work"

# Starts quorvex-sim with the given options on $work/sim-tty, the target of COM5.
start_simulator() {
  stop_simulator
  "$root/build/quorvex-sim" --link "$work/sim-tty" "$@" >"$work/sim.out" 2>&1 &
  sim_pid=$!
  for _ in $(seq 100); do
    [ -e "$work/sim-tty" ] && return 0
    kill -0 "$sim_pid" 2>/dev/null || break
    sleep 0.05
  done
  cat "$work/sim.out" >&2
  fail "quorvex-sim did not come up"
}

# One more simulator, for COMn (n other than 5), with the given options; its output in
# $work/sim-n.out.
start_extra_simulator() {
  local n=$1 tty
  shift
  tty=$(sim_tty_of "$n")
  "$root/build/quorvex-sim" --link "$tty" "$@" >"$work/sim-$n.out" 2>&1 &
  extra_pids+=($!)
  for _ in $(seq 100); do
    [ -e "$tty" ] && return 0
    sleep 0.05
  done
  cat "$work/sim-$n.out" >&2
  fail "quorvex-sim for COM$n did not come up"
}

# Runs quorvex-cli.exe; sets $code, and the files out and err.
run_cli() {
  code=0
  wine "$bin/quorvex-cli.exe" "$@" </dev/null >out 2>err || code=$?
}
# Wine's serial driver runs a non-standard rate through the custom divisor of a real UART;
# on a pseudo-terminal that fails and the port reports 38,400, so the program warns.
other_errors() { grep -v '^quorvex-cli: warning: the port runs at ' err || true; }
expect_code() {
  [ "$code" -eq "$1" ] || { cat out err >&2; fail "$2: exit code $code, expected $1"; }
}
expect_out() {
  printf "$1" >expected
  cmp -s out expected || { diff <(od -c expected) <(od -c out) >&2 || true; fail "$2: stdout"; }
}
expect_no_errors() {
  [ -z "$(other_errors)" ] || { cat err >&2; fail "$1: unexpected stderr"; }
}
