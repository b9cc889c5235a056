/*
 * Runs a station job that needs a typed serial for every unit against four paced simulated
 * instruments that come and go. It feeds the station serials through one FIFO and reads its --json
 * events through another, kept to a 4 KB pipe, and pauses reading on a fixed cycle. Each time a
 * slot asks for the next serial, a fresh number is written. A unit counts as passed only if it
 * ends with exit 0, carries a number that was typed, and has exactly one sector. Afterwards it
 * waits for the station to exit and stops the instruments.
 */
#include "ScannedStation.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchCommon.h"
#include "ChildProcess.h"
#include "PacedInstruments.h"
#include "StationRuns.h"

namespace quorvex::bench {
namespace {

namespace fs = std::filesystem;
using process::Clock;

constexpr int kSlots = 4;
constexpr int kUnitsPerSlot = 2;
constexpr auto kReading = std::chrono::seconds(10);
constexpr auto kPaused = std::chrono::seconds(8);
constexpr int kPipeBytes = 4096;
// Upper bound on the whole event loop, so a stalled station cannot hold the bench for ever.
constexpr auto kLimit = std::chrono::seconds(240);

// A descriptor closed when it goes.
struct Fd {
  int fd = -1;
  explicit Fd(int value) : fd(value) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
};

fs::path MakeFifo(const fs::path& path) {
  // Clears a FIFO or file left by an earlier run, because mkfifo fails on an existing path.
  fs::remove(path);
  if (::mkfifo(path.c_str(), 0600) != 0) Fail("cannot make the FIFO " + path.string());
  return path;
}

}  // namespace

ScannedFigures MeasureScannedStation(const fs::path& cli, const fs::path& simulator,
                                     const fs::path& folder, const fs::path& firmware, int sector,
                                     std::chrono::milliseconds present) {
  const fs::path job = WriteStationJob(folder, firmware, sector, "scanned.toml",
                                       "serial = \"scan\"\nserial-once = false\n");
  PacedInstruments units(simulator);
  std::vector<std::string> lines;
  // The simulator's argument pairs time present with 2000 ms away; present = 3000 ms gives
  // "3000,2000".
  const std::string comeAndGo = std::to_string(present.count()) + ",2000";
  for (int slot = 1; slot <= kSlots; ++slot) {
    lines.push_back(
        units.Start(folder / ("scanned" + std::to_string(slot)), {"--come-and-go", comeAndGo}));
  }
  ScannedFigures figures;
  // Four slots with two units each asks the station for eight units.
  figures.units = kSlots * kUnitsPerSlot;

  // The station reads its numbers from one FIFO and writes its events into another, which
  // this reader holds to 4 KB: the shell opens both before it becomes the station.
  const fs::path numbersPath = MakeFifo(folder / "numbers.fifo");
  const fs::path eventsPath = MakeFifo(folder / "events.fifo");
  // Holding the FIFO open for writing as well keeps a writer present, so the station's reads wait
  // for the next number instead of seeing end of file.
  const Fd numbers(::open(numbersPath.c_str(), O_RDWR | O_CLOEXEC));  // opens at once
  // A nonblocking read-only open of a FIFO returns at once even before the station opens its end.
  const Fd events(::open(eventsPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (numbers.fd < 0 || events.fd < 0) Fail("cannot open the station's FIFOs");
  (void)::fcntl(events.fd, F_SETPIPE_SZ, kPipeBytes);
  // "sh" becomes $0, so "$@" is the CLI command line that follows; the shell redirects to both
  // FIFOs and then execs the CLI in its own place.
  std::vector<std::string> argv{"/bin/sh", "-c",         "exec \"$@\" <\"$NUMBERS\" >\"$EVENTS\"",
                                "sh",      cli.string(), "--json"};
  for (const std::string& line : lines) argv.insert(argv.end(), {"-p", line});
  argv.insert(argv.end(), {"station", job.string(), "--units", std::to_string(figures.units)});
  process::ChildProcess station;
  std::string error;
  if (!station.Start(
          {argv, {"NUMBERS=" + numbersPath.string(), "EVENTS=" + eventsPath.string()}, {}, {}, {}},
          &error)) {
    Fail(error);
  }

  std::set<std::string> typed;  // the numbers typed so far
  std::vector<double> seconds;
  int next = 1;
  std::string pending;
  bool ended = false;
  const auto deadline = Clock::now() + kLimit;
  auto readingSince = Clock::now();
  while (!ended && Clock::now() < deadline) {
    // Ten seconds of reading and then an eight-second sleep make an 18 s cycle, during which the
    // station's writes back up in the small pipe.
    if (Clock::now() - readingSince >= kReading) {
      std::this_thread::sleep_for(kPaused);  // the reader looks away; the pipe fills
      ++figures.pauses;
      readingSince = Clock::now();
    }
    pollfd wait{events.fd, POLLIN, 0};
    // The 100 ms timeout brings the loop back to check the deadline and the pause even when no
    // events arrive.
    if (::poll(&wait, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(events.fd, buffer, sizeof buffer);
    if (got == 0) {
      ended = true;  // the station has ended and closed its end
      break;
    }
    // A failed read, such as EAGAIN from the nonblocking descriptor, is retried on the next turn.
    if (got < 0) continue;
    pending.append(buffer, static_cast<std::size_t>(got));
    // Only complete lines are parsed; any partial tail stays in pending until its newline arrives.
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
      // Parsing without exceptions yields a discarded value for a bad line, which the is_object
      // test then skips.
      const auto event = nlohmann::json::parse(pending.substr(0, end), nullptr, false);
      pending.erase(0, end + 1);
      if (!event.is_object()) continue;
      const std::string kind = event.value("event", "");
      if (kind == "slot" && event.value("state", "") == "serial" && event.value("next", false)) {
        // The scanner types the label of the unit the station points at, then Enter.
        const std::string number = "SN-" + std::to_string(next++);
        const std::string line = number + "\n";
        if (::write(numbers.fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
          Fail("cannot type a number into the station");
        }
        typed.insert(number);
      } else if (kind == "unit") {
        const auto& sectors = event["sectors"];
        const std::string serial =
            event["serial"].is_string() ? event["serial"].get<std::string>() : std::string();
        // All four conditions must hold: exit 0, a serial that was typed, and exactly one sector.
        if (event.value("exit", -1) == 0 && typed.contains(serial) && sectors.is_array() &&
            sectors.size() == 1) {
          ++figures.passed;
          seconds.push_back(sectors[0].value("seconds", 0.0));
        }
      }
    }
  }
  // After the loop the station gets ten more seconds to exit before it is killed.
  const std::optional<process::ChildCost> cost =
      station.WaitUntil(Clock::now() + std::chrono::seconds(10));
  if (!cost) {
    station.Stop(SIGKILL);
    Fail("quorvex-cli station with numbers did not end in time");
  }
  units.StopAll();
  // Stays 0 when no unit passed.
  if (!seconds.empty()) figures.unitSeconds = Median(seconds);
  return figures;
}

}  // namespace quorvex::bench
