#include "StationScreenshots.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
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

}  // namespace

SlotSource ScreenshotSlots() {
  return SimulatedSlotSource([](const station::Job&) { return PictureInstruments(); });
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
    }
  }
  window.close();
  return saved;
}

}  // namespace quorvex
