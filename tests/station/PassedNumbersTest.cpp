// The numbers serial-once refuses: those that passed with the job's firmware in the audit file,
// as it stood at start and as it grows, and in this run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Job.h"
#include "PassedNumbers.h"
#include "TempFolder.h"

namespace quorvex::station {
namespace {

const std::string kBoot(64, 'a');
const std::string kApp(64, 'b');

// A unit's record as a station writes it, the firmware given as its sectors' JSON.
std::string Record(const std::string& serial, int exit, const std::string& sectors,
                   const std::string& extra = "") {
  return R"({"time":"2026-12-11T08:00:00Z","host":"pc","command":"station","slot":1,)"
         R"("serial":")" +
         serial + R"(","unit":1,"exit":)" + std::to_string(exit) + R"(,"seconds":25.1,)" + extra +
         R"("sectors":)" + sectors + R"(,"log":["ОК"]})" + "\n";
}

std::string Sectors(const std::string& boot, const std::string& app) {
  return R"([{"sector":1,"file":"/srv/b.fls","sha256":")" + boot +
         R"(","name":"BOOT","exit":0,"seconds":1},{"sector":7,"sha256":")" + app +
         R"(","exit":0}])";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

std::string Firmware() {
  JobSector boot;
  boot.number = 1;
  boot.sha256 = kBoot;
  JobSector app;
  app.number = 7;
  app.sha256 = kApp;
  return FirmwareKey({boot, app});
}

class PassedNumbersTest : public ::testing::Test {
 protected:
  void Append(const std::string& bytes) {
    std::ofstream(path_, std::ios::binary | std::ios::app) << bytes;
  }

  test::TempFolder folder_;
  std::string path_ = (folder_.Path() / "audit.jsonl").string();
};

TEST_F(PassedNumbersTest, OnlyARealUnitThatPassedWithTheSameFirmwareCounts) {
  const std::string same = Sectors(kBoot, kApp);
  struct Case {
    const char* number;
    std::string line;
    bool counts;
  };
  const std::vector<Case> cases{
      {"PASSED", Record("PASSED", 0, same), true},
      {"FAILED", Record("FAILED", 1, same), false},
      {"STOPPED", Record("STOPPED", 3, same), false},
      {"SIMULATED", Record("SIMULATED", 0, same, R"("simulated":true,)"), false},
      {"OTHER-APP", Record("OTHER-APP", 0, Sectors(kBoot, std::string(64, 'c'))), false},
      {"ONE-SECTOR", Record("ONE-SECTOR", 0, R"([{"sector":1,"sha256":")" + kBoot + "\"}]"), false},
      {"SECTORS-SWAPPED",
       Record(
           "SECTORS-SWAPPED", 0,
           R"([{"sector":7,"sha256":")" + kApp + R"("},{"sector":1,"sha256":")" + kBoot + "\"}]"),
       false},
      {"SHA-AS-NUMBER", Record("SHA-AS-NUMBER", 0, R"([{"sector":1,"sha256":1}])"), false},
      {"NO-SECTORS", Record("NO-SECTORS", 0, "null"), false},
      {"LIST", Replaced(Record("LIST", 0, same), R"("station")", R"("list")"), false},
      {"CUT", Record("CUT", 0, same).substr(0, 120) + "\n", false},
  };
  std::string bytes;
  for (const Case& c : cases) bytes += c.line;
  Append(bytes);
  PassedNumbers numbers(path_, Firmware());
  for (const Case& c : cases) EXPECT_EQ(numbers.Contains(c.number), c.counts) << c.line;
}

TEST_F(PassedNumbersTest, RecordsWrittenSinceCountAndALineBeingWrittenOnceWhole) {
  const std::string same = Sectors(kBoot, kApp);
  Append(Record("A1", 0, same));
  PassedNumbers numbers(path_, Firmware());
  EXPECT_TRUE(numbers.Contains("A1"));
  EXPECT_FALSE(numbers.Contains("A2"));

  // Another program on this PC records a unit, its line still being written.
  const std::string a2 = Record("A2", 0, same);
  Append(a2.substr(0, a2.size() / 2));
  EXPECT_FALSE(numbers.Contains("A2"));
  Append(a2.substr(a2.size() / 2) + Record("A3", 0, same));
  EXPECT_TRUE(numbers.Contains("A2"));
  EXPECT_TRUE(numbers.Contains("A3"));

  // What this run recorded counts before the file says so.
  numbers.Add("A4");
  EXPECT_TRUE(numbers.Contains("A4"));

  // A file cut back (rotated) is read again from its start.
  std::filesystem::resize_file(path_, 0);
  Append(Record("B1", 0, same));
  EXPECT_TRUE(numbers.Contains("B1"));
  EXPECT_TRUE(numbers.Contains("A1"));  // what was read once stays
}

// Log rotation between two checks, the new file already longer than the old one was when it
// was read: every record of the new file counts, none is skipped by reading it from the old
// offset.
TEST_F(PassedNumbersTest, AFileReplacedAndGrownPastTheOldEndIsReadFromItsStart) {
  const std::string same = Sectors(kBoot, kApp);
  struct Case {
    const char* how;
    void (*replace)(const std::string& path);
  };
  const std::vector<Case> cases{
      {"renamed away, a new file begun",
       [](const std::string& path) { std::filesystem::rename(path, path + ".1"); }},
      {"copied and cut back to nothing", [](const std::string& path) {
         std::filesystem::copy_file(path, path + ".1");
         std::filesystem::resize_file(path, 0);
       }}};
  for (const Case& c : cases) {
    std::filesystem::remove(path_);
    std::filesystem::remove(path_ + ".1");
    Append(Record("OLD", 0, same));
    PassedNumbers numbers(path_, Firmware());
    ASSERT_TRUE(numbers.Contains("OLD")) << c.how;
    c.replace(path_);
    Append(Record("NEW-1", 0, same) + Record("NEW-2", 0, same) + Record("NEW-3", 0, same));
    EXPECT_TRUE(numbers.Contains("NEW-1")) << c.how;
    EXPECT_TRUE(numbers.Contains("NEW-2")) << c.how;
    EXPECT_TRUE(numbers.Contains("NEW-3")) << c.how;
    EXPECT_TRUE(numbers.Contains("OLD")) << c.how << ": what was read once stays";
  }
}

}  // namespace
}  // namespace quorvex::station
