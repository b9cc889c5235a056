// The figures of a shift from records worked out by hand, and the CSV's fields.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ReportCsv.h"
#include "ReportJson.h"
#include "ReportPage.h"
#include "Shift.h"
#include "ShiftFigures.h"

namespace quorvex::report {
namespace {

// The fields of one record that the shift tests set. A serial defaults to none and host to "pc",
// so most cases list only time, slot, exit and seconds.
struct Unit {
  const char* time;
  std::int64_t slot;
  std::int64_t exit;
  double seconds;
  const char* serial = nullptr;
  const char* host = "pc";
};

// Builds each RecordFields directly, without parsing a line, hands it to Take, then calls Sort
// before the figures are taken.
Shift ShiftOf(const std::vector<Unit>& units) {
  Shift shift({});
  for (const Unit& u : units) {
    RecordFields f;
    f.time = u.time;
    f.host = u.host;
    f.slot = u.slot;
    f.exit = u.exit;
    f.seconds = u.seconds;
    // A null serial leaves the field empty, which the first-pass test uses for a record with no
    // number.
    if (u.serial != nullptr) f.serial = u.serial;
    shift.Take(f);
  }
  shift.Sort();
  return shift;
}

struct SecondsCase {
  std::vector<double> passed;
  double median;
  double p90;
};

class PassedSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

// Median averages the two middle values for an even count. The 90th percentile is the value at
// rank ceil(0.9·n). Worked through the cases: {9,7} gives median 8 and rank ceil(1.8)=2, so 9; ten
// values give rank 9, so 9; eleven give ceil(9.9)=10, so 10.
TEST_P(PassedSecondsTest, MedianAndNinetiethPercentileByNearestRank) {
  std::vector<Unit> units;
  for (const double s : GetParam().passed) units.push_back({"2026-12-11T08:00:00Z", 1, 0, s});
  // At 1000 s this unit would raise both figures if failures were counted.
  units.push_back({"2026-12-11T08:00:00Z", 1, 1, 1000});  // a failure counts for neither
  const ShiftFigures f = FiguresOf(ShiftOf(units));
  EXPECT_EQ(f.medianSeconds, GetParam().median);
  EXPECT_EQ(f.p90Seconds, GetParam().p90);
}

INSTANTIATE_TEST_SUITE_P(Report, PassedSecondsTest,
                         ::testing::ValuesIn(std::vector<SecondsCase>{
                             {{7}, 7, 7},
                             {{9, 7}, 8, 9},
                             {{3, 1, 2}, 2, 3},
                             {{25.112, 25.113}, 25.1125, 25.113},
                             // Ten: the 9th is the 90th percentile; eleven: the 10th.
                             {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 5.5, 9},
                             {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, 6, 10},
                         }));

// Exit 3 counts as stopped, and with no passed unit the median is empty rather than zero.
TEST(ShiftFigures, WithoutPassedUnitsThereAreNoSeconds) {
  const ShiftFigures f = FiguresOf(ShiftOf({{"2026-12-11T08:00:00Z", 1, 3, 5}}));
  EXPECT_EQ(f.medianSeconds, std::nullopt);
  EXPECT_EQ(f.stopped, 1);
}

TEST(ShiftFigures, FirstPassYieldIsDecidedByANumbersFirstPassOrFail) {
  const ShiftFigures f = FiguresOf(ShiftOf({
      // B: failed, then passed on a retest; its records are out of order in the file.
      {"2026-12-11T09:00:00Z", 1, 0, 1, "B"},
      {"2026-12-11T08:00:00Z", 2, 1, 1, "B"},
      // C: stopped first, which decides nothing, then passed.
      {"2026-12-11T08:00:00Z", 1, 3, 1, "C"},
      {"2026-12-11T08:30:00Z", 1, 0, 1, "C"},
      // D: declined only: not among the numbers.
      {"2026-12-11T08:00:00Z", 1, 4, 1, "D"},
      // A: passed, then (a mistake on the line) programmed again and failed.
      {"2026-12-11T08:00:00Z", 1, 0, 1, "A"},
      {"2026-12-11T10:00:00Z", 1, 1, 1, "A"},
      // No number: not counted.
      {"2026-12-11T08:00:00Z", 1, 1, 1},
  }));
  // A, B and C count as numbers; D, whose only record is exit 4, and the record without a serial
  // are left out. Taken by time, A's first verdict is a pass, B's is a fail and C's is a pass
  // after a stop, giving 2 of 3.
  EXPECT_EQ(f.numbers, 3);
  ASSERT_TRUE(f.firstPassYield.has_value());
  EXPECT_DOUBLE_EQ(*f.firstPassYield, 2.0 / 3);
}

TEST(ShiftFigures, WorstSlotHasTheLargestShareOfFailures) {
  const ShiftFigures f = FiguresOf(ShiftOf({
      // pc slot 1: 1 of 4 failed; slot 2: 1 of 2; other slot 2: 2 of 4, as large a share
      // but more failures; slot 3: none.
      {"2026-12-11T08:00:00Z", 1, 1, 1},
      {"2026-12-11T08:00:00Z", 1, 0, 1},
      {"2026-12-11T08:00:00Z", 1, 0, 1},
      {"2026-12-11T08:00:00Z", 1, 0, 1},
      {"2026-12-11T08:00:00Z", 2, 1, 1},
      {"2026-12-11T08:00:00Z", 2, 0, 1},
      {"2026-12-11T08:00:00Z", 2, 1, 1, nullptr, "other"},
      {"2026-12-11T08:00:00Z", 2, 1, 1, nullptr, "other"},
      {"2026-12-11T08:00:00Z", 2, 0, 1, nullptr, "other"},
      {"2026-12-11T08:00:00Z", 2, 0, 1, nullptr, "other"},
      {"2026-12-11T08:00:00Z", 3, 0, 1},
  }));
  // Sorted by host then slot: other/2, pc/1, pc/2, pc/3.
  ASSERT_EQ(f.slots.size(), 4u);
  // By host, then slot.
  EXPECT_EQ(f.slots[0].host, "other");
  EXPECT_EQ(f.slots[1].slot, 1);
  // pc/2 and other/2 both fail half their units; other/2 wins with 2 failures against 1 and sits
  // at index 0.
  EXPECT_EQ(WorstSlot(f), std::optional<std::size_t>(0));
  // With no failures there is no worst slot.
  EXPECT_EQ(WorstSlot(FiguresOf(ShiftOf({{"2026-12-11T08:00:00Z", 1, 0, 1}}))), std::nullopt);
}

TEST(ShiftFigures, HoursAreUtcHoursInTimeOrder) {
  const ShiftFigures f = FiguresOf(ShiftOf({
      {"2026-12-11T10:59:59+03:00", 1, 0, 1},  // 07:59:59 UTC
      {"2026-12-11T08:00:00Z", 1, 1, 1},
      {"2026-12-11T07:00:00Z", 1, 0, 1},
      {"no time", 1, 0, 1},  // no record
  }));
  // The +03:00 record lands in hour 07 with the 07:00 record; the unreadable time is counted in
  // skipped instead.
  ASSERT_EQ(f.hours.size(), 2u);
  EXPECT_EQ(f.hours[0].hour, "2026-12-11T07");
  EXPECT_EQ(f.hours[0].units, 2);
  EXPECT_EQ(f.hours[0].passed, 2);
  EXPECT_EQ(f.hours[1].hour, "2026-12-11T08");
  EXPECT_EQ(f.hours[1].passed, 0);
  EXPECT_EQ(f.skipped, 1u);
}

// The JSON is written by hand: it must read back as the figures, host names of any characters
// included, and be the text nlohmann/json itself writes for it.
TEST(ShiftFigures, JsonReadsBackAsTheFiguresInTheFormTheLibraryWrites) {
  // These hosts exercise quotes, a backslash, a tab, non-ASCII text, a control byte, a leading '='
  // and an empty name. The literal is split after \x01 because a hex escape would otherwise also
  // take the hex digit 'b' that follows.
  const std::vector<std::string> hosts{"pc",
                                       "line \"2\"",
                                       "back\\slash",
                                       "tab\there",
                                       "ПК-3",
                                       "\x01"
                                       "bell",
                                       "=cmd",
                                       ""};
  std::vector<Unit> units;
  // Each host gives a passed A1 at 07:10Z and a failed A2 at 05:10Z. That makes 16 records, two
  // UTC hours, a yield of 0.5 and a median of 25.125.
  for (std::size_t i = 0; i < hosts.size(); ++i) {
    units.push_back(
        {"2026-12-11T07:10:00Z", static_cast<std::int64_t>(i), 0, 25.125, "A1", hosts[i].c_str()});
    units.push_back({"2026-12-11T08:10:00+03:00", 2, 1, 1.0 / 3, "A2", hosts[i].c_str()});
  }
  const ShiftFigures f = FiguresOf(ShiftOf(units));
  const std::string text = ReportJson(f);
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(text);
  // ordered_json keeps key order, so equality holds only if ReportJson writes exactly the escapes,
  // number forms and key order that nlohmann/json dumps.
  EXPECT_EQ(json.dump(), text);
  EXPECT_EQ(json.at("records"), 16);
  EXPECT_EQ(json.at("first_pass_yield"), 0.5);
  std::vector<std::string> read;
  for (const auto& slot : json.at("slots")) read.push_back(slot.at("host"));
  std::vector<std::string> expected;
  for (const SlotFigures& s : f.slots) expected.push_back(s.host);
  EXPECT_EQ(read, expected);
  EXPECT_EQ(json.at("hours").size(), 2u);
  EXPECT_EQ(json.at("seconds").at("median"), 25.125);
  // An empty shift writes zero counts, empty lists and null for the yield and the seconds.
  EXPECT_EQ(
      nlohmann::ordered_json::parse(ReportJson(FiguresOf(ShiftOf({})))).dump(),
      R"({"records":0,"skipped":0,"passed":0,"failed":0,"stopped":0,"first_pass_yield":null,"slots":[],"hours":[],"seconds":null})");
}

TEST(ShiftFigures, SpreadOfSecondsCoversEveryPassedUnitOnce) {
  const std::vector<double> seconds{20, 21, 21.5, 22, 24, 24.5, 25, 30, 30};
  const std::vector<SpreadBin> bins = SecondsSpread(seconds);
  ASSERT_EQ(bins.size(), 3u);
  EXPECT_EQ(bins.front().from, 20);
  EXPECT_EQ(bins.back().to, 30);
  int units = 0;
  for (const SpreadBin& b : bins) units += b.units;
  EXPECT_EQ(units, 9);
  // The last bin includes its upper edge, so both 30s fall in it.
  EXPECT_EQ(bins.back().units, 2);
  // Equal values give a single bin, and no values give none.
  EXPECT_EQ(SecondsSpread({25, 25}).size(), 1u);
  EXPECT_TRUE(SecondsSpread({}).empty());
}

struct FieldCase {
  const char* text;
  const char* field;
};

class CsvFieldTest : public ::testing::TestWithParam<FieldCase> {};

// A field starting with =, +, -, @ or a tab gets a leading '. A field holding a quote, ';' or a
// newline is wrapped in quotes with inner quotes doubled; =HYPERLINK gets both treatments. An '='
// anywhere else is left as is.
TEST_P(CsvFieldTest, NeverAFormulaAndNeverSplit) {
  EXPECT_EQ(CsvField(GetParam().text), GetParam().field);
}

INSTANTIATE_TEST_SUITE_P(Report, CsvFieldTest,
                         ::testing::ValuesIn(std::vector<FieldCase>{
                             {"ttyUSB0", "ttyUSB0"},
                             {"", ""},
                             {"/srv/линия 2/job.toml", "/srv/линия 2/job.toml"},
                             {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
                             {"+1", "'+1"},
                             {"-1+2", "'-1+2"},
                             {"@SUM(A1)", "'@SUM(A1)"},
                             {"\t=1", "'\t=1"},
                             {"a;b", "\"a;b\""},
                             {"say \"hi\"", "\"say \"\"hi\"\"\""},
                             {"two\nlines", "\"two\nlines\""},
                             {"a=b", "a=b"},
                         }));

}  // namespace
}  // namespace quorvex::report
