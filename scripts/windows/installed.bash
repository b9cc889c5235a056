# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034 # the variables come from scripts/test-windows and its other parts
# The NSIS installer: a silent install, the installed command line, both installed windows on
# a virtual X server used from the keyboard, and a silent uninstall.
# Sourced by scripts/test-windows, in its Wine prefix and its working folder, with its helpers.

echo "== the installer: silent install, the installed program, silent uninstall"
installed="$WINEPREFIX/drive_c/Program Files/Quorvex"
wine "$installer" /S || fail "the installer ended with exit code $?"
[ -f "$installed/quorvex-cli.exe" ] || fail "no quorvex-cli.exe in $installed"
bin="$installed"
run_cli --version
expect_code 0 "installed --version"
expect_out "quorvex-cli $version\r\n" "installed --version"
start_simulator
run_cli -p COM5 check
expect_code 0 "installed check"
expect_out 'loader version 45 B3\r\n' "installed check"
stop_simulator

echo "== the installed window on a virtual X server, used from the keyboard"
[ -f "$installed/quorvex.exe" ] || fail "no quorvex.exe in $installed"
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name Quorvex.lnk | grep -q . ||
  fail "no Start-menu shortcut Quorvex"
# Windows has fonts with Cyrillic letters; a new Wine prefix has none that Qt takes: Wine's own
# Tahoma is the one to give it (not all of fonts-wine: its MS Sans Serif has no Cyrillic).
cp /usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf \
  /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
# The window's first start: nothing stored (the test suite above stored settings).
wine reg delete 'HKLM\Software\Quorvex' /f >/dev/null 2>&1 || true
wine reg delete 'HKCU\Software\Quorvex' /f >/dev/null 2>&1 || true
start_simulator --record "$work/requests"
for number in $(seq 90 140); do
  [ -e "/tmp/.X11-unix/X$number" ] || [ -e "/tmp/.X$number-lock" ] || break
done
Xvfb ":$number" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
export DISPLAY=":$number"
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$number" ] && break; sleep 0.1; done
# Wine picks its graphics driver when its server starts the desktop: the server that ran the
# programs above has none, so a new one starts on this display.
wineserver -k 2>/dev/null || true
wineserver -w
wineserver -p >>"$work/wineserver.log" 2>&1
wine cmd /c exit >/dev/null 2>&1
only_com5
wine "$installed/quorvex.exe" >"$work/window.out" 2>&1 &
window_pid=$!
title='Программатор прибора "ЗЕЛТАР-R52 VX 8"'
window=""
for _ in $(seq 300); do
  window=$(xdotool search --name 'Программатор прибора' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  sleep 0.2
done
if [ -z "$window" ]; then
  cat "$work/window.out" >&2
  { xdotool search --name . 2>/dev/null || true; } | while read -r id; do xdotool getwindowname "$id"; done >&2
  import -window root "$root/build-windows/windows-no-window.png" 2>/dev/null || true
  fail "the window did not appear (screen: build-windows/windows-no-window.png)"
fi
[ "$(xdotool getwindowname "$window")" = "$title" ] || fail "window title: $(xdotool getwindowname "$window")"
echo "the window is up: $title"
sleep 1
# No window manager runs: the keyboard's focus is given to the window directly.
xdotool windowfocus --sync "$window" || xdotool windowfocus "$window" || true
keys() { xdotool key --delay 200 "$@"; sleep 0.5; }
# The log, as the operator copies it: into the log, select all, copy.
read_log() {
  keys ctrl+a ctrl+c
  xclip -o -selection clipboard 2>/dev/null | tr -d '\r' || true
}
# Waits until the log's last line is $1; the log in $log.
wait_for_log_end() {
  for _ in $(seq 60); do
    log=$(read_log)
    [ "$(printf '%s\n' "$log" | tail -1)" = "$1" ] && return 0
    sleep 0.5
  done
  import -window "$window" "$work/window.png" 2>/dev/null || true
  printf '%s\n' "$log" >&2
  fail "the window's log does not end with '$1'"
}
# The sector field has the focus. Shift+Tab: the port list; typing a port's name chooses it.
keys shift+Tab
xdotool type --delay 30 COM5
sleep 0.5
# Shift+Tab: «Информация о секторах»; then twice more back to the log.
keys shift+Tab space
keys shift+Tab shift+Tab
wait_for_log_end 'Cектор 64 - не загружен'
[ "$(printf '%s\n' "$log" | wc -l)" -eq 64 ] || fail "the listing logged $(printf '%s\n' "$log" | wc -l) lines"
echo "the window listed the 64 sectors through COM5"

# «Файл» → «Открыть» from the keyboard (Alt, Down, Return), the file's path typed into the
# dialog, then «Программирование» (Shift+Tab from the log) with sector 1.
keys alt Down Return
sleep 2
xdotool type --delay 50 "$(windows_path "$work/sample.fls")"
keys Return
sleep 1
keys shift+Tab space
wait_for_log_end 'ОК'
printf '%s\n' "$log" | tail -9 >"$work/program.log"
printf '%s\n' "Открыт файл: $(windows_path "$work/sample.fls")" 'Чтение файла...' 'ОК' \
  'Чтение информации о секторе...' 'ОК' 'Стирание...' 'ОК' 'Программирование...' 'ОК' >expected
cmp -s "$work/program.log" expected || { diff expected "$work/program.log" >&2; fail "programming from the window"; }
# For the picture, a click into the log clears the selection that the copying left.
xdotool mousemove --window "$window" 250 250 click 1
sleep 0.5
import -window "$window" "$root/build-windows/windows-main-window.png"
keys alt+F4
for _ in $(seq 50); do kill -0 "$window_pid" 2>/dev/null || break; sleep 0.1; done
window_pid=""
# Whatever is left of the window goes with its server; the station window below gets a new
# one on the same display.
wineserver -k 2>/dev/null || true
wineserver -w
stop_simulator
grep -c '^33 ' "$work/requests" | grep -qx 65 || fail "the instrument saw $(grep -c '^33 ' "$work/requests") sector reads"
tail -4 "$work/requests" | cut -c1-2 | tr '\n' ' ' | grep -qx '30 31 32 35 ' ||
  { cat "$work/requests" >&2; fail "the programming run's requests"; }
echo "the window programmed sector 1 through COM5; its picture: build-windows/windows-main-window.png"

echo "== the installed station window on the virtual X server, used from the keyboard"
[ -f "$installed/quorvex-station.exe" ] || fail "no quorvex-station.exe in $installed"
find "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu" -name 'Quorvex — станция.lnk' |
  grep -q . || fail "no Start-menu shortcut «Quorvex — станция»"
wineserver -p >>"$work/wineserver.log" 2>&1
wine cmd /c exit >/dev/null 2>&1
# Two slots, COM5 and COM6, each a simulator whose units answer for 10 s and are gone for 2 s:
# a unit takes about 2 s here, so every unit found as it arrives is programmed whole (the
# first may be found late in its stay, as «Старт» falls where it falls, and be cut short).
# Each unit waits for its number, typed as a barcode scanner types it.
cat >station-window.toml <<'EOF'
[[sector]]
number = 3
file = "sample.fls"

[station]
slots = ["COM5", "COM6"]
serial = "scan"
EOF
start_simulator --come-and-go 10000,2000
start_extra_simulator 6 --come-and-go 10000,2000
only_com_ports 5 6
rm -f station-window.jsonl
begin=$SECONDS
wine "$installed/quorvex-station.exe" --log-file "$(windows_path "$work/station-window.jsonl")" \
  "$(windows_path "$work/station-window.toml")" >"$work/station-window.out" 2>&1 &
window_pid=$!
window=""
for _ in $(seq 300); do
  window=$(xdotool search --name '^Quorvex — станция$' 2>/dev/null | head -1) || true
  [ -n "$window" ] && break
  kill -0 "$window_pid" 2>/dev/null ||
    { cat "$work/station-window.out" >&2; fail "quorvex-station.exe ended before its window appeared"; }
  sleep 0.2
done
if [ -z "$window" ]; then
  cat "$work/station-window.out" >&2
  import -window root "$root/build-windows/windows-no-station-window.png" 2>/dev/null || true
  fail "the station window did not appear (screen: build-windows/windows-no-station-window.png)"
fi
xdotool windowfocus --sync "$window" || xdotool windowfocus "$window" || true
# The job named on the command line is opened once the window is up; until then «Старт» is
# disabled and F5 does nothing, and once the station runs F5 does nothing either: the key is
# pressed again every other second until the first record is there. In the seconds between, a
# new number is typed, then Enter, into whatever has the focus, as a scanner types it: a
# number typed while no unit waits is refused and forgotten, and the scanner's Enter must
# never stop the station. Then a unit has to pass on each slot.
passed_on() {
  tr -d '\r' 2>/dev/null <station-window.jsonl |
    grep -c "\"slot\":$1,\"port\":\"COM$(($1 + 4))\",.*\"exit\":0," || true
}
number=0
for second in $(seq 90); do
  if [ ! -s station-window.jsonl ] && [ $((second % 2)) -eq 1 ]; then xdotool key F5; fi
  if [ $((second % 2)) -eq 0 ]; then
    number=$((number + 1))
    xdotool type --delay 20 "A$number"
    xdotool key Return
  fi
  [ "$(passed_on 1)" -ge 1 ] && [ "$(passed_on 2)" -ge 1 ] && break
  kill -0 "$window_pid" 2>/dev/null ||
    { cat "$work/station-window.out" >&2; fail "quorvex-station.exe ended while the station ran"; }
  sleep 1
done
import -window "$window" "$root/build-windows/windows-station-window.png" 2>/dev/null || true
[ "$(passed_on 1)" -ge 1 ] && [ "$(passed_on 2)" -ge 1 ] ||
  { cat station-window.jsonl >&2; fail "the station window: no unit passed on each of COM5, COM6 in 90 s"; }
# «Файл» (Alt+Ф), then «Выход» (В): the station stops and the window closes. Under Wine the
# window split into its parts has shown its «Файл» menu open with «Выход» in it, and the В
# pressed then did not reach it (twice, the station running on; on Linux it does, in
# scripts/test-package): the window is then closed as its close button closes it (Alt+F4),
# which takes the same way out, and the log says which one closed it.
window_gone() {
  for _ in $(seq "$1"); do
    if ! kill -0 "$window_pid" 2>/dev/null; then
      code=0
      wait "$window_pid" || code=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}
code=""
closed_by="«Файл → Выход»"
xdotool key alt+Cyrillic_ef
sleep 1
xdotool key Cyrillic_ve
if ! window_gone 100; then
  closed_by="Alt+F4 (the menu's В did not reach «Выход»)"
  xdotool key Escape
  sleep 0.5
  xdotool key alt+F4
  window_gone 300 || true
fi
echo "the station window closed by $closed_by"
[ -n "$code" ] || fail "the station window still open 40 s after it was told to close"
window_pid=""
[ "$code" -eq 0 ] || fail "quorvex-station.exe ended with exit code $code"
# Every line is a record of this job (its Windows path, the backslashes doubled in JSON), of
# sector 3, on the slot's own port, with a number typed, no number twice.
job_file=$(windows_path "$work/station-window.toml")
while IFS= read -r record; do
  record=${record%$'\r'}
  printf '%s\n' "$record" | grep -q "^{\"time\":.*\"command\":\"station\",\"job\":\"${job_file//\\/\\\\\\\\}\",\"slot\":\(1,\"port\":\"COM5\"\|2,\"port\":\"COM6\"\),.*\"sectors\":\[{\"sector\":3," ||
    { printf '%s\n' "$record" >&2; fail "the station window's audit record"; }
  printf '%s\n' "$record" | grep -o '"serial":"A[0-9]*"' ||
    { printf '%s\n' "$record" >&2; fail "the station window's record has no number typed"; }
done <station-window.jsonl >"$work/station-window.numbers"
[ -z "$(sort "$work/station-window.numbers" | uniq -d)" ] ||
  { cat station-window.jsonl >&2; fail "the station window gave one number twice"; }
echo "the station window: a unit passed on each of COM5 and COM6 from F5 with a number typed," \
  "closed by $closed_by," \
  "in $((SECONDS - begin)) s; its picture: build-windows/windows-station-window.png"
# Back to a server without a display for the uninstaller.
wineserver -k 2>/dev/null || true
wineserver -w
kill "$xvfb_pid" 2>/dev/null || true
xvfb_pid=""
unset DISPLAY
wineserver -p >>"$work/wineserver.log" 2>&1
stop_simulator
only_com5

# The uninstaller copies itself to a temporary folder and returns at once; the copy removes
# the program and the folder.
wine "$installed/Uninstall.exe" /S || fail "the uninstaller ended with exit code $?"
for _ in $(seq 100); do
  [ -e "$installed" ] || break
  sleep 0.1
done
if [ -e "$installed" ]; then
  find "$installed" >&2
  fail "the uninstaller left $installed behind"
fi
if find "$WINEPREFIX/drive_c" -iname '*.lnk' -path '*Quorvex*' | grep . >&2; then
  fail "the uninstaller left Start-menu entries behind"
fi
echo "installed, checked through COM5 and uninstalled: nothing left in C:\Program Files\Quorvex"
