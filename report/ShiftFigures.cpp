#include "ShiftFigures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "LargeBuffers.h"

namespace quorvex::report {
namespace {

bool Passed(const ShiftRecord& r) { return r.exit == 0; }
bool Failed(const ShiftRecord& r) { return r.exit == 1; }
bool Stopped(const ShiftRecord& r) { return r.exit == 3 || r.exit == 4; }

void Count(const ShiftRecord& r, int* passed, int* failed, int* stopped) {
  *passed += Passed(r) ? 1 : 0;
  *failed += Failed(r) ? 1 : 0;
  *stopped += Stopped(r) ? 1 : 0;
}

// Each number's first passed or failed record, in one block: a year has some hundred thousand
// numbers, and a node of their own for each cost more than the rest of the figures.
class FirstRecords {
 public:
  // Room from the start for about as many numbers as two thirds of the records: a table grown
  // from small would take its first megabytes a 4 KiB page at a time.
  FirstRecords(const Shift& shift, std::size_t records) : shift_(shift) {
    std::size_t places = 1024;
    while (places < records / 3 * 2) places *= 2;
    places_.resize(places);
  }

  // A passed or failed record of `number`: kept when it is the number's first.
  void See(TextRef number, bool passed) {
    // A unit tried again straight after: its number was just seen.
    if (numbers_ > 0 && shift_.Text(number) == shift_.Text(last_)) return;
    last_ = number;
    if (4 * (numbers_ + 1) > 3 * places_.size()) Grow();
    const std::string_view text = shift_.Text(number);
    const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(text));
    for (std::size_t at = hash & (places_.size() - 1);; at = (at + 1) & (places_.size() - 1)) {
      Place& place = places_[at];
      if (!place.taken) {
        place = {hash, number.at, number.size, true, passed};
        ++numbers_;
        firstPassed_ += passed ? 1 : 0;
        return;
      }
      if (place.hash == hash && shift_.Text({place.at, place.size}) == text) return;
    }
  }

  [[nodiscard]] std::size_t Numbers() const { return numbers_; }
  [[nodiscard]] std::size_t FirstPassed() const { return firstPassed_; }

 private:
  struct Place {
    std::uint32_t hash = 0;
    std::uint32_t at = 0;  // the number, in the shift's text
    std::uint32_t size : 30 = 0;
    bool taken : 1 = false;
    bool passed : 1 = false;
  };

  void Grow() {
    std::vector<Place, LargeAllocator<Place>> old(2 * places_.size());
    old.swap(places_);
    for (const Place& place : old) {
      if (!place.taken) continue;
      std::size_t at = place.hash & (places_.size() - 1);
      while (places_[at].taken) at = (at + 1) & (places_.size() - 1);
      places_[at] = place;
    }
  }

  const Shift& shift_;
  TextRef last_;
  std::vector<Place, LargeAllocator<Place>>
      places_;  // a power of two of them, at most three quarters taken
  std::size_t numbers_ = 0;
  std::size_t firstPassed_ = 0;
};

}  // namespace

ShiftFigures FiguresOf(const Shift& shift, std::optional<std::uint32_t> job) {
  ShiftFigures f;
  f.skipped = shift.Skipped();
  // Slots by host id and number, sorted by the host's name at the end; hours in time order,
  // which is the records' own.
  std::map<std::pair<std::uint32_t, std::int64_t>, SlotFigures> slots;
  // A line's slots take turns: each slot looked up is kept in a place of its own by its
  // number (the map's nodes never move).
  std::array<std::pair<std::pair<std::uint32_t, std::int64_t>, SlotFigures*>, 64> recent{};
  std::vector<std::pair<Instant, HourFigures>> hours;
  // A number's first passed or failed record decides it; the records are in time order.
  const RecordList records = shift.Records();
  FirstRecords firstPassed(shift, records.size());
  f.passedSeconds.reserve(records.size());
  // The hours between the first record and the last, each taken once.
  if (!records.empty()) {
    const auto span = static_cast<std::uint64_t>(records.back().instant - records.front().instant);
    hours.reserve(std::min<std::uint64_t>(span / kHour + 2, records.size()));
  }
  for (const ShiftRecord& r : records) {
    if (job && r.job != *job) continue;
    ++f.records;
    Count(r, &f.passed, &f.failed, &f.stopped);
    const std::pair key{r.host, r.slot};
    auto& [recentKey, recentSlot] =
        recent[(static_cast<std::uint64_t>(r.slot) + 31ULL * r.host) % recent.size()];
    if (recentSlot == nullptr || recentKey != key) {
      recentKey = key;
      recentSlot = &slots[key];
    }
    SlotFigures& slot = *recentSlot;
    slot.slot = r.slot;
    ++slot.units;
    Count(r, &slot.passed, &slot.failed, &slot.stopped);
    // Within the hour of the record before, no division is needed to tell.
    if (hours.empty() || r.instant < hours.back().first ||
        r.instant - hours.back().first >= kHour) {
      const Instant hourStart = r.instant - (((r.instant % kHour) + kHour) % kHour);
      if (hours.empty() || hours.back().first != hourStart) hours.push_back({hourStart, {}});
    }
    ++hours.back().second.units;
    hours.back().second.passed += Passed(r) ? 1 : 0;
    if (r.numbered && (Passed(r) || Failed(r))) {
      firstPassed.See(r.serial, Passed(r));
    }
    if (Passed(r)) f.passedSeconds.push_back(r.seconds);
  }
  for (auto& [key, slot] : slots) {
    slot.host = shift.Name(key.first);
    f.slots.push_back(std::move(slot));
  }
  std::stable_sort(f.slots.begin(), f.slots.end(), [](const SlotFigures& a, const SlotFigures& b) {
    return std::tie(a.host, a.slot) < std::tie(b.host, b.slot);
  });
  f.hours.reserve(hours.size());
  for (auto& [start, hour] : hours) {
    hour.hour = UtcHour(start);
    f.hours.push_back(std::move(hour));
  }
  if (firstPassed.Numbers() > 0) {
    f.numbers = static_cast<int>(firstPassed.Numbers());
    f.firstPassYield =
        static_cast<double>(firstPassed.FirstPassed()) / static_cast<double>(f.numbers);
  }
  PassedSeconds& seconds = f.passedSeconds;
  if (!seconds.empty()) {
    // Only the ranks asked for are put in place: a year's seconds need no full sort.
    const std::size_t n = seconds.size();
    const std::size_t rank = (9 * n + 9) / 10;  // the smallest rank with 90 % at or below it
    std::nth_element(seconds.begin(), seconds.begin() + (rank - 1), seconds.end());
    f.p90Seconds = seconds[rank - 1];
    std::nth_element(seconds.begin(), seconds.begin() + n / 2, seconds.begin() + rank);
    double median = seconds[n / 2];
    if (n % 2 == 0) {
      // The mean of two records' milliseconds, to a tenth of one: no digits of binary noise.
      median = (*std::max_element(seconds.begin(), seconds.begin() + n / 2) + median) / 2;
    }
    f.medianSeconds = std::round(median * 10'000) / 10'000;
  }
  return f;
}

std::optional<std::size_t> WorstSlot(const ShiftFigures& figures) {
  std::optional<std::size_t> worst;
  for (std::size_t i = 0; i < figures.slots.size(); ++i) {
    const SlotFigures& s = figures.slots[i];
    if (s.failed == 0) continue;
    if (!worst) {
      worst = i;
      continue;
    }
    const SlotFigures& w = figures.slots[*worst];
    // failed/units against the worst's, crosswise, so no rounding decides a tie.
    const auto share = static_cast<std::int64_t>(s.failed) * w.units;
    const auto worstShare = static_cast<std::int64_t>(w.failed) * s.units;
    if (share > worstShare || (share == worstShare && s.failed > w.failed)) worst = i;
  }
  return worst;
}

}  // namespace quorvex::report
