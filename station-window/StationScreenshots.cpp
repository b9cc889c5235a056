#include "StationScreenshots.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SampleFirmware.h"
#include "ScanInput.h"
#include "SimulatedInstrument.h"
#include "SimulatedSlotSource.h"

namespace quorvex {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);
// Slot 2's paced sector takes about 11 s; the others have their verdicts within a second.
constexpr auto kStatesWait = std::chrono::seconds(60);
// A stop is honoured at the unit's next step.
constexpr auto kStopWait = std::chrono::seconds(30);
// Slot 2's transfer in the picture: clearly under way, far from done.
constexpr int kShownPercent = 40;

// Boot loader and application, as a line programs them.
struct DemoFirmware {
  const char* file;
  const char* name;  // the sector name its information block writes
  unsigned seed;
};
constexpr std::array<DemoFirmware, 2> kFirmware{
    {{"boot.fls", "BOOT 1.0", 1}, {"app.fls", "APP 2.3", 2}}};
constexpr const char* kJobFile = "line2.toml";
constexpr const char* kJob =
    "# Scanner, line 2: boot loader and application, in this order on every unit.\n"
    "[[sector]]\n"
    "number = 1\n"
    "file = \"boot.fls\"\n"
    "\n"
    "[[sector]]\n"
    "number = 7\n"
    "file = \"app.fls\"\n";
// The same firmware for a line that scans each unit's number first.
constexpr const char* kNumberedJobFile = "line2-numbered.toml";
constexpr const char* kNumberedStation =
    "\n[station]\n"
    "serial = \"scan\"\n"
    "serial-once = false\n"
    "serial-pattern = 'A[0-9]{4}'\n";
// The port of the numbered picture's slot 2: not there.
constexpr const char* kMissingPort = "/dev/quorvex-screenshot-no-port";

// Writes the firmware files and the job into `folder`; the job's path, or "" when a file could
// not be written.
QString WriteJob(const QDir& folder) {
  for (const DemoFirmware& firmware : kFirmware) {
    const QString path = folder.filePath(QString::fromLatin1(firmware.file));
    if (!WriteFirmwareFile(path.toStdString(), SampleImage(firmware.name, true, firmware.seed))) {
      return {};
    }
  }
  QString path = folder.filePath(QString::fromLatin1(kJobFile));
  const QByteArray text(kJob);
  QFile job(path);
  if (!job.open(QIODevice::WriteOnly) || job.write(text) != text.size()) return {};
  const QByteArray numbered = text + kNumberedStation;
  QFile numberedJob(folder.filePath(QString::fromLatin1(kNumberedJobFile)));
  if (!numberedJob.open(QIODevice::WriteOnly) || numberedJob.write(numbered) != numbered.size()) {
    return {};
  }
  return path;
}

// Lets the event loop run until `done` holds or `wait` has passed; whether it holds.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    QEventLoop loop;
    QTimer::singleShot(kPoll, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// What a slot's tile shows, read from its widgets.
struct TileView {
  QString state;
  bool progressShown = false;
  int percent = 0;
  QString cause;  // empty unless shown
  bool takeOffShown = false;
};

TileView Read(const StationWindow& window, int slot) {
  TileView view;
  const auto* tile = window.findChild<QWidget*>(QStringLiteral("slot%1").arg(slot));
  if (tile == nullptr) return view;
  const auto* state = tile->findChild<QLabel*>(QStringLiteral("state"));
  const auto* progress = tile->findChild<QProgressBar*>(QStringLiteral("progress"));
  const auto* cause = tile->findChild<QLabel*>(QStringLiteral("cause"));
  const auto* takeOff = tile->findChild<QLabel*>(QStringLiteral("footer"));
  if (state != nullptr) view.state = state->text();
  if (progress != nullptr && !progress->isHidden()) {
    view.progressShown = true;
    view.percent = progress->value();
  }
  if (cause != nullptr && !cause->isHidden()) view.cause = cause->text();
  view.takeOffShown = takeOff != nullptr && !takeOff->isHidden();
  return view;
}

// What each slot, from 1, is to show in the picture.
struct SlotPicture {
  const char* wanted;
  bool (*shows)(const TileView& tile);
};
const std::array<SlotPicture, 4> kPicture{{
    {"waiting", [](const TileView& t) { return t.state == QStringLiteral("ждёт прибор"); }},
    {"programming, past the shown percentage",
     [](const TileView& t) {
       return t.progressShown && t.state.startsWith(QStringLiteral("сектор ")) &&
              t.percent >= kShownPercent;
     }},
    {"passed",
     [](const TileView& t) { return t.state == QStringLiteral("ГОТОВО") && t.takeOffShown; }},
    {"failed with its cause",
     [](const TileView& t) {
       return t.state == QStringLiteral("БРАК") && !t.cause.isEmpty() && t.takeOffShown;
     }},
}};

// The first slot that does not show its state yet, from 1; 0 when all do.
int SlotNotShown(const StationWindow& window) {
  for (std::size_t i = 0; i < kPicture.size(); ++i) {
    const int slot = static_cast<int>(i) + 1;
    if (!kPicture[i].shows(Read(window, slot))) return slot;
  }
  return 0;
}

// The same instruments as the picture's slots: silent, paced, healthy, failing the finish.
std::vector<sim::Options> PictureInstruments() {
  std::vector<sim::Options> options(kPicture.size());
  options[0].faults = {"silent"};
  options[1].pace = true;
  options[3].faults = {"checksum-mismatch"};
  return options;
}

// The numbered picture's slots: 1, 3 and 4 with a unit each that waits for its number, 2 without
// its port.
SlotSource NumberedSlots(SlotSource simulated) {
  return [simulated = std::move(simulated)](
             const station::Job& job, std::vector<station::SlotSpec>* slots, std::string* error) {
    if (!simulated(job, slots, error)) return false;
    if (job.serial.scan && slots->size() > 1) (*slots)[1].spec = kMissingPort;
    return true;
  };
}

// What a scanner types: the line, then Enter, into the window's scan input.
bool Scan(StationWindow& window, const QString& line) {
  auto* input = window.findChild<ScanInput*>(QStringLiteral("scan"));
  if (input == nullptr) return false;
  input->setText(line);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
  QCoreApplication::sendEvent(input, &enter);
  return true;
}

// The second picture: a job that numbers its units. Slot 1 waits for its number, slot 2 has no
// port, slot 3 has passed with its number, slot 4's number was refused.
bool TakeNumberedPicture(StationWindow& window, const QDir& demo, const QString& folder) {
  const auto state = [&window](int slot) { return Read(window, slot).state; };
  if (!window.OpenJob(demo.filePath(QString::fromLatin1(kNumberedJobFile))) ||
      !window.StartStation()) {
    return false;
  }
  const QString wanted = QStringLiteral("СКАНИРУЙТЕ НОМЕР");
  bool shown = RunUntil(
      [&] {
        return state(1) == wanted && state(2) == QStringLiteral("НЕТ ПОРТА") &&
               state(3) == wanted && state(4) == wanted;
      },
      kStatesWait);
  shown = shown && Scan(window, QStringLiteral("3:A1001")) &&
          RunUntil([&] { return state(3) == QStringLiteral("ГОТОВО"); }, kStatesWait) &&
          Scan(window, QStringLiteral("4:B17")) &&
          RunUntil([&] { return state(4) == QStringLiteral("НЕ ПРИНЯТ"); }, kStopWait);
  bool saved = false;
  if (shown) {
    QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(QStringLiteral("station-window-numbers.png"));
    saved = window.grab().save(path);
    if (!saved) {
      std::fprintf(stderr, "quorvex-station: %s could not be saved\n",
                   qUtf8Printable(QDir::toNativeSeparators(path)));
    }
  } else {
    std::fprintf(stderr,
                 "quorvex-station: no picture of numbers: the slots show \"%s\", \"%s\", "
                 "\"%s\", \"%s\"\n",
                 qUtf8Printable(state(1)), qUtf8Printable(state(2)), qUtf8Printable(state(3)),
                 qUtf8Printable(state(4)));
  }
  window.StopStation();
  if (!RunUntil([&window] { return !window.Running(); }, kStopWait)) {
    std::fputs("quorvex-station: the station did not stop in time\n", stderr);
    return false;
  }
  return saved;
}

}  // namespace

SlotSource ScreenshotSlots() {
  return NumberedSlots(SimulatedSlotSource([](const station::Job& job) {
    // The numbered picture's units are all healthy; slot 2's is never reached.
    return job.serial.scan ? std::vector<sim::Options>(kPicture.size()) : PictureInstruments();
  }));
}

bool TakeStationScreenshots(StationWindow& window, const QString& folder) {
  bool saved = false;
  // Kept until the station has ended: a slot reads a sector's file when it starts it.
  QTemporaryDir demo(QDir::tempPath() + QStringLiteral("/station-demo-XXXXXX"));
  const QString job = demo.isValid() ? WriteJob(QDir(demo.path())) : QString();
  if (job.isEmpty()) {
    std::fputs("quorvex-station: the demonstration job could not be written\n", stderr);
  } else if (window.OpenJob(job) && window.StartStation()) {
    if (RunUntil([&window] { return SlotNotShown(window) == 0; }, kStatesWait)) {
      QCoreApplication::processEvents();  // the last changes painted
      const QString path = QDir(folder).filePath(QStringLiteral("station-window.png"));
      saved = window.grab().save(path);
      if (!saved) {
        std::fprintf(stderr, "quorvex-station: %s could not be saved\n",
                     qUtf8Printable(QDir::toNativeSeparators(path)));
      }
    } else {
      const int slot = SlotNotShown(window);
      const TileView tile = Read(window, slot);
      std::fprintf(stderr,
                   "quorvex-station: no picture: after %lld s slot %d is not %s; it shows \"%s\" "
                   "(%d %%) \"%s\"\n",
                   static_cast<long long>(kStatesWait.count()), slot,
                   kPicture[static_cast<std::size_t>(slot) - 1].wanted, qUtf8Printable(tile.state),
                   tile.percent, qUtf8Printable(tile.cause));
    }
    window.StopStation();
    if (!RunUntil([&window] { return !window.Running(); }, kStopWait)) {
      std::fputs("quorvex-station: the station did not stop in time\n", stderr);
      saved = false;
    }
    saved = saved && TakeNumberedPicture(window, QDir(demo.path()), folder);
  }
  window.close();
  return saved;
}

}  // namespace quorvex
