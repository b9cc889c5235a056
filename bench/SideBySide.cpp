/*
 * Times the CLI and an in-process minimal host on one paced line in alternating turns, round by
 * round. SideBySide keeps one RunCost list per host, and AddRound appends to every list in each
 * round, so entry i of each list comes from the same round; the ratios are then medians of
 * per-round quotients. For listings, the minimal host's own program runs as a third party so the
 * cost of starting a process can be separated out. PacedPair joins the programming and listing
 * figures, and PrintSideBySide prints them with their verdicts.
 */
#include "SideBySide.h"

#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "BaselineHost.h"
#include "BenchCommon.h"
#include "ChildProcess.h"
#include "SectorInf.h"

namespace quorvex::bench {
namespace {

using process::Clock;

// One run of a program (quorvex-cli or the minimal host's), which must end with exit code 0.
RunCost ProgramRun(const std::vector<std::string>& argv) {
  std::string error;
  const process::ChildCost cost = process::RunToEnd(argv, &error);
  // An error from starting or reaping the child fails the run even when an exit code is present.
  if (!error.empty()) Fail(error);
  if (cost.exitCode != 0) Fail(argv[0] + " " + HowItEnded(cost));
  return {cost.wallSeconds, cost.cpuSeconds, cost.voluntarySwitches, cost.involuntarySwitches,
          cost.peakKilobytes};
}

// This thread's own account so far: the minimal host runs in it.
RunCost ThreadUsage() {
  // With RUSAGE_THREAD only this thread's CPU time and switches are counted; otherwise the whole
  // process is measured.
  rusage usage{};
#ifdef RUSAGE_THREAD
  ::getrusage(RUSAGE_THREAD, &usage);
#else
  ::getrusage(RUSAGE_SELF, &usage);
#endif
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  // Wall time and peak memory are left at 0; callers take differences of the CPU and switch counts
  // only.
  return {0, seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw, usage.ru_nivcsw};
}

// The minimal host's runs, timed from opening the line to the last reply.
template <typename Body>
RunCost BaselineRun(const std::string& line, Body body) {
  // Usage is sampled before and after, and the difference is what this run cost the thread.
  const RunCost before = ThreadUsage();
  const auto start = Clock::now();
  {
    BaselineHost host;
    std::string error;
    if (!host.Open(line, &error) || !body(host, &error)) Fail(error);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const RunCost after = ThreadUsage();
  return {wall, after.cpu - before.cpu, after.waits - before.waits,
          after.preempted - before.preempted};
}

RunCost BaselineProgram(const std::string& line, const FileBytes& image, int sector) {
  // Copies the first kFirmwareSize bytes, so the image must hold at least that many.
  std::array<std::uint8_t, kFirmwareSize> firmware{};
  std::copy_n(image.begin(), kFirmwareSize, firmware.begin());
  const SectorInf block = DeriveSectorInf(image);
  return BaselineRun(line, [&](BaselineHost& host, std::string* error) {
    return host.Program(firmware, block, sector, error);
  });
}

RunCost BaselineList(const std::string& line) {
  return BaselineRun(line, [](BaselineHost& host, std::string* error) { return host.List(error); });
}

// The median of the rounds' ratios of `runs` to `against`; 0 when there are none.
double RatioOfRounds(const std::vector<RunCost>& runs, const std::vector<RunCost>& against) {
  // Returns 0 when the reference list is empty. Otherwise both lists are expected to have one
  // entry per round, as AddRound fills them.
  if (against.empty()) return 0;
  std::vector<double> ratios;
  ratios.reserve(runs.size());
  // A CLI run of 1.02 s against 1.00 s from the host in the same round gives 1.02.
  for (std::size_t i = 0; i < runs.size(); ++i) ratios.push_back(runs[i].wall / against[i].wall);
  return Median(ratios);
}

template <typename Field>
double MedianOf(const std::vector<RunCost>& runs, Field field) {
  std::vector<double> values;
  values.reserve(runs.size());
  for (const RunCost& r : runs) values.push_back(static_cast<double>(field(r)));
  return Median(values);
}

}  // namespace

double MedianWall(const std::vector<RunCost>& runs) {
  return MedianOf(runs, [](const RunCost& r) { return r.wall; });
}

void SideBySide::AddRound(bool cliFirst, const std::function<RunCost()>& runCli,
                          const std::function<RunCost()>& runBaseline,
                          const std::function<RunCost()>& runProcess) {
  // Each turn pairs the list that receives the result with the function that produces it.
  std::vector<std::pair<std::vector<RunCost>*, const std::function<RunCost()>*>> turns{
      {&cli, &runCli}, {&baseline, &runBaseline}};
  if (runProcess) turns.emplace_back(&baselineProcess, &runProcess);
  // Reversed, the order of three runs becomes process host, in-bench host, CLI.
  if (!cliFirst) std::reverse(turns.begin(), turns.end());
  for (const auto& [into, run] : turns) into->push_back((*run)());
}

double SideBySide::MedianRatio() const { return RatioOfRounds(cli, baseline); }

double SideBySide::MedianRatioToProcess() const { return RatioOfRounds(cli, baselineProcess); }

double SideBySide::MedianProcessCost() const {
  // Checked here because RatioOfRounds only checks its second list, and for this ratio that list
  // is the non-empty baseline.
  if (baselineProcess.empty()) return 0;
  return RatioOfRounds(baselineProcess, baseline);
}

// The median CPU time divided by the median wall time over the pooled runs; 0.05 s against 0.5 s
// gives 0.1.
double PacedPair::CliCpuShare() const {
  std::vector<RunCost> runs = programs.cli;
  runs.insert(runs.end(), lists.cli.begin(), lists.cli.end());
  return MedianOf(runs, [](const RunCost& r) { return r.cpu; }) / MedianWall(runs);
}

long PacedPair::CliPeakKilobytes() const {
  long peak = 0;
  // Only CLI runs carry a peak; the minimal host's RunCost leaves it at 0.
  for (const SideBySide* runs : {&programs, &lists}) {
    for (const RunCost& r : runs->cli) peak = std::max(peak, r.peakKilobytes);
  }
  return peak;
}

PacedPair MeasureSideBySide(const std::filesystem::path& cli,
                            const std::filesystem::path& minimalHost, const std::string& line,
                            const std::filesystem::path& firmware, const FileBytes& image,
                            const Options& options) {
  PacedPair pair;
  for (int round = 0; round < options.runs; ++round) {
    // Even rounds put the CLI first and odd rounds the host.
    const bool cliFirst = round % 2 == 0;  // neither always runs on a line just used
    // With --list-only, programs stays empty, so its medians are taken over no runs.
    if (!options.listOnly) {
      pair.programs.AddRound(
          cliFirst, [&] { return ProgramRun(ProgramCommand(cli, line, firmware, options.sector)); },
          [&] { return BaselineProgram(line, image, options.sector); });
    }
    pair.lists.AddRound(
        cliFirst, [&] { return ProgramRun(ListCommand(cli, line)); },
        [&] { return BaselineList(line); },
        [&] {
          // The minimal host's own program, run on the same line with the "list" argument.
          return ProgramRun({minimalHost.string(), line, "list"});
        });
  }
  return pair;
}

void PrintSideBySide(const char* what, const SideBySide& runs, double limit, double target) {
  const double ratio = runs.MedianRatio();
  // CPU seconds are scaled to milliseconds for printing.
  const auto cpu = [](const RunCost& r) { return r.cpu * 1e3; };
  const auto waits = [](const RunCost& r) { return r.waits; };
  const auto preempted = [](const RunCost& r) { return r.preempted; };
  std::printf(
      "         %-8s quorvex-cli median %.3f s, minimal host %.3f s, limit %.3f s\n"
      "                  against the line: quorvex-cli %.3f, minimal host %.3f\n"
      "                  against the minimal host, round by round: %.4f (target <= %.2f: %s)\n"
      "                  a run: CPU %.1f ms against %.1f ms, waits %.0f against %.0f,"
      " put aside %.0f against %.0f\n",
      what, MedianWall(runs.cli), MedianWall(runs.baseline), limit, MedianWall(runs.cli) / limit,
      MedianWall(runs.baseline) / limit, ratio, target, Verdict(ratio <= target),
      MedianOf(runs.cli, cpu), MedianOf(runs.baseline, cpu), MedianOf(runs.cli, waits),
      MedianOf(runs.baseline, waits), MedianOf(runs.cli, preempted),
      MedianOf(runs.baseline, preempted));
  if (runs.baselineProcess.empty()) return;
  // What being a process costs the minimal host: started, run and reaped, against the same
  // exchange inside the bench, round by round.
  std::vector<double> startCost;
  startCost.reserve(runs.baselineProcess.size());
  for (std::size_t i = 0; i < runs.baselineProcess.size(); ++i) {
    // Per round, the process run's wall time minus the in-bench run's wall time; 0.130 s minus
    // 0.118 s gives 12 ms.
    startCost.push_back(runs.baselineProcess[i].wall - runs.baseline[i].wall);
  }
  const double toProcess = runs.MedianRatioToProcess();
  std::printf(
      "                  the minimal host as a process of its own: median %.3f s, CPU %.1f ms,\n"
      "                  %.1f ms a run more than inside the bench (its start and end),\n"
      "                  against itself inside the bench, round by round: %.4f;\n"
      "                  quorvex-cli against it, round by round: %.4f (target <= %.2f: %s)\n",
      MedianWall(runs.baselineProcess), MedianOf(runs.baselineProcess, cpu),
      Median(startCost) * 1e3, runs.MedianProcessCost(), toProcess, target,
      Verdict(toProcess <= target));
}

}  // namespace quorvex::bench
