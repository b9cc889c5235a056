#include "PassedNumbers.h"

#include <filesystem>
#include <limits>
#include <system_error>

#include "AuditReader.h"

namespace quorvex::station {
namespace {

// The key of one sector within a firmware's: its number and what it wrote.
std::string SectorKey(int number, const std::string& sha256) {
  return std::to_string(number) + ":" + sha256 + ";";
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
  if (size < offset_) offset_ = 0;  // cut back or rotated: a new file, read from its start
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
