// When the slot turns with units coming and going: on a fixed schedule, one turn at a time, and
// never a unit's whole period lost to a serving thread that was held up.
#include "UnitSchedule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvex::sim {
namespace {

using namespace std::chrono_literals;
using Turn = UnitSchedule::Turn;
using TimePoint = UnitSchedule::Clock::time_point;

// Every case: present 100 ms, absent 50 ms, unit 1 put on at kStart; steps count from there.
constexpr ComeAndGo kPeriods{.present = 100ms, .absent = 50ms};
const TimePoint kStart{1s};

struct Step {
  int atMs;    // Take() at this time after the start
  Turn turn;   // what it says
  int nextMs;  // NextTurn() after it
};

struct ScheduleCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const ScheduleCase& c, std::ostream* os) { *os << c.name; }

class UnitScheduleTurns : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(UnitScheduleTurns, AsScheduled) {
  UnitSchedule schedule(kPeriods, kStart);
  ASSERT_EQ(schedule.NextTurn(), kStart + 100ms);
  for (const Step& step : GetParam().steps) {
    SCOPED_TRACE("at " + std::to_string(step.atMs) + " ms");
    EXPECT_EQ(schedule.Take(kStart + std::chrono::milliseconds(step.atMs)), step.turn);
    EXPECT_EQ(schedule.NextTurn(), kStart + std::chrono::milliseconds(step.nextMs));
  }
}

const ScheduleCase kCases[] = {
    {"EachPeriodInTurn",
     {{99, Turn::kNone, 100},
      {100, Turn::kUnitLeaves, 150},
      {149, Turn::kNone, 150},
      {150, Turn::kUnitArrives, 250},
      {250, Turn::kUnitLeaves, 300}}},
    // Lateness short of a period does not add up: the next turn stays where it was due.
    {"ALateTurnKeepsTheSchedule", {{130, Turn::kUnitLeaves, 150}, {170, Turn::kUnitArrives, 250}}},
    // Behind by a whole period or more: the unit still gets its full period from now.
    {"BehindByAPeriodGetsAFullPeriod", {{150, Turn::kUnitLeaves, 200}}},
    {"AStallGetsAFullPeriod", {{100, Turn::kUnitLeaves, 150}, {260, Turn::kUnitArrives, 360}}},
    // However long the stall, one turn at a time: no unit is skipped.
    {"OneTurnATime",
     {{500, Turn::kUnitLeaves, 550}, {500, Turn::kNone, 550}, {550, Turn::kUnitArrives, 650}}},
};

INSTANTIATE_TEST_SUITE_P(Schedules, UnitScheduleTurns, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UnitSchedule, OneUnitAlwaysThereNeverTurns) {
  UnitSchedule schedule;
  EXPECT_EQ(schedule.NextTurn(), TimePoint::max());
  EXPECT_EQ(schedule.Take(kStart), Turn::kNone);
  EXPECT_EQ(schedule.Take(kStart + 24h), Turn::kNone);
}

}  // namespace
}  // namespace quorvex::sim
