// The on-result hook as the line's own programs meet it: what reaches them, how their end is
// reported, and that a slow or deaf hook never holds the station past its limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Hook.h"
#include "TempFolder.h"

#ifdef _WIN32
#include <windows.h>

#include <filesystem>
#else
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace quorvex::test {
namespace {

using station::HookOutcome;
using station::RunHook;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::vector<std::string> kEnvironment{"QUORVEX_SLOT=2", "QUORVEX_PORT=ttyUSB1",
                                            "QUORVEX_UNIT=A10K3Z9Q", "QUORVEX_EXIT=0"};

TEST(HookText, FirstStderrLineIsOneLineCutAtACharacter) {
  const std::string longLine(300, 'x');
  const std::string cutInsideLetter = std::string(199, 'x') + "ж" + "tail";  // ж: 2 bytes
  struct Row {
    const char* name;
    std::string text;
    std::string line;
  };
  for (const Row& row : std::vector<Row>{
           {"first of several", "no printer\nsecond\n", "no printer"},
           {"CR LF", "no printer\r\nsecond", "no printer"},
           {"no line end", "no printer", "no printer"},
           {"empty", "", ""},
           {"long", longLine, std::string(200, 'x')},
           {"a letter across the cut", cutInsideLetter, std::string(199, 'x')},
       }) {
    EXPECT_EQ(station::FirstStderrLine(row.text), row.line) << row.name;
  }
}

#ifndef _WIN32

std::string Slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Shell(const std::string& script, const std::string& arg = "") {
  std::vector<std::string> argv{"/bin/sh", "-c", script, "hook"};
  if (!arg.empty()) argv.push_back(arg);
  return argv;
}

// Running, as opposed to gone or a zombie waiting for whoever adopted it.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return ::kill(pid, 0) == 0;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool GoneWithin(pid_t pid, milliseconds wait) {
  const auto until = Clock::now() + wait;
  while (Alive(pid)) {
    if (Clock::now() > until) return false;
    ::usleep(10'000);
  }
  return true;
}

TEST(Hook, GetsTheRecordWholeAndTheUnitsVariables) {
  TempFolder dir;
  // A variable of this process with one of the names: the unit's value is the one seen.
  ::setenv("QUORVEX_SLOT", "stale", 1);
  const std::string record =
      R"({"event":"unit","slot":2,"port":"ttyUSB1","unit":"A10K3Z9Q","exit":0,"note":"Тест"})"
      "\n";
  const HookOutcome outcome =
      RunHook(Shell(R"(cat >"$1/record"; printf '%s|%s|%s|%s' "$QUORVEX_SLOT" "$QUORVEX_PORT" )"
                    R"("$QUORVEX_UNIT" "$QUORVEX_EXIT" >"$1/env")",
                    dir.Path().string()),
              record, kEnvironment);
  ::unsetenv("QUORVEX_SLOT");
  EXPECT_TRUE(outcome.started) << outcome.error;
  EXPECT_EQ(outcome.exitCode, 0);
  EXPECT_EQ(station::HookComplaint(outcome), "");
  EXPECT_EQ(Slurp(dir.Path() / "record"), record);
  EXPECT_EQ(Slurp(dir.Path() / "env"), "2|ttyUSB1|A10K3Z9Q|0");
}

struct EndCase {
  const char* name;
  std::vector<std::string> argv;
  std::size_t inputBytes;
  milliseconds limit;
  bool timedOut;
  int exitCode;
  std::string stderrLine;
  std::string complaint;
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class HookEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(HookEnd, IsReportedAndNeverHoldsPastTheLimit) {
  const EndCase& c = GetParam();
  const auto started = Clock::now();
  const HookOutcome outcome =
      RunHook(c.argv, std::string(c.inputBytes, 'r') + "\n", kEnvironment, c.limit);
  const auto took = Clock::now() - started;
  EXPECT_TRUE(outcome.started) << outcome.error;
  EXPECT_EQ(outcome.timedOut, c.timedOut);
  EXPECT_EQ(outcome.exitCode, c.exitCode);
  EXPECT_EQ(outcome.stderrLine, c.stderrLine);
  EXPECT_EQ(station::HookComplaint(outcome), c.complaint);
  EXPECT_LT(took, c.limit + std::chrono::seconds(1));
}

constexpr std::size_t kMiB = 1 << 20;

INSTANTIATE_TEST_SUITE_P(
    Ends, HookEnd,
    ::testing::ValuesIn(std::vector<EndCase>{
        {"Clean", Shell("cat >/dev/null"), 100, milliseconds(5000), false, 0, "", ""},
        {"CleanWithChatterOnStderr", Shell("echo 'label printed' >&2"), 100, milliseconds(5000),
         false, 0, "label printed", ""},
        {"ExitCodeAndFirstStderrLine", Shell("echo 'no label printer' >&2; echo more >&2; exit 3"),
         100, milliseconds(5000), false, 3, "no label printer",
         "on-result: exit 3: no label printer"},
        {"FoundOnPath",
         {"sh", "-c", "exit 4"},
         100,
         milliseconds(5000),
         false,
         4,
         "",
         "on-result: exit 4"},
        {"EndedBySignal", Shell("kill -TERM $$"), 100, milliseconds(5000), false, 128 + SIGTERM, "",
         "on-result: exit 143"},
        // Gone before the input is written, or without ever reading it: no harm to us.
        {"ExitsAtOnceWithoutReadingAMebibyte", Shell("exit 0"), kMiB, milliseconds(5000), false, 0,
         "", ""},
        {"ReadsALittleThenLeaves", Shell("head -c 10 >/dev/null; exit 0"), kMiB, milliseconds(5000),
         false, 0, "", ""},
        {"Slow", Shell("echo 'waiting for MES' >&2; sleep 60"), 100, milliseconds(300), true,
         128 + SIGKILL, "waiting for MES", "on-result: ended after 300 ms: waiting for MES"},
        {"NeverReadsAMebibyte", Shell("exec sleep 60"), kMiB, milliseconds(300), true,
         128 + SIGKILL, "", "on-result: ended after 300 ms"},
        // stdin, stdout and stderr held open by a child it started in the background.
        {"LeavesAChildHoldingItsPipes", Shell("sleep 60 & exit 0"), kMiB, milliseconds(5000), false,
         0, "", ""},
    }),
    [](const auto& info) { return std::string(info.param.name); });

// The limit ends what the hook started too, not only the hook; and a hook that ends takes
// what it left running with it.
TEST(Hook, ItsChildrenEndWithIt) {
  struct Row {
    const char* name;
    const char* script;
    bool timedOut;
  };
  for (const Row& row : {Row{"at the limit", "sleep 60 & echo $! >\"$1/pid\"; wait", true},
                         Row{"left behind", "sleep 60 & echo $! >\"$1/pid\"", false}}) {
    TempFolder dir;
    const HookOutcome outcome =
        RunHook(Shell(row.script, dir.Path().string()), "{}\n", kEnvironment, milliseconds(300));
    EXPECT_EQ(outcome.timedOut, row.timedOut) << row.name;
    const pid_t grandchild = std::atoi(Slurp(dir.Path() / "pid").c_str());
    ASSERT_GT(grandchild, 0) << row.name;
    EXPECT_TRUE(GoneWithin(grandchild, std::chrono::seconds(2))) << row.name;
    if (Alive(grandchild)) ::kill(grandchild, SIGKILL);
  }
}

// A hook that floods stderr (a chatty script, `yes >&2`) keeps its first line for the log and
// is slowed down by its own full pipe: the station does not spend a core reading what it
// throws away. Reading as fast as the hook writes took three quarters of a core. Over one
// second, a sanitizer's build beside busy loops once took 0.35 s, much of it the hook's start;
// over two it took 0.28 to 0.45 s, so the start no longer decides.
TEST(Hook, OneThatFloodsStderrCostsLittle) {
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  const auto start = Clock::now();
  const HookOutcome outcome = RunHook(Shell("echo 'lamp: no reply' >&2; exec yes >&2", ""), "{}\n",
                                      kEnvironment, milliseconds(2000));
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                     seconds(before.ru_stime);
  EXPECT_TRUE(outcome.timedOut);
  EXPECT_EQ(outcome.stderrLine, "lamp: no reply");
  EXPECT_LT(cpu, 0.3 * wall) << "reading the flood took " << cpu << " s of " << wall << " s";
}

TEST(Hook, AProgramThatCannotStartIsSaidSo) {
  struct Row {
    const char* name;
    std::vector<std::string> argv;
    std::string errorNames;
  };
  for (const Row& row : std::vector<Row>{
           {"not on PATH", {"quorvex-no-such-hook", "--slot"}, "quorvex-no-such-hook"},
           {"no such path", {"/nonexistent/quorvex/hook"}, "/nonexistent/quorvex/hook"},
           {"no command", {}, "no command"},
       }) {
    const HookOutcome outcome = RunHook(row.argv, "{}\n", kEnvironment, milliseconds(2000));
    EXPECT_FALSE(outcome.started) << row.name;
    EXPECT_NE(outcome.error.find(row.errorNames), std::string::npos) << outcome.error;
    EXPECT_TRUE(station::HookComplaint(outcome).starts_with("on-result: cannot start: "))
        << station::HookComplaint(outcome);
  }
}

#else

// Found on PATH by its bare name, its exit code reported; a missing program is said so.
TEST(Hook, RunsThroughTheWindowsCalls) {
  const HookOutcome done = RunHook({"cmd.exe", "/d", "/c", "exit 3"}, "{}\n", kEnvironment);
  EXPECT_TRUE(done.started) << done.error;
  EXPECT_EQ(done.exitCode, 3);
  EXPECT_EQ(station::HookComplaint(done), "on-result: exit 3");

  const HookOutcome missing = RunHook({"quorvex-no-such-hook.exe"}, "{}\n", kEnvironment);
  EXPECT_FALSE(missing.started);
  EXPECT_TRUE(station::HookComplaint(missing).starts_with("on-result: cannot start: "))
      << station::HookComplaint(missing);
}

// A bare name is looked for on PATH only: a program of that name dropped into the station's
// current folder is never run for it, nor taken for the hook when the job is opened.
TEST(Hook, ABareNameIsNeverTakenFromTheCurrentFolder) {
  const TempFolder folder;
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  std::filesystem::copy_file(std::filesystem::path(self), folder.Path() / "quorvex-here.exe");
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(folder.Path());
  const HookOutcome outcome = RunHook({"quorvex-here.exe", "--gtest_list_tests"}, "", kEnvironment);
  const std::string problem = station::HookProgramProblem("quorvex-here");
  std::filesystem::current_path(before);
  EXPECT_FALSE(outcome.started);
  EXPECT_NE(outcome.error.find("not found in the folders of PATH"), std::string::npos)
      << outcome.error;
  EXPECT_FALSE(problem.empty());
  EXPECT_EQ(station::HookProgramProblem("cmd.exe"), "");
}

#endif

}  // namespace
}  // namespace quorvex::test
