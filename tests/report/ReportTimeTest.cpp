// The times of records and of --since/--until, read as the instants they are.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ReportTime.h"

namespace quorvex::report {
namespace {

// 2026-12-11T00:00:00Z in microseconds since 1970.
constexpr Instant kDay = 1'796'947'200LL * 1'000'000;
constexpr Instant kMinute = 60'000'000;

struct TimeCase {
  const char* text;
  std::optional<Instant> instant;
};

class RecordTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(RecordTimeTest, ReadsTheInstant) {
  EXPECT_EQ(ParseRecordTime(GetParam().text), GetParam().instant) << GetParam().text;
}

// A time written as the stations write it is not kept but made again from its instant: it must
// come back as the same text, and any other form must never be taken for it.
TEST(RecordTime, ATimeInTheStationsFormIsMadeAgainAsItWasWritten) {
  for (const char* text :
       {"2026-12-11T13:59:10Z", "2026-01-01T00:00:00Z", "2024-02-29T23:59:59Z",
        "1969-12-31T23:59:59Z", "0000-01-01T00:00:00Z", "9999-12-31T23:59:59Z"}) {
    ASSERT_TRUE(IsUtcSecond(text)) << text;
    const auto instant = ParseRecordTime(text);
    ASSERT_TRUE(instant) << text;
    EXPECT_EQ(UtcSecond(*instant), text);
  }
  for (const char* text : {"2026-12-11T23:59:60Z", "2026-12-11T13:59:10+00:00",
                           "2026-12-11 13:59:10Z", "2026-12-11t13:59:10Z", "2026-12-11T13:59:10z",
                           "2026-12-11T13:59:10.0Z", "2026-12-11T13:59Z"}) {
    EXPECT_FALSE(IsUtcSecond(text)) << text;
  }
}

// A file's records read one after another, each day kept for the next: the same instants,
// whatever came before (a time of another day, of no day, of the same day in another form).
TEST_P(RecordTimeTest, ReadsTheInstantAfterAnyOtherTime) {
  for (const char* before : {"2026-12-11T00:00:00Z", "2026-12-10T23:59:59Z", "2026-02-29T00:00:00Z",
                             "2026-12-11T25:00:00Z", "2026-12-11", "2026-12-1x00:00:00Z"}) {
    RecordDay day;
    (void)ParseRecordTime(before, &day);
    EXPECT_EQ(ParseRecordTime(GetParam().text, &day), GetParam().instant)
        << GetParam().text << " after " << before;
  }
}

INSTANTIATE_TEST_SUITE_P(Report, RecordTimeTest,
                         ::testing::ValuesIn(std::vector<TimeCase>{
                             {"2026-12-11T00:00:00Z", kDay},
                             {"2026-12-11T13:59:10Z",
                              kDay + 13 * 60 * kMinute + 59 * kMinute + 10'000'000},
                             // The same moment in Moscow, and written without the colon.
                             {"2026-12-11T03:00:00+03:00", kDay},
                             {"2026-12-11T03:00:00+0300", kDay},
                             {"2026-12-10T21:30:00-02:30", kDay},
                             {"2026-12-11T00:00:00.25Z", kDay + 250'000},
                             {"2026-12-11T00:00:00.123456789Z", kDay + 123'456},
                             {"2026-12-11 00:00:00Z", kDay},
                             // No zone, no seconds, no such day, a cut or padded text: no time.
                             {"2026-12-11T00:00:00", std::nullopt},
                             {"2026-12-11T00:00Z", std::nullopt},
                             {"2026-02-30T00:00:00Z", std::nullopt},
                             {"2026-12-11T24:00:00Z", std::nullopt},
                             {"2026-12-11T00:00:00+3:00", std::nullopt},
                             {"2026-12-11T00:00:00.Z", std::nullopt},
                             {"2026-12-11T00:00:00Z ", std::nullopt},
                             {"2026-12-11T00:0", std::nullopt},
                             {"", std::nullopt},
                         }));

struct BoundCase {
  const char* text;
  std::optional<Instant> instant;
};

class BoundTimeTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(BoundTimeTest, ReadsTheBoundOrSaysWhy) {
  std::string problem;
  const auto instant = ParseBoundTime(GetParam().text, &problem);
  EXPECT_EQ(instant, GetParam().instant) << GetParam().text;
  EXPECT_EQ(problem.empty(), instant.has_value()) << problem;
  if (!instant) {
    EXPECT_NE(problem.find(GetParam().text), std::string::npos) << problem;
  }
}

INSTANTIATE_TEST_SUITE_P(Report, BoundTimeTest,
                         ::testing::ValuesIn(std::vector<BoundCase>{
                             // A date alone is that day from 00:00 UTC.
                             {"2026-12-11", kDay},
                             {"2026-12-11T08:30Z", kDay + 510 * kMinute},
                             {"2026-12-11T11:30:15+03:00", kDay + 510 * kMinute + 15'000'000},
                             // A time of day needs its zone.
                             {"2026-12-11T08:30", std::nullopt},
                             {"2026-12-11T08:30:00", std::nullopt},
                             {"2026-13-01", std::nullopt},
                             {"11.12.2026", std::nullopt},
                             {"today", std::nullopt},
                             {"2026-12-11X", std::nullopt},
                         }));

TEST(ReportHour, IsTheUtcHourTheInstantFallsIn) {
  EXPECT_EQ(UtcHour(kDay), "2026-12-11T00");
  EXPECT_EQ(UtcHour(kDay + 60 * kMinute - 1), "2026-12-11T00");
  EXPECT_EQ(UtcHour(kDay - 1), "2026-12-10T23");
  EXPECT_EQ(UtcHour(-1), "1969-12-31T23");
}

}  // namespace
}  // namespace quorvex::report
