// A unit's number as a scanner types it, and which numbers a job takes.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "SerialNumbers.h"

namespace quorvex::station {
namespace {

TEST(SerialNumbers, ALineAsAScannerTypesIt) {
  struct Case {
    const char* line;
    std::optional<int> slot;
    const char* number;  // nullptr: the line is ignored
  };
  for (const Case& c :
       {Case{"A10K3Z9Q", std::nullopt, "A10K3Z9Q"},
        Case{"A10K3Z9Q\r", std::nullopt, "A10K3Z9Q"},             // a scanner's CR
        Case{"  A10 K3Z9Q\t", std::nullopt, "A10K3Z9Q"},          // spaces dropped
        Case{"3:SN-0042", 3, "SN-0042"},                          // for slot 3
        Case{"12:X", 12, "X"}, Case{"0:X", std::nullopt, "0:X"},  // no slot 0: a number as typed
        Case{"a:X", std::nullopt, "a:X"}, Case{"", std::nullopt, nullptr},
        Case{" \r", std::nullopt, nullptr}}) {
    SCOPED_TRACE(c.line);
    const std::optional<ScannedLine> scanned = ParseScannedLine(c.line);
    if (c.number == nullptr) {
      EXPECT_FALSE(scanned);
      continue;
    }
    ASSERT_TRUE(scanned);
    EXPECT_EQ(scanned->slot, c.slot);
    EXPECT_EQ(scanned->number, c.number);
  }
}

// Without a pattern a number is 1 to 64 characters that can never reach a hook's shell or a
// spreadsheet as a command; with one, the whole number must match it.
TEST(SerialNumbers, WhichNumbersAJobTakes) {
  SerialRule plain;
  SerialRule patterned;
  patterned.pattern = CompileSerialPattern("SN-[0-9]{4}");
  // Nested repetition: a backtracking matcher would try every split of the 64 a's before
  // it refused the number, and the test would never end.
  SerialRule nested;
  nested.pattern = CompileSerialPattern("(a+)+$");
  struct Case {
    const SerialRule* rule;
    std::string number;
    bool taken;
  };
  for (const Case& c :
       {Case{&plain, "A10K3Z9Q", true}, Case{&plain, "line2/unit_7.a-b", true},
        Case{&plain, std::string(64, 'A'), true}, Case{&plain, std::string(65, 'A'), false},
        Case{&plain, "=1+2", false}, Case{&plain, "a;rm", false}, Case{&plain, "$(x)", false},
        Case{&plain, "Ф123", false}, Case{&patterned, "SN-0042", true},
        Case{&patterned, "SN-0042X", false}, Case{&patterned, "sn-0042", false},
        Case{&nested, std::string(63, 'a') + "!", false},
        Case{&nested, std::string(64, 'a'), true}}) {
    SCOPED_TRACE(c.number);
    EXPECT_EQ(SerialProblem(*c.rule, c.number).empty(), c.taken)
        << SerialProblem(*c.rule, c.number);
  }
}

}  // namespace
}  // namespace quorvex::station
