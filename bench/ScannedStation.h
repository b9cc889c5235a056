#pragma once

// A station whose job asks for a number per unit, as a line with a barcode scanner runs it,
// read by a slow reader: every number is typed as the station asks for it, and the reader of
// its --json events stops reading for 8 s out of every 18, through a pipe of 4 KB. No unit
// may lose its verdict for it, nor take longer than a unit of the station without numbers.
#include <chrono>
#include <filesystem>

namespace quorvex::bench {

struct ScannedFigures {
  int units = 0;           // units asked for
  int passed = 0;          // units recorded with exit 0 and the number typed for them
  double unitSeconds = 0;  // a unit's sector, median
  int pauses = 0;          // times the reader stopped reading
};

// Four slots of paced simulated units, each staying `present` and away 2 s; two units a slot.
ScannedFigures MeasureScannedStation(const std::filesystem::path& cli,
                                     const std::filesystem::path& simulator,
                                     const std::filesystem::path& folder,
                                     const std::filesystem::path& firmware, int sector,
                                     std::chrono::milliseconds present);

}  // namespace quorvex::bench
