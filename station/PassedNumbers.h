#pragma once

#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Job.h"

namespace quorvex::station {

// The firmware of a job as the records name it: each sector with the SHA-256 of what it
// wrote, in order. Two records are of the same firmware when these are equal.
std::string FirmwareKey(const std::vector<JobSector>& sectors);

// The numbers that already passed with one firmware: what the audit file holds (whoever on
// this PC wrote it) and what this run recorded. The file is read whole at the start and then
// from where it was last read, a whole line at a time, whenever a number is checked: units
// that another program recorded meanwhile count too. Simulated units never count. Safe from
// every slot's thread.
class PassedNumbers {
 public:
  PassedNumbers(std::string auditPath, std::string firmware);
  [[nodiscard]] bool Contains(const std::string& number);
  void Add(const std::string& number);

 private:
  void CatchUp();
  void Take(const std::string& line);

  std::mutex mutex_;
  std::string path_;
  std::string firmware_;
  std::uint64_t offset_ = 0;  // read up to here: the end of a whole line
  std::set<std::string> numbers_;
};

}  // namespace quorvex::station
