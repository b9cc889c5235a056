# shellcheck shell=bash
# shellcheck disable=SC2154,SC2034 # the variables come from scripts/test-windows and its other parts
# The unit tests and the window's Qt Test suites, run under Wine.
# Sourced by scripts/test-windows, in its Wine prefix and its working folder, with its helpers.

echo "== unit tests under Wine"
for suite in files_tests firmware_tests device_tests settings_tests version_record_tests \
  shared_read_tests cli_unit_tests station_tests report_tests; do
  wine "$bin/$suite.exe" --gtest_brief=1 || fail "$suite"
done

echo "== the window's Qt Test suite under Wine (offscreen platform)"
# Wine hands a Windows program no QT_* variable; WINEQT_QPA_PLATFORM arrives as
# QT_QPA_PLATFORM. Without a console Qt Test would write to the debugger: -o writes a file.
for suite in AppMainWindow; do
  WINEQT_QPA_PLATFORM=offscreen wine "$bin/tests/app/$suite.exe" -o "$work/$suite.txt,txt" ||
    { cat "$work/$suite.txt" >&2; fail "$suite"; }
  tail -2 "$work/$suite.txt" | head -1
done
# The settings suite needs a working port: COM5, with a fresh instrument for each test (each
# function, each row of its data), as the suite has one inside it on other systems.
passed=0
skipped=0
WINEQT_QPA_PLATFORM=offscreen wine "$bin/tests/app/AppSettings.exe" -datatags | tr -d '\r' \
  >"$work/AppSettings.tags"
while read -r _ function tag; do
  start_simulator
  QUORVEX_TEST_PORT=COM5 WINEQT_QPA_PLATFORM=offscreen wine "$bin/tests/app/AppSettings.exe" \
    "$function${tag:+:$tag}" -o "$work/AppSettings.txt,txt" </dev/null ||
    { cat "$work/AppSettings.txt" >&2; fail "AppSettings $function $tag"; }
  passed=$((passed + $(grep -c '^PASS   : SettingsTest::[a-zA-Z]*[(]' "$work/AppSettings.txt" || true)))
  passed=$((passed - $(grep -c '^PASS   : SettingsTest::\(initTestCase\|cleanupTestCase\)' "$work/AppSettings.txt" || true)))
  skipped=$((skipped + $(grep -c '^SKIP ' "$work/AppSettings.txt" || true)))
done <"$work/AppSettings.tags"
stop_simulator
echo "AppSettings through COM5: $passed passed, $skipped skipped (a read-only folder does not stop root)"
