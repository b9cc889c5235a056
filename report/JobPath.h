#pragma once

#include <string>
#include <string_view>

namespace quorvex::report {

// A job file's path as the records are matched by it: `.`, `..` and doubled separators taken
// out without asking the disk, so that `--job ../jobs/line.toml` finds the records of a
// station given `/srv/jobs/line.toml`, or `./line.toml`.
std::string NormalJobPath(std::string_view path);

// Whether a record's job is `wanted` (a NormalJobPath). Most records are written as the
// normal form already and are matched as they stand.
bool SameJobPath(std::string_view recorded, const std::string& wanted);

}  // namespace quorvex::report
