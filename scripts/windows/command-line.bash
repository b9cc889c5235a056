# quorvex-cli.exe through the Win32 serial code against quorvex-sim on COM ports. Sourced by
# scripts/test-windows.

# The commands on COM5, byte for byte; Cyrillic folders; a port named twice; several ports.
windows_command_line() {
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
}

# The overwrite question on a console, answered in Russian; the console's code pages after the
# program ends; a silent line.
windows_console() {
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
    # Typed once the question is on the screen: before that the terminal is not yet the
    # console's, and would turn the Enter key's CR into a line feed.
    {
      for _ in $(seq 300); do
        grep -q 'y/N' "$work/question.out" 2>/dev/null && break
        sleep 0.1
      done
      printf '%s\r' "$answer"
      sleep 2
    } | script -qec "wine '$bin/quorvex-cli.exe' -p COM5 program sample.fls -s 9" /dev/null \
      >"$work/question.out" 2>&1 || code=$?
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
}
