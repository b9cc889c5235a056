#include "PassedNumbers.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "AuditReader.h"

namespace quorvex::station {
namespace {

// The key of one sector within a firmware's: its number and what it wrote.
std::string SectorKey(int number, const std::string& sha256) {
  return std::to_string(number) + ":" + sha256 + ";";
}

// How many bytes before the read offset are kept to recognise the file: the end of the last
// record, whose time, number and hashes no other file repeats at the same place.
constexpr std::uint64_t kRecognisedBytes = 64;

// `count` bytes of the file at `offset`; fewer where the file ends, none where it cannot be read.
std::string BytesAt(const std::filesystem::path& path, std::uint64_t offset, std::uint64_t count) {
  std::ifstream file(path, std::ios::binary);
  std::string bytes(count, '\0');
  if (!file.seekg(static_cast<std::streamoff>(offset))) return {};
  file.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

}  // namespace

std::string FirmwareKey(const std::vector<JobSector>& sectors) {
  std::string key;
  for (const JobSector& s : sectors) key += SectorKey(s.number, s.sha256);
  return key;
}

PassedNumbers::PassedNumbers(std::string auditPath, std::string firmware)
    : path_(std::move(auditPath)),
      firmware_(std::move(firmware)),
      parser_(report::MakeFastLineParser()) {
  parser_->ReadSectors(true);
  const std::lock_guard lock(mutex_);
  CatchUp();
}

bool PassedNumbers::Contains(const std::string& number) {
  const std::lock_guard lock(mutex_);
  CatchUp();
  return numbers_.contains(number);
}

void PassedNumbers::Add(const std::string& number) {
  const std::lock_guard lock(mutex_);
  numbers_.insert(number);
}

void PassedNumbers::CatchUp() {
  // The path is UTF-8 on every system (a Windows path named in Cyrillic too).
  const std::filesystem::path path(std::u8string(path_.begin(), path_.end()));
  std::error_code error;
  const std::uint64_t size = std::filesystem::file_size(path, error);
  if (error) return;
  // Rotated (renamed away, a new file begun) or cut back: a new file, read from its start, even
  // when it has grown past where the old one was read. What was read before still counts.
  if (size < offset_ || !StillTheFileRead(path)) {
    offset_ = 0;
    lastBytes_.clear();
  }
  if (size == offset_) return;
  // Whole lines only: a line being written now is read next time, from its start.
  report::ReadCounts counts;
  std::string unread;
  const report::ByteRange range{offset_, std::numeric_limits<std::uintmax_t>::max(), false};
  if (!report::ReadAuditFile(
          path_, *parser_, [this](const report::RecordFields& f) { Take(f); }, &counts, &unread,
          range)) {
    return;
  }
  offset_ = counts.wholeLinesEnd;
  const std::uint64_t kept = std::min(offset_, kRecognisedBytes);
  lastBytes_ = BytesAt(path, offset_ - kept, kept);
}

bool PassedNumbers::StillTheFileRead(const std::filesystem::path& path) const {
  if (offset_ == 0) return true;
  return BytesAt(path, offset_ - lastBytes_.size(), lastBytes_.size()) == lastBytes_;
}

void PassedNumbers::Take(const report::RecordFields& record) {
  // The report's reader hands over real units' station records only: no simulated ones.
  if (record.exit != 0 || !record.serial || !record.sectors) return;
  std::string firmware;
  for (const report::WrittenSector& s : *record.sectors) {
    firmware += SectorKey(static_cast<int>(s.sector), std::string(s.sha256));
  }
  if (firmware == firmware_) numbers_.emplace(*record.serial);
}

}  // namespace quorvex::station
