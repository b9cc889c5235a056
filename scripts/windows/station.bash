# quorvex-cli.exe station on COM ports under Wine. Sourced by scripts/test-windows.

# Two COM slots with units coming and going; a bad job; a job in a Cyrillic folder.
windows_station() {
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
    cmp -s expected <(tr -d '\r' <"hook-$unit.env") ||
      { diff expected <(tr -d '\r' <"hook-$unit.env") >&2 || true; fail "station: the hook's variables for unit $unit"; }
  done
  [ "$(wc -l <audit.jsonl)" -eq 4 ] || { cat audit.jsonl >&2; fail "station: $(wc -l <audit.jsonl) audit lines"; }
  tail -1 events | grep -q '^{"event":"result","command":"station","exit":0,.*"passed":4,"failed":0}$' ||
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
}
