/*
 * Times the CLI's report command over a generated year of station records. It writes a JSON-lines
 * file, warms the page cache with one cat, then runs cat and the report in alternating order for
 * options.runs rounds. It keeps the medians of wall time and of the per-round ratio, plus the
 * report's peak memory. It then times the same file through the report's in-process reader, once
 * with each line parser, and finally deletes the file.
 */
#include "ReportRuns.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "BenchCommon.h"
#include "ChildProcess.h"
#include "RecordLine.h"
#include "Shift.h"

namespace quorvex::bench {
namespace {

namespace fs = std::filesystem;

// The count reported as records; the extra list-command lines written beside them are not counted.
constexpr std::size_t kYearRecords = 300'000;

// One station record as a station writes it: two sectors, and the log lines of both runs.
std::string StationRecord(std::size_t i) {
  // The slot cycles from 1 to 8 and the port is named from slot - 1, so i = 9 gives slot 2 on
  // ttyUSB1.
  const std::size_t slot = i % 8 + 1;
  // Multiples of 37 give exit 1 and other multiples of 211 give 3, so i = 0 gives 1, i = 211
  // (remainder 26 by 37) gives 3, and the rest give 0.
  const int exit = i % 37 == 0 ? 1 : i % 211 == 0 ? 3 : 0;
  // A unit every 105 s on the line, from the new year on.
  using namespace std::chrono;
  // Units are 105 s apart; i = 1000 lies 105,000 s in, which is one day plus 18,600 s, so its
  // clock reads 05:10:00.
  const sys_seconds at = sys_days{January / 1 / 2026} + seconds{static_cast<long>(i) * 105};
  const sys_days day = floor<days>(at);
  const year_month_day date{day};
  const hh_mm_ss clock{at - day};
  char time[32];
  std::snprintf(time, sizeof time, "%04d-%02u-%02uT%02ld:%02ld:%02ldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long>(clock.hours().count()),
                static_cast<long>(clock.minutes().count()),
                static_cast<long>(clock.seconds().count()));
  const std::string sha = "06bf3c42a88b62933d0302d214a924868fcb1c1aad155f049dcff84c8b4f8576";
  std::string log;
  // Each file's log lines end with a comma, so the verdict line appended below closes the list
  // without a separator of its own.
  for (const char* file : {"boot.fls", "app.fls"}) {
    log += std::string(R"("Открыт файл: /srv/line2/)") + file +
           R"(","Чтение файла...","ОК","Проверка устройства...","ОК","Чтение информации о )"
           R"(секторе...","ОК","Запись информации о секторе...","ОК","Стирание...","ОК",)"
           R"("Инициализация...","ОК","Программирование...","ОК","Завершение...","ОК",)";
  }
  log += exit == 0 ? R"("Программирование завершено успешно")"
                   : R"("Ошибка: Завершение программирования: Сбой программирования")";
  // Serials advance every second unit (i / 2), so units 0 and 1 share one. The seconds run from 24
  // to just under 26, since (i % 1000) / 500 stays below 2.
  return std::string(R"({"time":")") + time +
         R"(","host":"line2-pc","user":"operator","command":"station","job":"/srv/line2/line2.toml","slot":)" +
         std::to_string(slot) + R"(,"port":"ttyUSB)" + std::to_string(slot - 1) +
         R"(","usb_serial":null,"serial":"SN)" + std::to_string(100000 + i / 2) + R"(","unit":)" +
         std::to_string(i + 1) + R"(,"exit":)" + std::to_string(exit) + R"(,"seconds":)" +
         std::to_string(24 + static_cast<double>(i % 1000) / 500) +
         R"(,"sectors":[{"sector":1,"file":"/srv/line2/boot.fls","sha256":")" + sha +
         R"(","name":"BOOT 1.0","exit":0,"seconds":12.531},{"sector":7,"file":"/srv/line2/app.fls","sha256":")" +
         sha + R"(","name":"APP 2.3","exit":)" + std::to_string(exit) +
         R"(,"seconds":12.581}],"log":[)" + log + "]}\n";
}

fs::path WriteYear(const fs::path& folder, std::size_t* records) {
  const fs::path path = folder / "year.jsonl";
  std::ofstream out(path, std::ios::binary);
  std::string block;
  for (std::size_t i = 0; i < kYearRecords; ++i) {
    block += StationRecord(i);
    // Every 5000th record is followed by one list-command line, which adds 60 lines to the 300,000
    // counted.
    if (i % 5000 == 4999) {  // a port's own run among them now and then
      block +=
          R"({"time":"2026-06-01T10:00:00Z","host":"line2-pc","user":"service","command":"list","port":"ttyUSB9","usb_serial":null,"file":null,"sha256":null,"sector":null,"name":null,"exit":0,"seconds":0.412,"log":[]})"
          "\n";
    }
    // Written out in blocks of about 1 MiB, so the whole file is never held in memory.
    if (block.size() > (1 << 20)) {
      out << block;
      block.clear();
    }
  }
  out << block;
  // A failed flush covers every earlier write, since a stream stays failed once it has failed.
  if (!out.flush()) Fail("cannot write " + path.string());
  *records = kYearRecords;
  return path;
}

// Any nonzero exit ends the bench through Fail, naming the program, how it ended and the error
// text.
process::ChildCost Run(const std::vector<std::string>& argv) {
  std::string error;
  const process::ChildCost cost = process::RunToEnd(argv, &error);
  if (cost.exitCode != 0) Fail(argv[0] + " " + HowItEnded(cost) + " " + error);
  return cost;
}

// Times the read and the sort inside this process, without any process start or pipe, so the
// result isolates the reader's own cost.
double ReadInProcess(const fs::path& file, report::ParserMaker parser) {
  const auto start = std::chrono::steady_clock::now();
  report::Shift shift({});
  std::string error;
  if (!shift.Read(file.string(), parser, &error))
    Fail("cannot read " + file.string() + ": " + error);
  shift.Sort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

ReportFigures MeasureReport(const fs::path& cli, const fs::path& folder, const Options& options) {
  ReportFigures figures;
  const fs::path year = WriteYear(folder, &figures.records);
  figures.bytes = fs::file_size(year);
  const std::vector<std::string> cat{"/bin/cat", year.string()};
  const std::vector<std::string> report{cli.string(), "report", "--json", year.string()};
  // This run only warms the cache; its cost is not recorded.
  Run(cat);  // the cache warmed: both read the file from memory
  std::vector<double> cats;
  std::vector<double> reports;
  std::vector<double> ratios;
  for (int round = 0; round < options.runs; ++round) {
    process::ChildCost catCost;
    process::ChildCost reportCost;
    // Swapping the order each round keeps either program from always running right after the
    // other.
    if (round % 2 == 0) {
      catCost = Run(cat);
      reportCost = Run(report);
    } else {
      reportCost = Run(report);
      catCost = Run(cat);
    }
    cats.push_back(catCost.wallSeconds);
    reports.push_back(reportCost.wallSeconds);
    // The median of per-round ratios pairs runs that saw the same machine state, which the ratio
    // of the two medians would not.
    ratios.push_back(reportCost.wallSeconds / catCost.wallSeconds);
    // Only the report runs count toward the peak; cat's memory is not kept.
    figures.peakKilobytes = std::max(figures.peakKilobytes, reportCost.peakKilobytes);
  }
  figures.catSeconds = Median(cats);
  figures.reportSeconds = Median(reports);
  figures.ratio = Median(ratios);
  figures.fastReaderSeconds = ReadInProcess(year, report::MakeFastLineParser);
  figures.portableReaderSeconds = ReadInProcess(year, report::MakePortableLineParser);
  std::error_code ignored;
  // Removal errors are ignored, since the figures are already complete.
  fs::remove(year, ignored);
  return figures;
}

// Bytes are shown in millions and kilobytes divided by 1024, both printed as MB.
void PrintReport(const ReportFigures& f, double target) {
  std::printf(
      "report   %zu records, %.0f MB: cat %.3f s, quorvex-cli report %.3f s (medians), peak "
      "memory %.1f MB\n"
      "         against cat round by round: %.2f (target < %.0f: %s)\n"
      "         its reader in this process: the fast one %.3f s, the portable one (nlohmann/json) "
      "%.3f s\n",
      f.records, static_cast<double>(f.bytes) / 1e6, f.catSeconds, f.reportSeconds,
      static_cast<double>(f.peakKilobytes) / 1024, f.ratio, target, Verdict(f.ratio < target),
      f.fastReaderSeconds, f.portableReaderSeconds);
}

}  // namespace quorvex::bench
