// quorvex-cli report on a small audit file made here, its figures worked out by hand: the
// JSON whole, the filters, the CSV's bytes, the table, bad input, and the page drawn in a
// headless Chromium.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "Columns.h"
#include "OnTerminal.h"
#include "Processes.h"

namespace quorvex::test {
namespace {

using nlohmann::json;

// A station record as a station writes it, with the fields the test varies.
std::string Unit(const std::string& time, const std::string& host, int slot,
                 const std::string& port, const std::string& serial, int unit, int exit,
                 double seconds, const std::string& job = "/srv/line.toml",
                 const std::string& extra = "") {
  json record = {{"time", time},
                 {"host", host},
                 {"user", "operator"},
                 {"command", "station"},
                 {"job", job},
                 {"slot", slot},
                 {"port", port},
                 {"usb_serial", nullptr},
                 {"serial", serial.empty() ? json(nullptr) : json(serial)},
                 {"unit", unit},
                 {"exit", exit},
                 {"seconds", seconds},
                 {"sectors", json::array()},
                 {"log", {"Открыт файл: /srv/boot.fls", "ОК"}}};
  std::string line = record.dump();
  if (!extra.empty()) line.insert(line.size() - 1, "," + extra);
  return line + "\n";
}

// The shift: pc-a's three slots and one of pc-b, number A2 failed then passed on a retest, A3
// stopped, a unit without a number, A4 failed on another job, a port's own command between
// them, a simulated unit, a unit written in another zone ahead of an earlier one, and a last
// line cut short by a power loss.
std::string ShiftFile() {
  return Unit("2026-12-11T08:05:00Z", "pc-a", 1, "ttyUSB0", "A1", 1, 0, 25.0) +
         Unit("2026-12-11T08:10:00Z", "pc-a", 2, "ttyUSB1", "A2", 2, 1, 12.5) +
         R"({"time":"2026-12-11T08:12:00Z","host":"pc-a","user":"service","command":"list","port":"ttyUSB9","usb_serial":null,"exit":0,"seconds":1.2,"log":[]})"
         "\n" +
         Unit("2026-12-11T12:15:00+03:00", "pc-a", 1, "ttyUSB0", "A3", 4, 3, 5.0) +
         Unit("2026-12-11T08:40:00Z", "pc-a", 2, "ttyUSB1", "A2", 3, 0, 26.0) +
         Unit("2026-12-11T09:20:00Z", "pc-a", 3, "sim3", "S1", 5, 0, 20.0, "/srv/line.toml",
              R"("simulated":true)") +
         Unit("2026-12-11T09:30:00Z", "pc-a", 3, "=1+2", "", 6, 0, 24.0, "/srv/line.toml",
              R"("future":{"field":[1,2]})") +
         Unit("2026-12-11T09:45:00Z", "pc-b", 2, "ttyUSB1", "A4", 1, 1, 30.0, "/srv/other.toml") +
         R"({"time":"2026-12-11T09:50:00Z","host":"pc-a","user":"operator","command":"station","job":"/srv/line.toml","slot":1,"port":"ttyUSB0","unit":7,"exit":0,"seconds":2)";
}

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    audit_ = (ws_.Dir() / "audit.jsonl").string();
    std::ofstream(audit_, std::ios::binary) << ShiftFile();
  }

  CliResult Report(std::vector<std::string> args) const {
    args.insert(args.begin(), {"report", audit_});
    return ws_.Run(args);
  }

  Workspace ws_;
  std::string audit_;
};

// Every figure of the shift, by hand. Kept: A1 passed, A2 failed, A3 stopped, A2 passed, the
// unit without a number passed, A4 failed; the list record and the simulated unit left out,
// the cut line skipped. First pass: A1 yes, A2 no (failed first), A4 no: 1 of 3. Passed
// seconds 24, 25, 26: median 25, 90th percentile by nearest rank the 3rd: 26.
TEST_F(ReportTest, JsonGivesEveryFigureOfTheShift) {
  const CliResult r = Report({"--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const json expected = json::parse(R"({
    "records": 6, "skipped": 1, "passed": 3, "failed": 2, "stopped": 1,
    "first_pass_yield": 0.3333333333333333,
    "slots": [
      {"host": "pc-a", "slot": 1, "units": 2, "passed": 1, "failed": 0, "stopped": 1},
      {"host": "pc-a", "slot": 2, "units": 2, "passed": 1, "failed": 1, "stopped": 0},
      {"host": "pc-a", "slot": 3, "units": 1, "passed": 1, "failed": 0, "stopped": 0},
      {"host": "pc-b", "slot": 2, "units": 1, "passed": 0, "failed": 1, "stopped": 0}],
    "hours": [
      {"hour": "2026-12-11T08", "units": 3, "passed": 2},
      {"hour": "2026-12-11T09", "units": 3, "passed": 1}],
    "seconds": {"median": 25.0, "p90": 26.0}})");
  EXPECT_EQ(json::parse(r.out), expected);
  // One object, one line, its fields in the documented order.
  EXPECT_EQ(Lines(r.out).size(), 1u);
  EXPECT_EQ(r.out.substr(0, 12), R"({"records":6)");
}

struct FilterCase {
  const char* name;
  std::vector<std::string> args;
  const char* expected;  // the JSON, whole
};

class ReportFilterTest : public ReportTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ReportFilterTest, KeepsTheRecordsAsked) {
  std::vector<std::string> args = GetParam().args;
  args.emplace_back("--json");
  const CliResult r = Report(args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out), json::parse(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Report, ReportFilterTest,
    ::testing::ValuesIn(std::vector<FilterCase>{
        // A4's record is of the other job: A1 yes, A2 no.
        {"Job",
         {"--job", "/srv/line.toml"},
         R"({"records":5,"skipped":1,"passed":3,"failed":1,"stopped":1,"first_pass_yield":0.5,
             "slots":[{"host":"pc-a","slot":1,"units":2,"passed":1,"failed":0,"stopped":1},
                      {"host":"pc-a","slot":2,"units":2,"passed":1,"failed":1,"stopped":0},
                      {"host":"pc-a","slot":3,"units":1,"passed":1,"failed":0,"stopped":0}],
             "hours":[{"hour":"2026-12-11T08","units":3,"passed":2},
                      {"hour":"2026-12-11T09","units":2,"passed":1}],
             "seconds":{"median":25.0,"p90":26.0}})"},
        // From 09:00 UTC: A3 (12:15 at +03:00) is in, and A4's only record failed: a first-pass
        // yield of 0, not null.
        {"Since",
         {"--since", "2026-12-11T09:00Z"},
         R"({"records":3,"skipped":1,"passed":1,"failed":1,"stopped":1,"first_pass_yield":0.0,
             "slots":[{"host":"pc-a","slot":1,"units":1,"passed":0,"failed":0,"stopped":1},
                      {"host":"pc-a","slot":3,"units":1,"passed":1,"failed":0,"stopped":0},
                      {"host":"pc-b","slot":2,"units":1,"passed":0,"failed":1,"stopped":0}],
             "hours":[{"hour":"2026-12-11T09","units":3,"passed":1}],
             "seconds":{"median":24.0,"p90":24.0}})"},
        // Until 12:00 at +03:00, 09:00 UTC, exclusive; from 08:10 on, inclusive. Two passed:
        // the median of an even count is the mean of the middle two.
        {"SinceAndUntil",
         {"--since", "2026-12-11T08:05:01Z", "--until", "2026-12-11T12:00+03:00"},
         R"({"records":2,"skipped":1,"passed":1,"failed":1,"stopped":0,"first_pass_yield":0.0,
             "slots":[{"host":"pc-a","slot":2,"units":2,"passed":1,"failed":1,"stopped":0}],
             "hours":[{"hour":"2026-12-11T08","units":2,"passed":1}],
             "seconds":{"median":26.0,"p90":26.0}})"},
        {"SinceInclusive",
         {"--since", "2026-12-11T09:45:00Z"},
         R"({"records":1,"skipped":1,"passed":0,"failed":1,"stopped":0,"first_pass_yield":0.0,
             "slots":[{"host":"pc-b","slot":2,"units":1,"passed":0,"failed":1,"stopped":0}],
             "hours":[{"hour":"2026-12-11T09","units":1,"passed":0}],"seconds":null})"},
        // Nothing kept: a report of zero units, and still the line that was no record.
        {"Empty",
         {"--since", "2026-12-12"},
         R"({"records":0,"skipped":1,"passed":0,"failed":0,"stopped":0,"first_pass_yield":null,
             "slots":[],"hours":[],"seconds":null})"},
        {"NoSuchJob",
         {"--job", "/srv/none.toml"},
         R"({"records":0,"skipped":1,"passed":0,"failed":0,"stopped":0,"first_pass_yield":null,
             "slots":[],"hours":[],"seconds":null})"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// --job given as the station was given it, or any other way of naming the same file from the
// folder the report runs in: the records of that job, however the station's path was spelled.
TEST_F(ReportTest, AJobNamedAnyWayFindsItsRecords) {
  const std::string dir = ws_.Dir().string();
  const std::string audit = (ws_.Dir() / "jobs.jsonl").string();
  std::ofstream(audit, std::ios::binary)
      << Unit("2026-12-11T08:00:00Z", "pc-a", 1, "ttyUSB0", "", 1, 0, 25.0, dir + "/line.toml")
      << Unit("2026-12-11T08:01:00Z", "pc-a", 1, "ttyUSB0", "", 2, 0, 25.0, dir + "/./line.toml")
      << Unit("2026-12-11T08:02:00Z", "pc-a", 1, "ttyUSB0", "", 3, 1, 25.0,
              dir + "/jobs/../line.toml")
      << Unit("2026-12-11T08:03:00Z", "pc-a", 1, "ttyUSB0", "", 4, 0, 25.0, "/srv/line.toml");
  for (const std::string& job : {std::string("line.toml"), std::string("./line.toml"),
                                 std::string("jobs/../line.toml"), dir + "//line.toml"}) {
    SCOPED_TRACE(job);
    CliProcess cli(ws_.Dir(), ws_.Config(), {"report", audit, "--job", job, "--json"},
                   {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", dir});
    const CliResult r = cli.Wait();
    ASSERT_EQ(r.code, 0) << r.err;
    const json figures = json::parse(r.out);
    EXPECT_EQ(figures["records"], 3);
    EXPECT_EQ(figures["failed"], 1);
  }
}

// A shift split by a log rotation: both files given, the newer first, give the figures of
// the whole file (the records taken in time order: a number's first pass decides its yield).
TEST_F(ReportTest, ARotatedShiftGivenInAnyOrderIsOneShift) {
  const std::string whole = ShiftFile();
  std::size_t cut = 0;
  for (int line = 0; line < 4; ++line) cut = whole.find('\n', cut) + 1;
  const std::string older = (ws_.Dir() / "audit.jsonl.1").string();
  const std::string newer = (ws_.Dir() / "audit.jsonl.0").string();
  std::ofstream(older, std::ios::binary) << whole.substr(0, cut);
  std::ofstream(newer, std::ios::binary) << whole.substr(cut);
  const CliResult one = Report({"--json"});
  const CliResult two = ws_.Run({"report", newer, older, "--json"});
  ASSERT_EQ(one.code, 0) << one.err;
  ASSERT_EQ(two.code, 0) << two.err;
  EXPECT_EQ(json::parse(two.out), json::parse(one.out));
}

TEST_F(ReportTest, EvenCountOfPassedUnitsTakesTheMeanOfTheMiddleTwo) {
  // 25 and 26 (A1 and A2's retest) up to 09:00 UTC.
  const CliResult r = Report({"--until", "2026-12-11T09:00:00Z", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(json::parse(r.out)["seconds"], json::parse(R"({"median":25.5,"p90":26.0})"));
}

TEST_F(ReportTest, BadInputEndsWithExit2AndSaysWhich) {
  struct Case {
    std::vector<std::string> args;
    std::string said;
  };
  const std::string missing = (ws_.Dir() / "missing.jsonl").string();
  for (const Case& c : std::vector<Case>{
           {{"report", audit_, "--since", "2026-13-01"}, "--since"},
           {{"report", audit_, "--until", "2026-12-11T09:00"}, "--until"},
           {{"report", audit_, "--until", "yesterday"}, "--until"},
           {{"report", audit_, missing}, missing},
           {{"report", ws_.Dir().string()}, ws_.Dir().string()},
           {{"report", audit_, "--json", "--csv"}, "--csv"},
       }) {
    // A page asked for too: no page is left behind, nor an old one replaced.
    const fs::path page = ws_.Dir() / "page.html";
    std::ofstream(page) << "last shift";
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"--html", page.string()});
    const CliResult r = ws_.Run(args);
    EXPECT_EQ(r.code, 2) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "") << c.said;  // no half report
    EXPECT_EQ(Slurp(page.string()), "last shift") << c.said;
  }
}

TEST_F(ReportTest, CsvHasOneRowPerRecordForARussianSpreadsheet) {
  const CliResult r = Report({"--csv"});
  ASSERT_EQ(r.code, 0) << r.err;
  // In time order (A3's 12:15 at +03:00 is 09:15 UTC); the port that looks like a formula
  // neutralised; the unit without a number has an empty field; seconds with a decimal comma.
  EXPECT_EQ(r.out,
            "\xEF\xBB\xBFtime;host;job;slot;port;serial;unit;exit;seconds\n"
            "2026-12-11T08:05:00Z;pc-a;/srv/line.toml;1;ttyUSB0;A1;1;0;25,000\n"
            "2026-12-11T08:10:00Z;pc-a;/srv/line.toml;2;ttyUSB1;A2;2;1;12,500\n"
            "2026-12-11T08:40:00Z;pc-a;/srv/line.toml;2;ttyUSB1;A2;3;0;26,000\n"
            "2026-12-11T12:15:00+03:00;pc-a;/srv/line.toml;1;ttyUSB0;A3;4;3;5,000\n"
            "2026-12-11T09:30:00Z;pc-a;/srv/line.toml;3;'=1+2;;6;0;24,000\n"
            "2026-12-11T09:45:00Z;pc-b;/srv/other.toml;2;ttyUSB1;A4;1;1;30,000\n");
}

TEST_F(ReportTest, TableGivesEachJobItsOwnFigures) {
  const CliResult r = Report({});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  const auto has = [&lines](const std::string& text) {
    return std::find(lines.begin(), lines.end(), text) != lines.end();
  };
  EXPECT_TRUE(has("задание /srv/line.toml")) << r.out;
  EXPECT_TRUE(has("годных 3  брак 1  прервано 1  всего 5")) << r.out;
  EXPECT_TRUE(has("с первого раза 50.0 % (номеров: 2)")) << r.out;
  EXPECT_TRUE(has("время на годный прибор: медиана 25.0 с, 90 % за 26.0 с")) << r.out;
  EXPECT_TRUE(has("задание /srv/other.toml")) << r.out;
  EXPECT_TRUE(has("годных 0  брак 1  прервано 0  всего 1")) << r.out;
  EXPECT_TRUE(has("пропущено строк, не являющихся записью: 1")) << r.out;
  // Slot 2 of pc-a fails half its units, more than any other slot of the job.
  const auto worst = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.find("больше всего брака") != std::string::npos;
  });
  ASSERT_NE(worst, lines.end()) << r.out;
  EXPECT_EQ(worst->substr(0, 9), "2      pc") << *worst;
  EXPECT_NE(worst->find("50.0 %"), std::string::npos) << *worst;
}

TEST_F(ReportTest, TableIsCutToTheTerminalsWidth) {
  const TerminalRun run =
      RunOnTerminal({QUORVEX_CLI, "report", audit_}, {"XDG_CONFIG_HOME=" + ws_.Config().string()},
                    30, 40, [](std::string_view) {});
  ASSERT_EQ(run.code, 0) << run.bytes;
  ASSERT_NE(run.bytes.find("задание"), std::string::npos) << run.bytes;
  for (const std::string& line : Lines(run.bytes)) {
    std::string text = line;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    EXPECT_LE(cli::DisplayColumns(text), 29u) << text;
  }
}

// The page, opened by a real browser with no network: its charts draw, and its console stays
// silent. Runs as whoever runs the tests, root or not: the browser keeps its profile in the
// test's own folder.
TEST_F(ReportTest, PageDrawsItsChartsInHeadlessChromium) {
  const std::filesystem::path page = ws_.Dir() / "смена.html";
  const CliResult r = Report({"--html", page.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string html = Slurp(page);
  EXPECT_NE(html.find("<title>Отчёт смены</title>"), std::string::npos);
  // Self-contained: nothing fetched from elsewhere.
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find("<link"), std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);

  const std::filesystem::path dom = ws_.Dir() / "dom.html";
  const std::filesystem::path log = ws_.Dir() / "chromium.log";
  process::ChildProcess browser;
  std::string error;
  ASSERT_TRUE(browser.Start(
      {{"chromium", "--headless", "--disable-gpu", "--no-sandbox", "--no-first-run",
        "--user-data-dir=" + (ws_.Dir() / "profile").string(), "--enable-logging=stderr", "--v=0",
        "--dump-dom", "file://" + page.string()},
       {"HOME=" + ws_.Dir().string(), "XDG_CONFIG_HOME=" + (ws_.Dir() / "config").string(),
        "XDG_CACHE_HOME=" + (ws_.Dir() / "cache").string()},
       process::Redirect::ToFile(dom.string()),
       process::Redirect::ToFile(log.string()),
       {},
       {},
       true,
       true},
      &error))
      << error;
  auto ended = browser.WaitUntil(process::Clock::now() + std::chrono::seconds(90));
  if (!ended) ended = browser.Stop(SIGKILL);
  const std::string console = Slurp(log);
  ASSERT_EQ(ended->exitCode, 0) << console;
  EXPECT_NE(Slurp(dom).find("data-charts=\"drawn\""), std::string::npos) << console;
  // Every console message of the page, an error or an uncaught exception, is logged so.
  EXPECT_EQ(console.find("CONSOLE"), std::string::npos) << console;
}

}  // namespace
}  // namespace quorvex::test
