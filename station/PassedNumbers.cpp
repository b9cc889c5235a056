#include "PassedNumbers.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace quorvex::station {
namespace {

// A record's line is at most this long; a longer one is no record (and is skipped whole).
constexpr std::size_t kLongestLine = 4 * 1024 * 1024;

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
    : path_(std::move(auditPath)), firmware_(std::move(firmware)) {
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
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  in.seekg(static_cast<std::streamoff>(offset_));
  std::string line;
  // Whole lines only: a line being written now is read next time, from its start.
  while (std::getline(in, line)) {
    if (in.eof()) break;  // no newline after it yet
    offset_ += line.size() + 1;
    if (line.size() <= kLongestLine) Take(line);
  }
}

void PassedNumbers::Take(const std::string& line) {
  const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
  if (!record.is_object() || record.value("command", "") != "station") return;
  if (record.value("simulated", false)) return;
  const auto exit = record.find("exit");
  const auto serial = record.find("serial");
  const auto sectors = record.find("sectors");
  if (exit == record.end() || *exit != 0 || serial == record.end() || !serial->is_string() ||
      sectors == record.end() || !sectors->is_array()) {
    return;
  }
  std::string firmware;
  for (const auto& s : *sectors) {
    if (!s.is_object() || !s.contains("sector") || !s["sector"].is_number_integer() ||
        !s.contains("sha256") || !s["sha256"].is_string()) {
      return;
    }
    firmware += SectorKey(s["sector"].get<int>(), s["sha256"].get<std::string>());
  }
  if (firmware == firmware_) numbers_.insert(serial->get<std::string>());
}

}  // namespace quorvex::station
