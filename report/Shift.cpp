#include "Shift.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <thread>

#include "AuditReader.h"
#include "JobPath.h"
#include "LargeBuffers.h"

namespace quorvex::report {

namespace {

// Below this a file is read by one thread: a shift's file takes milliseconds.
constexpr std::uintmax_t kTwoThreadsFrom = 32 * 1024 * 1024;

}  // namespace

bool Shift::Read(const std::string& path, ParserMaker make, std::string* error) {
  std::error_code unknown;
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  const std::uintmax_t size = std::filesystem::is_regular_file(file, unknown)
                                  ? std::filesystem::file_size(file, unknown)
                                  : 0;
  if (unknown || size == 0) {
    const auto parser = make();
    return ReadPart(path, *parser, {}, error);
  }
  // Room for as many records as the file could hold (a station's record with an empty log
  // takes some 300 bytes), so that the list is never copied while it grows: reserved memory
  // that no record uses is never touched, and costs nothing.
  const auto most = static_cast<std::size_t>(std::min<std::uintmax_t>(size / 300, 50'000'000));
  // A part of its own, so that the records of the files before are not copied as it grows.
  if (!parts_.empty() && !parts_.back().empty()) parts_.emplace_back();
  RecordList::Part& records = Last();
  records.reserve(records.size() + most);
  texts_.reserve(texts_.size() + most * 40);
  if (size < kTwoThreadsFrom) {
    const auto parser = make();
    return ReadPart(path, *parser, {}, error);
  }
  // A year of records: the second half on a thread of its own, then after the first.
  Shift later(selection_);
  RecordList::Part& laterRecords = later.Last();
  laterRecords.reserve(most / 2 + 1);
  later.texts_.reserve(most * 20);
  std::string laterError;
  bool laterRead = false;
  std::thread second([&] {
    const auto parser = make();
    laterRead = later.ReadPart(path, *parser, {size / 2}, &laterError);
  });
  const auto parser = make();
  const bool read = ReadPart(path, *parser, {0, size / 2}, error);
  second.join();
  if (read && !laterRead) *error = laterError;
  Append(std::move(later));
  return read && laterRead;
}

bool Shift::ReadPart(const std::string& path, RecordLineParser& parser, ByteRange range,
                     std::string* error) {
  ReadCounts counts;
  const bool read = ReadAuditFile(
      path, parser, [this](const RecordFields& f) { Take(f); }, &counts, error, range);
  skipped_ += counts.skipped;
  return read;
}

void Shift::Append(Shift&& later) {
  skipped_ += later.skipped_;
  const auto shift = static_cast<std::uint32_t>(texts_.size());
  texts_ += later.texts_;
  std::vector<std::uint32_t> ids;
  ids.reserve(later.names_.size());
  for (const std::string& name : later.names_) ids.push_back(Intern(name));
  // The later part's records stay where they are, their names and texts made this shift's.
  for (RecordList::Part& part : later.parts_) {
    for (ShiftRecord& r : part) {
      r.time.at += shift;
      r.serial.at += shift;
      r.host = ids[r.host];
      r.job = ids[r.job];
      r.port = ids[r.port];
    }
    parts_.push_back(std::move(part));
  }
}

void Shift::Take(const RecordFields& f) {
  const std::optional<Instant> instant = ParseRecordTime(f.time, &day_);
  if (!instant) {
    ++skipped_;
    return;
  }
  if (selection_.job && !SameJobPath(f.job, *selection_.job)) return;
  if (selection_.host && f.host != *selection_.host) return;
  if (selection_.since && *instant < *selection_.since) return;
  if (selection_.until && *instant >= *selection_.until) return;
  ShiftRecord r;
  r.instant = *instant;
  // A time in the form the stations write is made again from its instant when asked: a year's
  // times need not be kept.
  if (!IsUtcSecond(f.time)) r.time = Keep(f.time);
  r.host = Intern(f.host, &hosts_);
  r.job = Intern(f.job, &jobs_);
  r.port = Intern(f.port, &ports_);
  if (f.serial && !f.serial->empty()) {
    r.serial = Keep(*f.serial);
    r.numbered = true;
  }
  r.unit = f.unit;
  r.slot = f.slot;
  r.exit = f.exit;
  r.seconds = f.seconds;
  Last().push_back(r);
}

void Shift::Sort() {
  // One station's file is in time order already; several files, or stations sharing one file,
  // are not. Stable: records of the same moment keep their file and line order.
  const auto earlier = [](const ShiftRecord& a, const ShiftRecord& b) {
    return a.instant < b.instant;
  };
  const RecordList records = Records();
  if (std::is_sorted(records.begin(), records.end(), earlier)) return;
  RecordList::Part all(records.begin(), records.end());
  std::stable_sort(all.begin(), all.end(), earlier);
  parts_.clear();
  parts_.push_back(std::move(all));
}

std::vector<std::uint32_t> Shift::Jobs() const {
  std::vector<std::uint32_t> jobs;
  for (const ShiftRecord& r : Records()) {
    if (std::find(jobs.begin(), jobs.end(), r.job) == jobs.end()) jobs.push_back(r.job);
  }
  return jobs;
}

std::size_t RecordList::size() const {
  std::size_t size = 0;
  for (const RecordList::Part& part : parts_) size += part.size();
  return size;
}

const ShiftRecord& RecordList::operator[](std::size_t i) const {
  for (const RecordList::Part& part : parts_) {
    if (i < part.size()) return part[i];
    i -= part.size();
  }
  return parts_.back().at(i);  // past the end: throws
}

const ShiftRecord& RecordList::back() const {
  for (auto part = parts_.rbegin(); part != parts_.rend(); ++part) {
    if (!part->empty()) return part->back();
  }
  return parts_.at(0).at(0);  // no records: throws
}

TextRef Shift::Keep(std::string_view text) {
  const TextRef kept{static_cast<std::uint32_t>(texts_.size()),
                     static_cast<std::uint32_t>(text.size())};
  texts_ += text;
  return kept;
}

std::uint32_t Shift::Intern(std::string_view name, RecentNames* recent) {
  auto& [last, lastId] = recent->names[RecentNames::Place(name)];
  if (last.data() != nullptr && last == name) return lastId;
  const std::uint32_t id = Intern(name);
  // A view of the map's own key: its node never moves, not even when the shift is moved.
  last = ids_.find(name)->first;
  lastId = id;
  return id;
}

std::uint32_t Shift::Intern(std::string_view name) {
  if (const auto it = ids_.find(name); it != ids_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(names_.size());
  names_.emplace_back(name);
  ids_.emplace(names_.back(), id);
  return id;
}

}  // namespace quorvex::report
