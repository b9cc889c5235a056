// The station's slots against simulated units put on and taken off, over real
// pseudo-terminals: each unit programmed once however long it stays, the next unit after a
// removal, one slot's failures never touching another, a stop in the middle of a unit, and a
// port that is missing or held.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AuditLog.h"
#include "FirmwareImage.h"
#include "SampleFirmware.h"
#include "SectorInf.h"
#include "SimulatedInstrument.h"
#include "Station.h"
#include "TComPort.h"
#include "TempFolder.h"

namespace quorvex::station {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::uint8_t kFinish = 0x35;

// Everything a station reports, kept for the test to look at; safe from every slot's thread.
class RecordingReport final : public Report {
 public:
  void SlotChanged(const SlotStatus& status) override {
    const std::lock_guard lock(mutex_);
    states_[status.slot].push_back(status.state);
    statuses_[status.slot].push_back(status);
    last_[status.slot] = status;
  }
  void SlotLog(int slot, std::string_view line) override {
    const std::lock_guard lock(mutex_);
    logs_[slot].emplace_back(line);
  }
  void SlotMessage(int, std::string_view, std::string_view) override {}
  void SlotProgress(int, int, std::size_t, std::size_t, bool) override {}
  void SlotNote(int slot, std::string_view text) override {
    const std::lock_guard lock(mutex_);
    notes_[slot].emplace_back(text);
  }
  void UnitEnded(const UnitRecord& record, const json& line) override {
    if (slowFirstUnit_.exchange(false)) std::this_thread::sleep_for(kSlowUnit);
    const std::lock_guard lock(mutex_);
    units_.push_back(record);
    lines_.push_back(line);
  }

  // The first unit's report takes a while, as a busy reader's would: a unit ending on another
  // slot meanwhile is reported after it.
  void SlowFirstUnit() { slowFirstUnit_ = true; }
  static constexpr auto kSlowUnit = std::chrono::milliseconds(1500);
  std::vector<json> Lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
  }

  std::vector<UnitRecord> Units() const {
    const std::lock_guard lock(mutex_);
    return units_;
  }
  std::vector<SlotState> States(int slot) const {
    const std::lock_guard lock(mutex_);
    const auto it = states_.find(slot);
    return it == states_.end() ? std::vector<SlotState>{} : it->second;
  }
  std::vector<std::string> Notes(int slot) const {
    const std::lock_guard lock(mutex_);
    const auto it = notes_.find(slot);
    return it == notes_.end() ? std::vector<std::string>{} : it->second;
  }
  std::vector<SlotStatus> Statuses(int slot) const {
    const std::lock_guard lock(mutex_);
    const auto it = statuses_.find(slot);
    return it == statuses_.end() ? std::vector<SlotStatus>{} : it->second;
  }
  SlotStatus Last(int slot) const {
    const std::lock_guard lock(mutex_);
    const auto it = last_.find(slot);
    return it == last_.end() ? SlotStatus{} : it->second;
  }
  SlotState StateOf(int slot) const {
    const std::lock_guard lock(mutex_);
    const auto it = last_.find(slot);
    return it == last_.end() ? SlotState::Waiting : it->second.state;
  }

 private:
  mutable std::mutex mutex_;
  std::map<int, std::vector<SlotState>> states_;
  std::map<int, std::vector<SlotStatus>> statuses_;
  std::map<int, SlotStatus> last_;
  std::map<int, std::vector<std::string>> logs_;
  std::map<int, std::vector<std::string>> notes_;
  std::vector<UnitRecord> units_;
  std::vector<json> lines_;
  std::atomic<bool> slowFirstUnit_{false};
};

// A slot with units coming and going: present for `present`, then gone for `absent`.
std::unique_ptr<sim::SimulatedInstrument> Units(std::chrono::milliseconds present,
                                                std::chrono::milliseconds absent,
                                                std::vector<std::string> faults = {},
                                                bool pace = false) {
  sim::Options options;
  options.pace = pace;
  options.faults = std::move(faults);
  options.comeAndGo = sim::ComeAndGo{present, absent};
  auto instrument = std::make_unique<sim::SimulatedInstrument>(options);
  std::string error;
  EXPECT_TRUE(instrument->Start(&error)) << error;
  return instrument;
}

// How many units of the slot finished a transfer: one finish request each.
std::map<int, int> FinishesPerUnit(const sim::SimulatedInstrument& slot) {
  std::map<int, int> finishes;
  for (const sim::RequestRecord& r : slot.Requests()) {
    if (r.code == kFinish) ++finishes[r.unit];
  }
  return finishes;
}

class StationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.Path().empty());
    job_.path = (folder_.Path() / "job.toml").string();
    job_.overwrite = false;
    AddSector(5, "boot.fls", "BOOT");
  }

  void AddSector(int number, const std::string& file, const std::string& name) {
    const std::string path = (folder_.Path() / file).string();
    const FileBytes image = SampleImage(name, false, static_cast<unsigned>(number));
    ASSERT_TRUE(WriteFirmwareFile(path, image));
    auto bytes = std::make_shared<FileBytes>();
    EncodeImage(image, *bytes);
    job_.sectors.push_back({number, path, "", name, 0, std::move(bytes)});
  }

  // Probes ten times as often as a station on a bench: the same logic, in less time.
  static StationOptions Quick(int units) {
    StationOptions options;
    options.units = units;
    options.probeEvery = 100ms;
    options.probeWait = 100ms;
    return options;
  }

  test::TempFolder folder_;
  Job job_;
  RecordingReport report_;
};

TEST_F(StationTest, EachUnitIsProgrammedOnceHoweverLongItStays) {
  // A unit stays three times as long as its run: it is programmed once, then the slot waits
  // for it to go, and programs the next one.
  const auto slot = Units(5000ms, 400ms);
  Station station(job_, {{"sim1", slot->PortPath()}}, report_, Quick(2));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 40s));
  EXPECT_EQ(station.Wait(), 0);

  const auto units = report_.Units();
  ASSERT_EQ(units.size(), 2u);
  for (std::size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i].unit, static_cast<int>(i) + 1);
    EXPECT_EQ(units[i].exit, 0) << units[i].ended;
    ASSERT_EQ(units[i].sectors.size(), 1u);
    EXPECT_EQ(units[i].sectors[0].sector, 5);
  }
  EXPECT_EQ(FinishesPerUnit(*slot), (std::map<int, int>{{1, 1}, {2, 1}}));
  const std::vector<SlotState> round = {SlotState::Waiting, SlotState::Programming,
                                        SlotState::Passed, SlotState::Removed};
  const auto states = report_.States(1);
  ASSERT_GE(states.size(), round.size() + 2);
  EXPECT_TRUE(std::equal(round.begin(), round.end(), states.begin()));
  EXPECT_EQ(station.UnitCounts().passed, 2);
}

TEST_F(StationTest, EverySectorOfTheJobInOrderAndTheFirstFailureEndsTheUnit) {
  AddSector(2, "app.fls", "APP");
  AddSector(9, "data.fls", "DATA");
  // Sector 2 of every unit fails its checksum: sector 9 is never touched.
  const auto slot = Units(8000ms, 300ms, {"checksum-mismatch"});
  Station station(job_, {{"sim1", slot->PortPath()}}, report_, Quick(1));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 30s));
  EXPECT_EQ(station.Wait(), 1);
  const auto units = report_.Units();
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].exit, 1);
  ASSERT_EQ(units[0].sectors.size(), 1u) << "the first failing sector ends the unit";
  EXPECT_EQ(units[0].sectors[0].sector, 5);
  EXPECT_EQ(units[0].sectors[0].exit, 1);
  EXPECT_FALSE(units[0].ended.empty());
  EXPECT_EQ(report_.StateOf(1), SlotState::Failed);
}

// The files of a job are read when it is opened. A new build copied over one of them, a copy cut
// short and a file removed while the station runs change nothing: every unit gets, and its
// record names, the firmware that was checked, and its log reads as it always did.
TEST_F(StationTest, UnitsGetTheFilesAsTheJobReadThemWhateverTheDiskHoldsLater) {
  enum class Later { Replaced, CutShort, Removed };
  struct Case {
    int number;
    const char* file;
    const char* name;
    Later later;
  };
  const Case cases[] = {{1, "boot.fls", "BOOT", Later::Removed},
                        {7, "app.fls", "APP", Later::Replaced},
                        {9, "data.fls", "DATA", Later::CutShort}};
  std::string toml;
  std::vector<FileBytes> images;
  for (const Case& c : cases) {
    images.push_back(SampleImage(c.name, false, static_cast<unsigned>(c.number)));
    ASSERT_TRUE(WriteFirmwareFile((folder_.Path() / c.file).string(), images.back()));
    toml += "[[sector]]\nnumber = " + std::to_string(c.number) + "\nfile = \"" + c.file + "\"\n";
  }
  const std::string jobPath = (folder_.Path() / "later.toml").string();
  std::ofstream(jobPath, std::ios::binary) << toml;
  Job job;
  std::string error;
  ASSERT_TRUE(LoadJob(jobPath, &job, &error)) << error;
  ASSERT_EQ(job.sectors.size(), std::size(cases));

  for (const Case& c : cases) {
    const std::string path = (folder_.Path() / c.file).string();
    switch (c.later) {
      case Later::Replaced:
        ASSERT_TRUE(WriteFirmwareFile(path, SampleImage("NEW BUILD", false, 99)));
        break;
      case Later::CutShort:
        ASSERT_TRUE(WriteFirmwareFile(path, SampleImage("NEW BUILD", false, 99), kFileSize / 2));
        break;
      case Later::Removed:
        ASSERT_TRUE(fs::remove(path));
        break;
    }
  }

  // Each unit stays long enough for its three sectors on a busy machine.
  const auto slot = Units(15000ms, 300ms);
  Station station(job, {{"sim1", slot->PortPath()}}, report_, Quick(2));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 90s));
  EXPECT_EQ(station.Wait(), 0);

  const auto units = report_.Units();
  ASSERT_EQ(units.size(), 2u);
  for (const UnitRecord& unit : units) {
    SCOPED_TRACE(unit.unit);
    EXPECT_EQ(unit.exit, 0) << unit.ended;
    ASSERT_EQ(unit.sectors.size(), std::size(cases)) << unit.ended;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(cases[i].file);
      EXPECT_EQ(unit.sectors[i].sector, cases[i].number);
      EXPECT_EQ(unit.sectors[i].file, job.sectors[i].file);
      EXPECT_EQ(unit.sectors[i].sha256, job.sectors[i].sha256);
      EXPECT_EQ(unit.sectors[i].name, cases[i].name);
      const std::string opened = "Открыт файл: " + job.sectors[i].file;
      EXPECT_NE(std::find(unit.log.begin(), unit.log.end(), opened), unit.log.end()) << opened;
    }
  }
  // The last unit's flash holds the firmware of the files as they were.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].file);
    const std::vector<std::uint8_t> flash = slot->Flash(cases[i].number);
    ASSERT_EQ(flash.size(), kFirmwareSize);
    EXPECT_TRUE(std::equal(flash.begin(), flash.end(), images[i].begin()));
  }
}

// A sector that cannot be had (a job built without the bytes of one of its files) fails the
// unit, and its record names that sector's own file and firmware, never those of the sector
// programmed before it.
TEST_F(StationTest, TheSectorThatFailsIsRecordedAsItself) {
  AddSector(2, "app.fls", "APP");
  job_.sectors[0].sha256 = std::string(64, 'a');
  job_.sectors[1].sha256 = std::string(64, 'b');
  job_.sectors[1].bytes.reset();
  const auto slot = Units(15000ms, 300ms);
  Station station(job_, {{"sim1", slot->PortPath()}}, report_, Quick(1));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 30s));
  EXPECT_EQ(station.Wait(), 1);
  const auto units = report_.Units();
  ASSERT_EQ(units.size(), 1u);
  ASSERT_EQ(units[0].sectors.size(), 2u) << units[0].ended;
  EXPECT_EQ(units[0].sectors[0].exit, 0);
  EXPECT_EQ(units[0].sectors[0].sha256, job_.sectors[0].sha256);
  EXPECT_EQ(units[0].sectors[0].name, "BOOT");
  EXPECT_EQ(units[0].sectors[1].exit, 1);
  EXPECT_EQ(units[0].sectors[1].file, job_.sectors[1].file);
  EXPECT_EQ(units[0].sectors[1].sha256, job_.sectors[1].sha256);
  EXPECT_EQ(units[0].sectors[1].name, "APP");
  EXPECT_NE(units[0].cause.find("Не могу открыть файл"), std::string::npos) << units[0].cause;
}

TEST_F(StationTest, AFailingSlotLeavesTheOthersAlone) {
  const auto good = Units(4000ms, 300ms);
  const auto bad = Units(4000ms, 300ms, {"checksum-mismatch"});
  const auto silent = Units(4000ms, 300ms, {"silent"});
  Station station(
      job_, {{"sim1", good->PortPath()}, {"sim2", bad->PortPath()}, {"sim3", silent->PortPath()}},
      report_, Quick(4));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 40s));
  EXPECT_EQ(station.Wait(), 1);
  std::map<int, std::vector<int>> exits;
  for (const UnitRecord& unit : report_.Units()) exits[unit.slot].push_back(unit.exit);
  for (const int exit : exits[1]) EXPECT_EQ(exit, 0);
  for (const int exit : exits[2]) EXPECT_EQ(exit, 1);
  EXPECT_GE(exits[1].size(), 2u) << "the good slot went on while the bad one failed";
  EXPECT_TRUE(exits[3].empty()) << "a loader that never answers is no unit";
  EXPECT_TRUE(report_.Notes(3).empty()) << "probes left unanswered are no news";
}

TEST_F(StationTest, AUnitPulledOutMidRunFailsAndTheNextOneIsProgrammed) {
  // Each unit is on the slot for 1.2 s: less than a run needs (the information block alone
  // takes 0.64 s, the pause before the finish 1 s).
  const auto slot = Units(1200ms, 500ms);
  Station station(job_, {{"sim1", slot->PortPath()}}, report_, Quick(2));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 60s));
  EXPECT_EQ(station.Wait(), 1);
  const auto units = report_.Units();
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].exit, 1);
  EXPECT_EQ(units[1].exit, 1);
  EXPECT_EQ(units[1].unit, 2);
  const auto states = report_.States(1);
  EXPECT_NE(std::find(states.begin(), states.end(), SlotState::Removed), states.end());
}

// One placement, at most one run: a unit that never leaves its slot is programmed once,
// whatever its loader does after its run failed (left inside a half-done request, hung,
// answering with another version), with overwrite on, so that a second run would erase it
// again. A loader that never answers a probe is no unit: no record at all.
struct StaysCase {
  const char* fault;
  std::size_t records;  // 1: found and programmed once; 0: never found
};

void PrintTo(const StaysCase& c, std::ostream* os) { *os << c.fault; }

class UnitThatStaysTest : public StationTest, public ::testing::WithParamInterface<StaysCase> {};

TEST_P(UnitThatStaysTest, IsProgrammedAtMostOnce) {
  sim::Options options;
  options.faults = {GetParam().fault};
  sim::SimulatedInstrument slot(options);  // one unit, there all the time
  std::string error;
  ASSERT_TRUE(slot.Start(&error)) << error;
  job_.overwrite = true;
  // Probed as on a bench: the loader's own quiet times are what the slot must outwait.
  StationOptions bench;
  Station station(job_, {{"sim1", slot.PortPath()}}, report_, bench);
  station.Start();
  // Long enough for the loader to give up what it was left inside, and for a slot that took
  // its silence for a removal to find it again, several times over.
  std::this_thread::sleep_for(7s);
  station.Stop();
  station.Wait();
  const auto units = report_.Units();
  ASSERT_EQ(units.size(), GetParam().records);
  int erases = 0;
  for (const sim::RequestRecord& r : slot.Requests()) erases += r.code == 0x31 ? 1 : 0;
  EXPECT_LE(erases, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnitThatStaysTest,
    ::testing::Values(StaysCase{"bad-check=init", 1}, StaysCase{"wrong-code=init", 1},
                      StaysCase{"short=init", 1}, StaysCase{"bad-check=write", 1},
                      StaysCase{"short=write", 1}, StaysCase{"bad-check=erase", 1},
                      StaysCase{"wrong-code=finish", 1}, StaysCase{"checksum-mismatch", 1},
                      StaysCase{"mute-after=40", 1}, StaysCase{"stray-byte", 1},
                      StaysCase{"version=45B4", 1}, StaysCase{"silent", 0},
                      StaysCase{"bad-check=check", 0}),
    [](const auto& info) {
      std::string name;
      for (const char c : std::string(info.param.fault)) name += std::isalnum(c) ? c : '_';
      return name;
    });

TEST_F(StationTest, AStopEndsTheUnitBeingProgrammedAtItsNextStep) {
  // Paced: the transfer alone takes ten seconds.
  const auto slot = Units(60000ms, 300ms, {}, true);
  Station station(job_, {{"sim1", slot->PortPath()}}, report_, Quick(0));
  station.Start();
  const auto deadline = Clock::now() + 20s;
  while (report_.StateOf(1) != SlotState::Programming && Clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  std::this_thread::sleep_for(2500ms);  // into the transfer
  const auto stopped = Clock::now();
  station.Stop();
  EXPECT_EQ(station.Wait(), 3);
  EXPECT_LT(Clock::now() - stopped, 4s) << "a stop is honoured at the next step";
  const auto units = report_.Units();
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].exit, 3);
  EXPECT_NE(std::find(units[0].log.begin(), units[0].log.end(), "Стоп"), units[0].log.end());
}

TEST_F(StationTest, AnIdleStationStopsAtOnceAndCutsNoUnitShort) {
  Station station(job_, {{"missing", (folder_.Path() / "no-such-port").string()}}, report_,
                  Quick(0));
  station.Start();
  std::this_thread::sleep_for(300ms);
  station.Stop();
  EXPECT_EQ(station.Wait(), 0);
  EXPECT_TRUE(report_.Units().empty());
}

TEST_F(StationTest, AMissingPortWaitsQuietlyAndAHeldOneIsSaidOnce) {
  const auto slot = Units(3000ms, 300ms);
  const auto held = Units(3000ms, 300ms);
  TComPort holder([](std::string_view) {});  // another program has the port
  ASSERT_TRUE(holder.Open(held->PortPath()));
  Station station(job_,
                  {{"sim1", slot->PortPath()},
                   {"missing", (folder_.Path() / "ttyUSB9").string()},
                   {"held", held->PortPath()}},
                  report_, Quick(2));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 30s));
  EXPECT_EQ(station.Wait(), 0);
  EXPECT_TRUE(report_.Notes(2).empty());
  EXPECT_EQ(report_.Notes(3).size(), 1u);
  for (const UnitRecord& unit : report_.Units()) EXPECT_EQ(unit.slot, 1);
  // Neither looks like an empty slot waiting for a unit: each says why it cannot work.
  for (const auto& [slot, cause] : {std::pair{2, "not found"}, {3, "held by another program"}}) {
    EXPECT_EQ(report_.States(slot), std::vector<SlotState>{SlotState::Absent}) << slot;
    EXPECT_EQ(report_.Last(slot).portCause, cause);
  }
}

// Stop, then start again with the same memory (the window's Stop and Start): the unit still
// on its slot keeps its verdict, shown as from the last run, and is not programmed again; the
// next unit put on the slot is.
TEST_F(StationTest, AUnitLeftOnItsSlotAcrossAStopIsNotProgrammedAgain) {
  const auto slot = Units(7000ms, 500ms);
  const auto memory = std::make_shared<SlotMemory>();
  {
    StationOptions options = Quick(0);
    options.memory = memory;
    Station first(job_, {{"sim1", slot->PortPath()}}, report_, options);
    first.Start();
    const auto giveUp = Clock::now() + 20s;
    while (report_.StateOf(1) != SlotState::Passed && Clock::now() < giveUp) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(report_.StateOf(1), SlotState::Passed);
    first.Stop();
    EXPECT_EQ(first.Wait(), 0);
  }
  RecordingReport again;
  StationOptions options = Quick(1);
  options.memory = memory;
  Station second(job_, {{"sim1", slot->PortPath()}}, again, options);
  second.Start();
  ASSERT_TRUE(second.WaitUntil(Clock::now() + 30s));
  EXPECT_EQ(second.Wait(), 0);
  const std::vector<SlotStatus> statuses = again.Statuses(1);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses[0].state, SlotState::Passed) << "never shown as waiting for a unit";
  EXPECT_TRUE(statuses[0].fromLastRun);
  EXPECT_EQ(statuses[0].unit, 1);
  ASSERT_EQ(again.Units().size(), 1u);
  EXPECT_EQ(FinishesPerUnit(*slot), (std::map<int, int>{{1, 1}, {2, 1}}))
      << "the unit left on the slot was programmed again";
}

// A port lost with a failed unit on the slot (the adapter pulled out, the hub reset) keeps
// the verdict shown beside the cause: the unit may still be there, and must not look taken off.
TEST_F(StationTest, APortLostAfterAVerdictKeepsIt) {
  const auto slot = Units(60000ms, 300ms, {"checksum-mismatch"});
  Station station(job_, {{"sim1", slot->PortPath()}}, report_, Quick(0));
  station.Start();
  const auto giveUp = Clock::now() + 30s;
  while (report_.StateOf(1) != SlotState::Failed && Clock::now() < giveUp) {
    std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(report_.StateOf(1), SlotState::Failed);
  slot->Stop();
  while (report_.StateOf(1) != SlotState::Absent && Clock::now() < giveUp) {
    std::this_thread::sleep_for(20ms);
  }
  station.Stop();
  station.Wait();
  const SlotStatus last = report_.Last(1);
  EXPECT_EQ(last.state, SlotState::Absent);
  EXPECT_EQ(last.unit, 1);
  EXPECT_EQ(last.exit, 1);
  EXPECT_FALSE(last.cause.empty());
  EXPECT_FALSE(last.portCause.empty());
  const auto states = report_.States(1);
  EXPECT_EQ(std::count(states.begin(), states.end(), SlotState::Removed), 0);
  EXPECT_EQ(std::count(states.begin(), states.end(), SlotState::Waiting), 1) << "at the start only";
}

// Two slots whose names come to lead to one port (a link made after the start): the slot that
// has the port keeps it, the other says whose it is and never opens it.
TEST_F(StationTest, ALinkToAnotherSlotsPortIsSaidNotOpened) {
  const auto slot = Units(60000ms, 300ms);
  const fs::path link = folder_.Path() / "ttyLINK";
  Station station(job_, {{"sim1", slot->PortPath()}, {"link", link.string()}}, report_, Quick(1));
  station.Start();
  const auto giveUp = Clock::now() + 20s;
  while ((report_.States(1).empty() || report_.States(2).empty()) && Clock::now() < giveUp) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_EQ(report_.Last(2).portCause, "not found");
  fs::create_symlink(slot->PortPath(), link);
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 30s));
  EXPECT_EQ(station.Wait(), 0);
  EXPECT_EQ(report_.Last(2).state, SlotState::Absent);
  EXPECT_EQ(report_.Last(2).portCause, "the same port as slot 1");
  for (const UnitRecord& unit : report_.Units()) EXPECT_EQ(unit.slot, 1);
}

// Two slots whose units end together: every record once in the audit file, in the order the
// station reported them (a reader of the events and of the file sees one sequence).
TEST_F(StationTest, EveryRecordIsWrittenOnceToTheAuditFileInTheOrderReported) {
  const auto one = Units(3000ms, 300ms);
  const auto two = Units(3000ms, 300ms);
  report_.SlowFirstUnit();
  const fs::path audit = folder_.Path() / "audit.jsonl";
  std::string error;
  auto file = OpenAppendFile(audit.string(), &error);
  ASSERT_TRUE(file) << error;
  StationOptions options = Quick(3);
  options.audit = std::make_shared<AuditLog>(std::move(file));
  Station station(job_, {{"sim1", one->PortPath()}, {"sim2", two->PortPath()}}, report_, options);
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 30s));
  EXPECT_EQ(station.Wait(), 0);
  std::ifstream in(audit);
  std::vector<int> units;
  std::vector<json> records;
  for (std::string line; std::getline(in, line);) {
    const json record = json::parse(line);
    records.push_back(record);
    EXPECT_EQ(record["command"], "station");
    EXPECT_EQ(record["job"], job_.path);
    EXPECT_EQ(record["exit"], 0);
    EXPECT_EQ(record["sectors"].size(), 1u);
    EXPECT_EQ(record["sectors"][0]["sector"], 5);
    units.push_back(record["unit"].get<int>());
  }
  EXPECT_EQ(records, report_.Lines()) << "the audit file and the reports in one order";
  std::sort(units.begin(), units.end());
  EXPECT_EQ(units, (std::vector<int>{1, 2, 3}));
}

TEST_F(StationTest, TheHookGetsEachRecordAndAFailingHookChangesNoVerdict) {
  // The hook keeps what it was given in a file of its own per unit, then fails.
  const fs::path kept = folder_.Path() / "hook";
  fs::create_directory(kept);
  job_.onResult = {
      "/bin/sh", "-c",
      "cat > \"$0/unit-$QUORVEX_UNIT\"; "
      "echo \"$QUORVEX_SLOT $QUORVEX_PORT $QUORVEX_EXIT\" >> \"$0/unit-$QUORVEX_UNIT\"; "
      "echo 'lamp not found' >&2; exit 5",
      kept.string()};
  const auto slot = Units(3000ms, 300ms);
  Station station(job_, {{"sim1", slot->PortPath()}}, report_, Quick(2));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 30s));
  EXPECT_EQ(station.Wait(), 0) << "the hook's failure is no unit's failure";
  for (const int unit : {1, 2}) {
    std::ifstream in(kept / ("unit-" + std::to_string(unit)));
    std::string record;
    std::string variables;
    ASSERT_TRUE(std::getline(in, record)) << "unit " << unit;
    std::getline(in, variables);
    EXPECT_EQ(json::parse(record)["unit"], unit);
    EXPECT_EQ(variables, "1 sim1 0");
  }
  const auto notes = report_.Notes(1);
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0], "on-result: exit 5: lamp not found");
}

// A job that does not overwrite: a unit whose sector is written already is declined, its
// sector neither erased nor changed, and counted apart from the failures.
TEST_F(StationTest, AUnitWhoseSectorIsWrittenIsDeclinedAndLeftAsItWas) {
  sim::SimulatedInstrument slot;  // one unit, there all the time
  std::string error;
  ASSERT_TRUE(slot.Start(&error)) << error;
  const SectorInf written = DeriveSectorInf(SampleImage("OLD", true));
  ASSERT_TRUE(IsWritten(written));
  slot.SetBlock(5, written);
  const auto flash = slot.Flash(5);

  Station station(job_, {{"sim1", slot.PortPath()}}, report_, Quick(1));
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 30s));
  EXPECT_NE(station.Wait(), 0);
  const auto units = report_.Units();
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0].exit, 4) << units[0].ended;
  for (const sim::RequestRecord& r : slot.Requests()) EXPECT_NE(r.code, 0x31) << "an erase";
  EXPECT_EQ(slot.Block(5), written);
  EXPECT_EQ(slot.Flash(5), flash);
  const Counts counts = station.UnitCounts();
  EXPECT_EQ(counts.failed, 0);
  EXPECT_EQ(counts.stopped, 1);
}

// Simulated units are no line's units: the lamp, the label printer, the plant's MES behind
// the job's hook never hear of them, while their records still say what they were.
TEST_F(StationTest, TheJobsHookIsNeverRunForSimulatedUnits) {
  const fs::path ran = folder_.Path() / "hook-ran";
  job_.onResult = {"/bin/sh", "-c", "touch \"$0\"", ran.string()};
  const auto slot = Units(3000ms, 300ms);
  StationOptions options = Quick(1);
  options.simulated = true;
  Station station(job_, {{"sim1", slot->PortPath()}}, report_, options);
  station.Start();
  ASSERT_TRUE(station.WaitUntil(Clock::now() + 30s));
  EXPECT_EQ(station.Wait(), 0);
  const auto units = report_.Units();
  ASSERT_EQ(units.size(), 1u);
  EXPECT_TRUE(units[0].simulated);
  EXPECT_FALSE(fs::exists(ran));
}

}  // namespace
}  // namespace quorvex::station
