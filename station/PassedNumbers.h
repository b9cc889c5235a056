#pragma once

#include <cstdint>
#include <filesystem>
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
// number is checked: units that another program recorded meanwhile count too. A file that
// was rotated or cut back since is read again from its start, however far it has grown.
// Simulated units never count, nor a line the report would skip. Safe from every slot's thread.
class PassedNumbers {
 public:
  PassedNumbers(std::string auditPath, std::string firmware);
  [[nodiscard]] bool Contains(const std::string& number);
  void Add(const std::string& number);

 private:
  void CatchUp();
  // Whether the file still holds, just before offset_, the bytes read there last time: a file
  // rotated away or cut back, then grown past offset_ again, does not.
  [[nodiscard]] bool StillTheFileRead(const std::filesystem::path& path) const;
  void Take(const report::RecordFields& record);

  std::mutex mutex_;
  std::string path_;
  std::string firmware_;
  std::unique_ptr<report::RecordLineParser> parser_;
  std::uint64_t offset_ = 0;  // read up to here: the end of a whole line
  std::string lastBytes_;     // the file's bytes just before offset_, as read
  std::set<std::string> numbers_;
};

}  // namespace quorvex::station
