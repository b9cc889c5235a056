#include "Shift.h"

#include <algorithm>

#include "AuditReader.h"

namespace quorvex::report {

bool Shift::Read(const std::string& path, RecordLineParser& parser, std::string* error) {
  ReadCounts counts;
  const bool read = ReadAuditFile(
      path, parser, [this](const RecordFields& f) { Take(f); }, &counts, error);
  skipped_ += counts.skipped;
  return read;
}

void Shift::Take(const RecordFields& f) {
  const std::optional<Instant> instant = ParseRecordTime(f.time);
  if (!instant) {
    ++skipped_;
    return;
  }
  if (selection_.job && f.job != *selection_.job) return;
  if (selection_.since && *instant < *selection_.since) return;
  if (selection_.until && *instant >= *selection_.until) return;
  ShiftRecord r;
  r.instant = *instant;
  r.time = f.time;
  r.host = Intern(f.host);
  r.job = Intern(f.job);
  r.port = Intern(f.port);
  if (f.serial && !f.serial->empty()) r.serial = std::string(*f.serial);
  r.unit = f.unit;
  r.slot = f.slot;
  r.exit = f.exit;
  r.seconds = f.seconds;
  records_.push_back(std::move(r));
}

void Shift::Sort() {
  // Stable: records of the same moment keep their file and line order.
  std::stable_sort(
      records_.begin(), records_.end(),
      [](const ShiftRecord& a, const ShiftRecord& b) { return a.instant < b.instant; });
}

std::vector<std::uint32_t> Shift::Jobs() const {
  std::vector<std::uint32_t> jobs;
  for (const ShiftRecord& r : records_) {
    if (std::find(jobs.begin(), jobs.end(), r.job) == jobs.end()) jobs.push_back(r.job);
  }
  return jobs;
}

std::uint32_t Shift::Intern(std::string_view name) {
  if (const auto it = ids_.find(name); it != ids_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(names_.size());
  names_.emplace_back(name);
  ids_.emplace(names_.back(), id);
  return id;
}

}  // namespace quorvex::report
