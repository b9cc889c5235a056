/*
 * Turns the command line into Options: it exits with the usage text on --help or on anything it
 * does not accept, checks the numbers' ranges, and then finds this program's own folder, which
 * also serves as the programs' folder when --bin is not given. Flags may come in any order, and a
 * repeated flag keeps its last value.
 */
#include "Options.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <system_error>

namespace quorvex::bench {
namespace {

namespace fs = std::filesystem;

// Printed on stdout both for --help and before an exit on a bad command line.
void Usage() {
  std::printf(
      "usage: quorvex-bench [--runs N] [--busy N] [--sector N] [--bin DIR] [--report-only]\n"
      "                     [--station-only] [--list-only]\n"
      "  --runs N    rounds of each measurement, median taken (default 3; a paced programming\n"
      "              run takes about 12.5 s, a round of all paced measurements about two\n"
      "              minutes and a half: a station's round alone takes 45 s)\n"
      "  --busy N    busy loops at normal priority kept running beside a second side-by-side\n"
      "              measurement, and a second station's (default 2; 0 leaves them out)\n"
      "  --sector N  sector the sample firmware is programmed into (default 5)\n"
      "  --bin DIR   folder of quorvex-cli, quorvex-sim and quorvex (default: this program's)\n"
      "  --report-only  only quorvex-cli report over a year of records against cat (a minute)\n"
      "  --station-only only the station's figures (about 2 minutes a round, 3 more once)\n"
      "  --list-only    only paced listings beside the minimal host, quiet and busy (about\n"
      "                 5 s a round)\n");
}

}  // namespace

Options ParseOptions(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // A flag that takes a value but comes last fails this test and falls to the final branch, so a
    // lone trailing "--runs" exits with 2.
    const bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      Usage();
      std::exit(0);
    } else if (arg == "--runs" && hasValue) {
      // atoi gives 0 for text that is not a number, so "--runs x" becomes 0 and is refused below,
      // while "--busy x" becomes 0 and leaves the busy loops out.
      options.runs = std::atoi(argv[++i]);
    } else if (arg == "--busy" && hasValue) {
      options.busy = std::atoi(argv[++i]);
    } else if (arg == "--sector" && hasValue) {
      options.sector = std::atoi(argv[++i]);
    } else if (arg == "--report-only") {
      options.reportOnly = true;
    } else if (arg == "--station-only") {
      options.stationOnly = true;
    } else if (arg == "--list-only") {
      options.listOnly = true;
    } else if (arg == "--bin" && hasValue) {
      options.binDir = argv[++i];
    } else {
      Usage();
      std::exit(2);
    }
  }
  // Sectors are accepted from 1 to 64 inclusive; runs must be at least 1.
  if (options.runs < 1 || options.busy < 0 || options.sector < 1 || options.sector > 64) {
    Usage();
    std::exit(2);
  }
  // Where this program lies: /proc on Linux, else the path it was started by.
  std::error_code error;
  // The error_code overload reports failure instead of throwing, which lets the fallback below run
  // wherever /proc/self/exe cannot be read.
  fs::path self = fs::read_symlink("/proc/self/exe", error);
  // argv[0] is made absolute against the current working directory.
  if (error) self = fs::absolute(argv[0]);
  options.ownDir = self.parent_path();
  // Filled only after ownDir is known, so an empty --bin defaults to this program's folder.
  if (options.binDir.empty()) options.binDir = options.ownDir;
  return options;
}

}  // namespace quorvex::bench
