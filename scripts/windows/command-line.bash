# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034 # the variables come from scripts/test-windows and its other parts
# quorvex-cli.exe through the Win32 serial code against simulators on COM ports: the commands,
# Cyrillic folders, ports named twice, several ports at once, a station with its hook, the
# overwrite question on a console, the console's code pages, and a silent line.
# Sourced by scripts/test-windows, in its Wine prefix and its working folder, with its helpers.

echo "== quorvex-cli.exe against quorvex-sim on COM5"
# A firmware file whose information block names the sector "Тест Windows" (Windows-1251) and
# marks it written and loaded.
"$root/build/quorvex-sim" --write-sample sample.fls --sample-name "Тест Windows"

start_simulator
# Windows programs end their lines with CR LF; the UTF-8 text must arrive byte for byte.
run_cli ports
expect_code 0 ports
expect_out 'COM5\r\n' "ports (only the mapped port)"

# The identity of the ports through SetupAPI: Wine has no USB, so every column after the
# name is blank, and the JSON form says so with a null.
run_cli ports -l
expect_code 0 "ports -l"
expect_out 'COM5\r\n' "ports -l (no USB under Wine)"
run_cli --json ports
expect_code 0 "--json ports"
grep -q '^{"event":"port","name":"COM5","path":"//./COM5",.*"usb":null}' out ||
  { cat out err >&2; fail "--json ports"; }

run_cli -p COM5 check
expect_code 0 check
expect_out 'loader version 45 B3\r\n' check
expect_no_errors check

# A port that is not there: exit code 1, and the line after the window's message says why.
run_cli -p COM254 check
expect_code 1 "check on a missing port"
grep -q '^Quorvex: Ошибка открытия порта COM254' err && grep -q '^quorvex-cli: no such port' err ||
  { cat out err >&2; fail "check on a missing port: the message and its cause"; }

run_cli -p COM5 -y program sample.fls -s 5
expect_code 0 program
expect_out 'Открыт файл: sample.fls\r\nЧтение файла...\r\nОК\r\nЧтение информации о секторе...\r\nОК\r\nСтирание...\r\nОК\r\nПрограммирование...\r\nОК\r\n' program
expect_no_errors program

# Written now, so without -y and with no console to ask on, the answer is No: exit code 4
# after the sector information was read, nothing erased.
run_cli -p COM5 program sample.fls -s 5
expect_code 4 "program over a written sector"
expect_out 'Открыт файл: sample.fls\r\nЧтение файла...\r\nОК\r\nЧтение информации о секторе...\r\n' \
  "program over a written sector"

run_cli -p COM5 list
expect_code 0 list
[ "$(wc -l <out)" -eq 64 ] || fail "list: $(wc -l <out) lines"
sed -n 4,6p out >lines && mv lines out
# The first letter of "Cектор" is a Latin C, as the instrument's program shows it.
expect_out 'Cектор 4 - не загружен\r\nCектор 5 - Тест Windows\r\nCектор 6 - не загружен\r\n' list
expect_no_errors list

run_cli -p COM5 clear 5
expect_code 0 clear
expect_out 'Стирание сектора...\r\nОК\r\n' clear
run_cli -p COM5 list
sed -n 5p out >line && mv line out
expect_out 'Cектор 5 - не загружен\r\n' "list after clear"

echo "== a firmware file in a folder named in Cyrillic"
# The command line, the file and the log line cross the Win32 boundary as UTF-16 and come
# back as UTF-8, byte for byte.
mkdir -p "$work/Прошивки"
cp sample.fls "$work/Прошивки/демо.fls"
windows_path() { printf 'Z:%s' "${1//\//\\}"; }
fls=$(windows_path "$work/Прошивки/демо.fls")
run_cli inspect "$fls"
expect_code 0 "inspect in a Cyrillic folder"
# The same lines as the native program prints for the file, with CR LF.
"$root/build/quorvex-cli" inspect sample.fls | sed 's/$/\r/' >expected
cmp -s out expected || { diff expected out >&2 || true; fail "inspect in a Cyrillic folder: stdout"; }
expect_no_errors "inspect in a Cyrillic folder"

run_cli -p COM5 -y program "$fls" -s 7
expect_code 0 "program from a Cyrillic folder"
printf '%s\r\n' "Открыт файл: $fls" 'Чтение файла...' 'ОК' 'Чтение информации о секторе...' 'ОК' \
  'Стирание...' 'ОК' 'Программирование...' 'ОК' >expected
cmp -s out expected || { diff expected out >&2 || true; fail "program from a Cyrillic folder: stdout"; }
expect_no_errors "program from a Cyrillic folder"

# The file commands read and write there too.
run_cli decode "$fls" -o "$(windows_path "$work/Прошивки/образ.bin")"
expect_code 0 "decode into a Cyrillic folder"
"$root/build/quorvex-cli" decode sample.fls -o decoded.bin >/dev/null
cmp -s decoded.bin "$work/Прошивки/образ.bin" || fail "decode into a Cyrillic folder: image"
run_cli encode "$(windows_path "$work/Прошивки/образ.bin")" -o "$(windows_path "$work/Прошивки/копия.fls")"
expect_code 0 "encode in a Cyrillic folder"
cmp -s sample.fls "$work/Прошивки/копия.fls" || fail "encode in a Cyrillic folder: file"

echo "== the same port named twice"
# Names of COM ports are case-insensitive and both path forms open the same device: each pair
# is refused before anything is opened.
start_simulator --record "$work/requests-twice"
for second in com5 '\\.\COM5' '//./com5'; do
  run_cli -p COM5 -p "$second" check
  expect_code 2 "COM5 and $second"
  grep -q 'is named twice' err || { cat err >&2; fail "COM5 and $second: no word why"; }
done
stop_simulator
[ ! -s "$work/requests-twice" ] || fail "a port named twice was sent requests"

echo "== two, then three COM ports programming one file at once"
# Every port's run opens the firmware file at the same moment, and again after its device
# check; each COM port is a simulator of its own.
for ports in "5 6" "5 6 7"; do
  start_simulator
  args=()
  for n in $ports; do
    [ "$n" -eq 5 ] || start_extra_simulator "$n"
    args+=(-p "COM$n")
  done
  # shellcheck disable=SC2086 # one argument a port
  only_com_ports $ports
  rm -f audit.jsonl
  run_cli --log-file audit.jsonl "${args[@]}" -y program sample.fls -s 8
  expect_code 0 "program on COM${ports// /, COM}"
  for n in $ports; do
    grep -q "^COM$n: ok, " err || { cat out err >&2; fail "COM$n: no ok in the summary"; }
    # Each step's ОК: the file read, the information block, the erase, the instrument's verdict.
    [ "$(grep -c "^COM$n: ОК"$'\r$' out)" -eq 4 ] || { cat out >&2; fail "COM$n: the run's log"; }
    grep -q "^{.*\"user\":\"$(id -un)\",.*\"port\":\"COM$n\",.*\"exit\":0," audit.jsonl ||
      { cat audit.jsonl >&2; fail "COM$n: the audit record"; }
  done
  # What each instrument holds now, read back through its own port.
  run_cli "${args[@]}" list
  expect_code 0 "list on COM${ports// /, COM}"
  for n in $ports; do
    grep -qx "COM$n: Cектор 8 - Тест Windows"$'\r' out || { cat out >&2; fail "COM$n: sector 8"; }
  done
  stop_simulator
  echo "COM${ports// /, COM}: each instrument programmed"
done
only_com5

echo "== a station of two COM ports, units coming and going"
# Each slot is a simulator whose units answer for 6 s and are gone for 2 s: the first unit is
# on its slot while Wine starts the program, and a unit takes about 2 s here, so each is
# programmed whole and then seen taken away. The hook goes through cmd.exe: its MORE copies
# the record it gets on stdin (Wine's findstr writes nothing), set lists the variables; one
# pair of files a unit.
cat >job.toml <<'EOF'
# A unit of the line: one sector, two slots.
[[sector]]
number = 3
file = "sample.fls"

[station]
slots = ["COM5", "COM6"]
overwrite = false
on-result = ["cmd.exe", "/d", "/c", "more >hook-%QUORVEX_UNIT%.json & set QUORVEX_>hook-%QUORVEX_UNIT%.env"]
EOF
start_simulator --come-and-go 6000,2000
start_extra_simulator 6 --come-and-go 6000,2000
only_com_ports 5 6
rm -f audit.jsonl hook-*
begin=$SECONDS
run_cli --json --log-file audit.jsonl station job.toml --units 4
expect_code 0 "station of COM5 and COM6"
expect_no_errors "station of COM5 and COM6"
stop_simulator
only_com5
tr -d '\r' <out >events
grep '^{"event":"unit",' events >units || true
[ "$(wc -l <units)" -eq 4 ] || { cat events >&2; fail "station: $(wc -l <units) unit events, expected 4"; }
job_file=$(windows_path "$work/job.toml")
sector_file=$(windows_path "$work/sample.fls")
for unit in 1 2 3 4; do
  record=$(grep "\"unit\":$unit,\"exit\":" units) || { cat units >&2; fail "station: no unit $unit"; }
  [ "$(printf '%s\n' "$record" | wc -l)" -eq 1 ] || { cat units >&2; fail "station: unit $unit twice"; }
  slot=$(printf '%s\n' "$record" | sed -n 's/.*"slot":\([12]\),"port":"COM\([56]\)".*/\1 \2/p')
  case "$slot" in
    "1 5" | "2 6") ;;
    *) printf '%s\n' "$record" >&2; fail "station: unit $unit on no slot of its own" ;;
  esac
  port=COM${slot#* }
  slot=${slot% *}
  # The record names the job and the sector's file as Windows paths (JSON doubles the
  # backslashes), and what was written: sector 3, "Тест Windows".
  printf '%s\n' "$record" | grep -q "\"command\":\"station\",\"job\":\"${job_file//\\/\\\\\\\\}\"" ||
    { printf '%s\n' "$record" >&2; fail "station: unit $unit's job"; }
  printf '%s\n' "$record" | grep -q "\"exit\":0,.*\"sectors\":\[{\"sector\":3,\"file\":\"${sector_file//\\/\\\\\\\\}\",.*\"name\":\"Тест Windows\",\"exit\":0," ||
    { printf '%s\n' "$record" >&2; fail "station: unit $unit's sector"; }
  # The audit line, and what the hook got on stdin, is the event without its name.
  line="{${record#\{\"event\":\"unit\",}"
  grep -qxF "$line" <(tr -d '\r' <audit.jsonl) ||
    { cat audit.jsonl >&2; fail "station: unit $unit's audit line"; }
  [ -f "hook-$unit.json" ] && [ -f "hook-$unit.env" ] || { ls >&2; fail "station: no hook files for unit $unit"; }
  [ "$(tr -d '\r' <"hook-$unit.json")" = "$line" ] ||
    { cat "hook-$unit.json" >&2; fail "station: the record the hook got for unit $unit"; }
  printf '%s\n' "QUORVEX_EXIT=0" "QUORVEX_PORT=$port" "QUORVEX_SLOT=$slot" "QUORVEX_UNIT=$unit" >expected
  # Only the unit's own variables: the hook inherits the rest of the environment as it stands.
  tr -d '\r' <"hook-$unit.env" | grep -E '^QUORVEX_(EXIT|PORT|SLOT|UNIT)=' >got || true
  cmp -s expected got ||
    { diff expected got >&2 || true; fail "station: the hook's variables for unit $unit"; }
done
[ "$(wc -l <audit.jsonl)" -eq 4 ] || { cat audit.jsonl >&2; fail "station: $(wc -l <audit.jsonl) audit lines"; }
tail -1 events | grep -q '^{"event":"result","command":"station","exit":0,.*"passed":4,"failed":0,"stopped":0,"slots":\[' ||
  { tail -1 events >&2; fail "station: the result"; }
echo "station on COM5 and COM6: 4 units in $((SECONDS - begin)) s, each recorded once and told to the hook"

# A fault in the job file is told with its line, before any port is opened.
printf '[[sector]]\nnumber = 3\nfile = "sample.fls"\nsize = 3\n\n[station]\nslots = ["COM5"]\n' >bad.toml
run_cli station bad.toml --units 1
expect_code 2 "a job file with an unknown key"
grep -q "^quorvex-cli: .*bad.toml:4: unknown key 'size' in sector 1" err ||
  { cat err >&2; fail "a job file with an unknown key: the line"; }

# COM ports are named without regard to case: com5 beside COM5 is one port named twice.
run_cli -p COM5 -p com5 station job.toml --units 1
expect_code 2 "station on COM5 and com5"
grep -q 'is named twice' err || { cat err >&2; fail "station on COM5 and com5: no word why"; }

# A job in a folder named in Cyrillic, its firmware file named in Cyrillic too: the paths cross
# the Win32 boundary as UTF-16, and the record names them as written.
mkdir -p "$work/Участок 2"
cp sample.fls "$work/Участок 2/прошивка.fls"
printf '[[sector]]\nnumber = 4\nfile = "прошивка.fls"\n\n[station]\nslots = ["COM5"]\n' \
  >"$work/Участок 2/задание.toml"
start_simulator --come-and-go 6000,2000
rm -f audit.jsonl
run_cli --json --log-file audit.jsonl station "$(windows_path "$work/Участок 2/задание.toml")" --units 1
expect_code 0 "a station job in a Cyrillic folder"
expect_no_errors "a station job in a Cyrillic folder"
stop_simulator
cyrillic_job=$(windows_path "$work/Участок 2/задание.toml")
cyrillic_file=$(windows_path "$work/Участок 2/прошивка.fls")
grep -q "^{\"time\":.*\"job\":\"${cyrillic_job//\\/\\\\\\\\}\",.*\"unit\":1,\"exit\":0,.*\"sectors\":\[{\"sector\":4,\"file\":\"${cyrillic_file//\\/\\\\\\\\}\"," audit.jsonl ||
  { cat audit.jsonl out >&2; fail "a station job in a Cyrillic folder: the record"; }
echo "a station job in «Участок 2»: its firmware «прошивка.fls» programmed and recorded"

echo "== the overwrite question on a console, answered in Russian"
# script(1) gives Wine a terminal, so stdin and stderr are consoles and the question is asked;
# the answer is typed there and read as wide characters, whatever the console's code page.
start_simulator
run_cli -p COM5 -y program sample.fls -s 9
expect_code 0 "program sector 9"
for row in "да 0" "ДА 0" "Д 0" "y 0" "Yes 0" "нет 4" "n 4" " 4"; do
  answer=${row% *}
  expected=${row##* }
  code=0
  rm -f "$work/question.out"
  # Typed once the question is on the screen, and a moment after: the console takes the
  # terminal for its own only as the program begins to read the answer, and until then the
  # terminal turns the Enter key's CR into a line feed, which leaves the program waiting.
  # Wine's console draws each character between cursor moves: those go before the text is
  # looked at.
  {
    for _ in $(seq 300); do
      sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/question.out" 2>/dev/null | grep -q 'y/N' && break
      sleep 0.1
    done
    sleep 2
    printf '%s\r' "$answer"
    sleep 2
  } | timeout 60 script -qec "wine '$bin/quorvex-cli.exe' -p COM5 program sample.fls -s 9" \
    /dev/null >"$work/question.out" 2>&1 || code=$?
  # A program left waiting for an answer that never reached it fails the row, never the run's
  # time: timeout's own exit code 124 is no answer's.
  [ "$code" -eq "$expected" ] ||
    { cat -v "$work/question.out" >&2; fail "the answer '$answer': exit code $code, expected $expected"; }
done
stop_simulator
echo "«да», «ДА», «Д», y and Yes program; «нет», n and nothing keep the sector"

echo "== the console's code pages after the program ends"
# A terminal again, for a console that both the suite and the program it starts share.
script -qec "wine '$bin/console_code_pages_tests.exe' --gtest_brief=1" /dev/null \
  </dev/null >"$work/code-pages.out" 2>&1 ||
  { sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' "$work/code-pages.out" >&2; fail console_code_pages_tests; }

echo "== silent line"
start_simulator --fault silent
begin=$(date +%s%N)
run_cli -p COM5 check
elapsed=$((($(date +%s%N) - begin) / 1000000))
expect_code 1 "check on a silent line"
grep -q '^Ошибка: Ошибка приема сообщения' err || { cat err >&2; fail "no receive-failure box"; }
# One read of 5,001 ms, plus Wine starting the program.
[ "$elapsed" -ge 4900 ] && [ "$elapsed" -lt 8000 ] || fail "silent check took $elapsed ms"
echo "check on a silent line: exit code 1 after $elapsed ms"
QUORVEX_TEST_PORT=COM5 wine "$bin/link_tests.exe" --gtest_brief=1 || fail link_tests
stop_simulator
