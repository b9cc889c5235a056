#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Job.h"
#include "RecordLine.h"

namespace quorvex::station {

// The firmware of a job as the records name it: each sector with the SHA-256 of what it
// wrote, in order. Two records are of the same firmware when these are equal.
std::string FirmwareKey(const std::vector<JobSector>& sectors);

// The numbers that already passed with one firmware: what the audit file holds (whoever on
// this PC wrote it) and what this run recorded. The file is read with the report's reader,
// whole at the start and then from where it was last read, whole lines only, whenever a
// number is checked: units that another program recorded meanwhile count too. Simulated
// units never count, nor a line the report would skip. Safe from every slot's thread.
class PassedNumbers {
 public:
  PassedNumbers(std::string auditPath, std::string firmware);
  [[nodiscard]] bool Contains(const std::string& number);
  void Add(const std::string& number);

 private:
  void CatchUp();
  void Take(const report::RecordFields& record);

  std::mutex mutex_;
  std::string path_;
  std::string firmware_;
  std::unique_ptr<report::RecordLineParser> parser_;
  std::uint64_t offset_ = 0;  // read up to here: the end of a whole line
  std::set<std::string> numbers_;
};

}  // namespace quorvex::station
