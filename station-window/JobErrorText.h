#pragma once

#include <QString>
#include <string>

namespace quorvex {

// Why a job file could not be read, for the operator: the job reader's one-line English
// ("job.toml:7: sector 2 (number 7): the file ... cannot be opened", kept as it is for the
// command line and its scripts) said in Russian, with the file and the line apart. A message
// this window does not know yet keeps its English words after the line.
QString RussianJobError(const std::string& jobPath, const std::string& error);

// Why a job's slots cannot make a station (the station's SlotSpecProblem), in Russian; a
// reason this window does not know yet is kept in its English words.
QString RussianSlotsProblem(const std::string& problem);

}  // namespace quorvex
