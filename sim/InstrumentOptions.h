#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::sim {

// Units put on a slot and taken off it, over and over: a unit answers for `present` with a fresh
// blank flash, then nothing answers for `absent`, then the next unit is present. The slot starts
// with unit 1 present. The pseudo-terminal stays open throughout (the adapter stays plugged in).
struct ComeAndGo {
  std::chrono::milliseconds present{0};
  std::chrono::milliseconds absent{0};
};

inline constexpr std::chrono::milliseconds kShortestUnitPeriod{1};
inline constexpr std::chrono::milliseconds kLongestUnitPeriod{3'600'000};  // one hour

// "PRESENT_MS,ABSENT_MS", each kShortestUnitPeriod..kLongestUnitPeriod in whole milliseconds.
// False with *error set when it is not that.
bool ParseComeAndGo(std::string_view text, ComeAndGo* periods, std::string* error);

struct Options {
  bool pace = false;                // hold every byte to 62,500-baud line time (160 us)
  std::vector<std::string> faults;  // "silent", "version=45B4", "short=33", ... (see --help)
  std::string statePath;            // keep flash and blocks in this file across runs; empty: memory
  std::string linkPath;             // make this path a symbolic link to the pseudo-terminal
  std::optional<ComeAndGo> comeAndGo;  // units come and go; none: one instrument, always there
};

// Why these options cannot go together or are out of range (units coming and going with a state
// file, a period out of bounds), or "" when they can.
std::string OptionsConflict(const Options& options);

}  // namespace quorvex::sim
