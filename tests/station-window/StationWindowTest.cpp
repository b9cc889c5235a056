// The station window against simulated units put on and taken off: a job opened from the menu,
// the tiles of a passing and a failing slot with the counts and the log, a stop in the middle
// of a unit by closing the window, jobs that cannot be opened or started, and the settings: the
// audit file, the hook and the slots chosen from the port list for a job that names none.
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AuditLog.h"
#include "RegistryAccessor.h"
#include "SimulatedInstrument.h"
#include "StationSettings.h"
#include "StationWindow.h"
#include "TComPort.h"
#include "WindowTestSupport.h"

namespace quorvex::test {
namespace {

using namespace std::chrono_literals;

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kAmber(0xEF, 0x8F, 0x00);
const QColor kBlue(0x15, 0x65, 0xC0);

constexpr int kVerdictWait = 20'000;  // ms: a unit's run on an unpaced line takes about one

std::unique_ptr<sim::SimulatedInstrument> Units(std::chrono::milliseconds present,
                                                std::chrono::milliseconds absent,
                                                std::vector<std::string> faults = {},
                                                bool pace = false) {
  sim::Options options;
  options.pace = pace;
  options.faults = std::move(faults);
  options.comeAndGo = sim::ComeAndGo{present, absent};
  auto instrument = std::make_unique<sim::SimulatedInstrument>(std::move(options));
  std::string error;
  if (!instrument->Start(&error))
    qFatal("the simulated instrument did not start: %s", error.c_str());
  return instrument;
}

// A Cyrillic letter typed on a Russian keyboard layout: the key is the capital letter's code,
// the text the letter typed.
void Letter(QWidget* widget, const QString& letter, Qt::KeyboardModifiers modifiers = {}) {
  const auto key = static_cast<Qt::Key>(letter.toUpper().at(0).unicode());
  QTest::sendKeyEvent(QTest::Press, widget, key, letter, modifiers);
  QTest::sendKeyEvent(QTest::Release, widget, key, letter, modifiers);
}

// A slot's tile as the operator reads it.
struct TileView {
  SlotTile* tile;
  [[nodiscard]] QString state() const { return label("state")->text(); }
  [[nodiscard]] QString cause() const { return label("cause")->text(); }
  [[nodiscard]] bool takeOffShown() const { return !label("takeOff")->isHidden(); }
  [[nodiscard]] bool progressShown() const {
    return !tile->findChild<QProgressBar*>(QStringLiteral("progress"))->isHidden();
  }
  [[nodiscard]] QString title() const { return label("title")->text(); }
  [[nodiscard]] QColor colour() const { return tile->Colour(); }
  [[nodiscard]] QLabel* label(const char* name) const {
    return tile->findChild<QLabel*>(QString::fromLatin1(name));
  }
};

class Station {
 public:
  explicit Station(std::shared_ptr<AuditLog> audit = nullptr, std::string auditPath = {}) {
    StationWindow::Setup setup;
    setup.dialogs = &dialogs;
    setup.audit = std::move(audit);
    setup.auditPath = std::move(auditPath);
    setup.openPage = [this](const QString& page) { openedPage = page; };
    // Probes five times as often as a station on a line: the same logic, in less time.
    setup.options.probeEvery = 100ms;
    setup.options.probeWait = 100ms;
    // Settings of this window alone; the operator's answer in the settings dialog is scripted.
    setup.registry = MakeSessionRegistryAccessor();
    setup.editSettings = [this](StationSettings* settings) {
      ++edits;
      if (!answer) return false;
      *settings = *answer;
      return true;
    };
    window = std::make_unique<StationWindow>(std::move(setup));
    window->show();
    QVERIFY(QTest::qWaitForWindowActive(window.get()) || window->isVisible());
  }

  // «Файл → Открыть задание» from the keyboard, with `path` chosen in the file dialog.
  void openFromMenu(const QString& path) {
    dialogs.files.push_back(path);
    Letter(window.get(), QStringLiteral("ф"), Qt::AltModifier);
    QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
    Letter(QApplication::activePopupWidget(), QStringLiteral("о"));
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
  }

  TileView tile(int slot) {
    auto* tile = window->findChild<SlotTile*>(QStringLiteral("slot%1").arg(slot));
    if (tile == nullptr) qFatal("no tile for slot %d", slot);
    return {tile};
  }
  QString text(const char* name) {
    return window->findChild<QLabel*>(QString::fromLatin1(name))->text();
  }
  QStringList log() {
    return window->findChild<QPlainTextEdit*>(QStringLiteral("log"))
        ->toPlainText()
        .split(QLatin1Char('\n'));
  }
  QTableWidget* sectors() { return window->findChild<QTableWidget*>(QStringLiteral("sectors")); }
  QPushButton* button(const char* name) {
    return window->findChild<QPushButton*>(QString::fromLatin1(name));
  }

  RecordingDialogs dialogs;
  QString openedPage;                     // the shift's page the window asked the browser to open
  std::optional<StationSettings> answer;  // none: the settings dialog is cancelled
  int edits = 0;
  std::unique_ptr<StationWindow> window;
};

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class StationWindowTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void openedJobShowsItsSectors();
  void passingAndFailingSlots();
  void closingDuringAUnitStopsIt();
  void jobsThatCannotBeOpened_data();
  void jobsThatCannotBeOpened();
  void startRefused_data();
  void startRefused();
  void settingsAreStored();
  void settingsDialogTicksRememberedSlots();
  void hookCommandLines_data();
  void hookCommandLines();
  void jobWithoutSlotsRunsOnTheChosenPorts();
  void theStationsOwnWordsInRussian();
  void shiftReportOfThisPcSinceTheCountsStarted();

 private:
  // A job of `sectors` (TOML lines) and the given slots, in the test's folder.
  QString writeJob(const char* name, const QString& body);
  QString slotsLine(const std::vector<const sim::SimulatedInstrument*>& slots);

  QTemporaryDir folder_;
  QString boot_;
  QString app_;
};

void StationWindowTest::initTestCase() {
  QVERIFY(folder_.isValid());
  boot_ = WriteFirmware(folder_, "boot.fls", SampleImage("BOOT", false, 5));
  app_ = WriteFirmware(folder_, "app.fls", SampleImage("APP", false, 7));
}

QString StationWindowTest::writeJob(const char* name, const QString& body) {
  const QString path = folder_.filePath(QString::fromUtf8(name));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write the job");
  file.write(body.toUtf8());
  return path;
}

QString StationWindowTest::slotsLine(const std::vector<const sim::SimulatedInstrument*>& slots) {
  QStringList quoted;
  for (const auto* slot : slots) quoted << '"' + QString::fromStdString(slot->PortPath()) + '"';
  return QStringLiteral("[station]\nslots = [") + quoted.join(QStringLiteral(", ")) +
         QStringLiteral("]\n");
}

void StationWindowTest::openedJobShowsItsSectors() {
  const QString job =
      writeJob("two.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n"
                                          "[[sector]]\nnumber = 7\nfile = \"app.fls\"\n"));
  Station station;
  QVERIFY(!station.button("start")->isEnabled());
  station.openFromMenu(job);
  QCOMPARE(station.dialogs.shown.size(), 0u);
  QCOMPARE(station.dialogs.dialogFilter.left(8), QStringLiteral("Задания "));
  QTableWidget* table = station.sectors();
  QCOMPARE(table->rowCount(), 2);
  const QString files[] = {boot_, app_};
  const QString numbers[] = {QStringLiteral("5"), QStringLiteral("7")};
  for (int row = 0; row < 2; ++row) {
    QFile file(files[row]);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString digest = QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    QCOMPARE(table->item(row, 0)->text(), numbers[row]);
    QCOMPARE(table->item(row, 1)->text(), QFileInfo(files[row]).fileName());
    QCOMPARE(table->item(row, 2)->text(), digest.left(12));
    QVERIFY(!(table->item(row, 1)->flags() & Qt::ItemIsEditable));
  }
  QVERIFY(station.text("jobPath").contains(QStringLiteral("two.toml")));
  QVERIFY(station.button("start")->isEnabled());
}

void StationWindowTest::passingAndFailingSlots() {
  const auto good = Units(5000ms, 2000ms);
  const auto bad = Units(5000ms, 2000ms, {"checksum-mismatch"});
  const QString job =
      writeJob("pair.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n") +
                                slotsLine({good.get(), bad.get()}));
  Station station;
  QVERIFY(station.window->OpenJob(job));
  QTest::keyClick(station.window.get(), Qt::Key_F5);
  QVERIFY(station.window->Running());
  QVERIFY(!station.button("start")->isEnabled());
  QVERIFY(station.button("stop")->isEnabled());
  const QString goodName = QString::fromStdString(PortNameOf(good->PortPath()));
  const QString badName = QString::fromStdString(PortNameOf(bad->PortPath()));
  QCOMPARE(station.tile(1).title(), QStringLiteral("1  ") + goodName);
  QCOMPARE(station.tile(2).title(), QStringLiteral("2  ") + badName);

  // Both verdicts stand together while both units are still on their slots.
  TileView one = station.tile(1);
  TileView two = station.tile(2);
  QTRY_VERIFY_WITH_TIMEOUT(
      one.state() == QStringLiteral("ГОТОВО") && two.state() == QStringLiteral("БРАК"),
      kVerdictWait);
  QCOMPARE(one.colour(), kGreen);
  QVERIFY(one.takeOffShown());
  QVERIFY(!one.progressShown());
  QCOMPARE(two.colour(), kRed);
  QVERIFY(two.takeOffShown());
  QVERIFY(!two.cause().isEmpty());
  QCOMPARE(station.text("passed"), QStringLiteral("годных 1"));
  QCOMPARE(station.text("failed"), QStringLiteral("брак 1"));
  QCOMPARE(station.text("total"), QStringLiteral("всего 2"));

  // Every line of the log names its slot.
  const QStringList log = station.log();
  const QString goodPrefix = QStringLiteral("1 ") + goodName + QStringLiteral(": ");
  const QString badPrefix = QStringLiteral("2 ") + badName + QStringLiteral(": ");
  QVERIFY2(log.contains(goodPrefix + QStringLiteral("Программирование...")),
           qPrintable(log.join('\n')));
  QVERIFY(log.contains(badPrefix + QStringLiteral("Программирование...")));
  bool badVerdict = false;
  for (const QString& line : log) {
    if (line.startsWith(badPrefix) && line.contains(QStringLiteral("БРАК: "))) badVerdict = true;
  }
  QVERIFY(badVerdict);

  // The units are taken away: the tiles wait for the next, and the verdicts are counted once.
  QTRY_VERIFY_WITH_TIMEOUT(
      one.state() == QStringLiteral("ждёт прибор") && two.state() == QStringLiteral("ждёт прибор"),
      kVerdictWait);
  QCOMPARE(one.colour(), kGrey);
  QVERIFY(!one.takeOffShown());
  QVERIFY(!two.takeOffShown());
  QCOMPARE(station.text("total"), QStringLiteral("всего 2"));

  // The next units: programmed, and counted on top.
  QTRY_VERIFY_WITH_TIMEOUT(station.text("total") == QStringLiteral("всего 4"), kVerdictWait);
  QTRY_COMPARE(station.text("passed"), QStringLiteral("годных 2"));

  QTest::keyClick(station.window.get(), Qt::Key_F6);
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  QVERIFY(station.button("start")->isEnabled());
}

void StationWindowTest::closingDuringAUnitStopsIt() {
  // Paced as on a real line, a unit takes many seconds: it is stopped in the middle.
  const auto slot = Units(60000ms, 1000ms, {}, true);
  const QString auditPath = folder_.filePath(QStringLiteral("audit.jsonl"));
  std::string error;
  auto file = OpenAppendFile(auditPath.toStdString(), &error);
  QVERIFY2(file, error.c_str());
  const QString job =
      writeJob("one.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n") +
                               slotsLine({slot.get()}));
  Station station(std::make_shared<AuditLog>(std::move(file)));
  QVERIFY(station.window->OpenJob(job));
  QTest::keyClick(station.window.get(), Qt::Key_F5);
  TileView tile = station.tile(1);
  QTRY_COMPARE_WITH_TIMEOUT(tile.state(), QStringLiteral("сектор 5 (1 из 1)"), kVerdictWait);
  QCOMPARE(tile.colour(), kBlue);
  QVERIFY(tile.progressShown());
  QTRY_VERIFY_WITH_TIMEOUT(
      tile.tile->findChild<QProgressBar*>(QStringLiteral("progress"))->value() > 0, kVerdictWait);

  QVERIFY(station.window->close() == false);  // not yet: the unit is stopped first
  QVERIFY(station.window->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->isVisible(), kVerdictWait);
  QVERIFY(!station.window->Running());
  QTRY_COMPARE(tile.state(), QStringLiteral("ОСТАНОВЛЕН"));
  QCOMPARE(tile.colour(), kAmber);
  QVERIFY(tile.takeOffShown());
  QCOMPARE(station.text("failed"), QStringLiteral("брак 1"));

  QFile audit(auditPath);
  QVERIFY(audit.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = audit.readAll().trimmed().split('\n');
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines[0].contains("\"exit\":3"), lines[0].constData());
}

void StationWindowTest::jobsThatCannotBeOpened_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("says");
  QTest::newRow("unknown key") << QStringLiteral("[[sector]]\nfile = \"boot.fls\"\nnubmer = 1\n")
                               << QStringLiteral("bad.toml:3:");
  QTest::newRow("missing firmware")
      << QStringLiteral(
             "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n\n[[sector]]\nnumber = 2\n"
             "file = \"gone.fls\"\n")
      << QStringLiteral("bad.toml:7: sector 2");
  QTest::newRow("not TOML") << QStringLiteral("[[sector]\n") << QStringLiteral("bad.toml:1");
}

void StationWindowTest::jobsThatCannotBeOpened() {
  QFETCH(QString, body);
  QFETCH(QString, says);
  const QString good =
      writeJob("good.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n"));
  const QString bad = writeJob("bad.toml", body);
  Station station;
  station.openFromMenu(good);
  station.openFromMenu(bad);
  QCOMPARE(station.dialogs.shown.size(), 1u);
  const Shown& box = station.dialogs.shown[0];
  QVERIFY2(box.text.contains(says), qPrintable(box.text));
  QVERIFY(box.text.startsWith(QStringLiteral("Задание не открыто")));
  QCOMPARE(box.flags, 0x10u);
  // The job opened before stays, and can still be started.
  QVERIFY(station.text("jobPath").contains(QStringLiteral("good.toml")));
  QCOMPARE(station.sectors()->rowCount(), 1);
}

void StationWindowTest::startRefused_data() {
  QTest::addColumn<QStringList>("slots");
  QTest::addColumn<QString>("auditFile");
  QTest::addColumn<QString>("says");
  QTest::newRow("no slots chosen")
      << QStringList() << QString() << QStringLiteral("не указаны гнёзда");
  QTest::newRow("audit file in a missing folder")
      << QStringList{QStringLiteral("/dev/quorvex-absent")}
      << folder_.filePath(QStringLiteral("нет/журнал.jsonl")) << QStringLiteral("не открывается");
}

// A station that cannot start says why, and neither asks again nor shows a tile.
void StationWindowTest::startRefused() {
  QFETCH(QStringList, slots);
  QFETCH(QString, auditFile);
  QFETCH(QString, says);
  Station station;
  QTest::keyClick(station.window.get(), Qt::Key_F5);  // no job yet: the button is off
  QCOMPARE(station.dialogs.shown.size(), 0u);
  QVERIFY(!station.window->Running());

  const QString job =
      writeJob("noslots.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n"));
  QVERIFY(station.window->OpenJob(job));
  if (!slots.isEmpty() || !auditFile.isEmpty())
    station.answer = StationSettings{auditFile, {}, slots};
  QTest::keyClick(station.window.get(), Qt::Key_F5);
  QVERIFY(!station.window->Running());
  QCOMPARE(station.edits, 1);  // the slots are asked for when the job names none
  QCOMPARE(station.dialogs.shown.size(), 1u);
  QVERIFY2(station.dialogs.shown[0].text.contains(says), qPrintable(station.dialogs.shown[0].text));
  QVERIFY(station.window->findChild<QWidget*>(QStringLiteral("slot1")) == nullptr);
  QVERIFY(station.button("start")->isEnabled());
}

void StationWindowTest::settingsAreStored() {
  const QString path = folder_.filePath(QStringLiteral("settings.ini"));
  const StationSettings stored{QStringLiteral("/var/log/участок 2/журнал.jsonl"),
                               QStringLiteral("\"/opt/line/лампа\" --slot"),
                               {QStringLiteral("usb-path:1-1.2"), QStringLiteral("ttyUSB3")}};
  {
    auto store = MakeFileRegistryAccessor(path.toStdString());
    std::string error;
    QVERIFY2(SaveStationSettings(*store, stored, &error), error.c_str());
  }
  auto store = MakeFileRegistryAccessor(path.toStdString());
  const StationSettings read = LoadStationSettings(*store);
  QCOMPARE(read.auditFile, stored.auditFile);
  QCOMPARE(read.hook, stored.hook);
  QCOMPARE(read.slots, stored.slots);

  const StationSettings none =
      LoadStationSettings(*MakeFileRegistryAccessor(folder_.filePath("none.ini").toStdString()));
  QVERIFY(none.auditFile.isEmpty() && none.hook.isEmpty() && none.slots.isEmpty());
}

void StationWindowTest::settingsDialogTicksRememberedSlots() {
  PortIdentity plugged;
  plugged.name = "ttyUSB0";
  plugged.path = "/dev/ttyUSB0";
  plugged.description = "USB UART";
  plugged.location = "1-1.2";
  PortIdentity other;
  other.name = "ttyUSB1";
  other.path = "/dev/ttyUSB1";
  const StationSettings remembered{
      {}, {}, {QStringLiteral("usb-path:1-1.2"), QStringLiteral("ttyUSB7")}};
  StationSettingsDialog dialog(
      remembered,
      [&] {
        return std::vector{plugged, other};
      },
      nullptr);
  auto* ports = dialog.findChild<QListWidget*>(QStringLiteral("ports"));
  auto* byLocation = dialog.findChild<QCheckBox*>(QStringLiteral("byLocation"));
  QCOMPARE(ports->count(), 3);
  // The remembered place finds the adapter plugged in there; the port out for the moment stays.
  QCOMPARE(ports->item(0)->checkState(), Qt::Checked);
  QVERIFY(ports->item(0)->text().contains(QStringLiteral("USB UART")));
  QCOMPARE(ports->item(1)->checkState(), Qt::Unchecked);
  QCOMPARE(ports->item(2)->text(), QStringLiteral("ttyUSB7 — нет сейчас"));
  QCOMPARE(ports->item(2)->checkState(), Qt::Checked);
  QVERIFY(byLocation->isChecked());
  QCOMPARE(dialog.Settings().slots, remembered.slots);

  ports->item(1)->setCheckState(Qt::Checked);
  byLocation->setChecked(false);
  QCOMPARE(dialog.Settings().slots,
           (QStringList{QStringLiteral("ttyUSB0"), QStringLiteral("ttyUSB1"),
                        QStringLiteral("ttyUSB7")}));
  byLocation->setChecked(true);  // a port without a place is kept by its name
  QCOMPARE(dialog.Settings().slots,
           (QStringList{QStringLiteral("usb-path:1-1.2"), QStringLiteral("ttyUSB1"),
                        QStringLiteral("ttyUSB7")}));
}

void StationWindowTest::hookCommandLines_data() {
  QTest::addColumn<QString>("line");
  QTest::addColumn<QStringList>("words");
  QTest::newRow("empty") << QStringLiteral("  ") << QStringList();
  QTest::newRow("words") << QStringLiteral("/usr/local/bin/lamp  --slot")
                         << QStringList{QStringLiteral("/usr/local/bin/lamp"),
                                        QStringLiteral("--slot")};
  QTest::newRow("a quoted path with spaces")
      << QStringLiteral("\"C:\\Program Files\\Линия\\lamp.exe\" --slot")
      << QStringList{QStringLiteral("C:\\Program Files\\Линия\\lamp.exe"),
                     QStringLiteral("--slot")};
}

void StationWindowTest::hookCommandLines() {
  QFETCH(QString, line);
  QFETCH(QStringList, words);
  QStringList split;
  for (const std::string& word : SplitHookCommand(line)) split << QString::fromStdString(word);
  QCOMPARE(split, words);
}

void StationWindowTest::jobWithoutSlotsRunsOnTheChosenPorts() {
  const auto unit = Units(5000ms, 2000ms);
  const QString auditPath = folder_.filePath(QStringLiteral("chosen.jsonl"));
  const QString hookPath = folder_.filePath(QStringLiteral("hook.json"));
  const QString job =
      writeJob("chosen.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n"));
  Station station;
  station.answer = StationSettings{auditPath,
                                   QStringLiteral("/bin/sh -c \"cat > '%1'\"").arg(hookPath),
                                   {QString::fromStdString(unit->PortPath())}};
  QVERIFY(station.window->OpenJob(job));
  QTest::keyClick(station.window.get(), Qt::Key_F5);
  QVERIFY(station.window->Running());
  QCOMPARE(station.edits, 1);
  const QString name = QString::fromStdString(PortNameOf(unit->PortPath()));
  QCOMPARE(station.tile(1).title(), QStringLiteral("1  ") + name);
  QVERIFY2(station.text("jobPath").contains(QStringLiteral("(из настроек)")),
           qPrintable(station.text("jobPath")));

  // The unit's record goes to the settings' audit file, and to the settings' hook.
  TileView tile = station.tile(1);
  QTRY_COMPARE_WITH_TIMEOUT(tile.state(), QStringLiteral("ГОТОВО"), kVerdictWait);
  QTRY_VERIFY_WITH_TIMEOUT(ReadAll(auditPath).contains("\"exit\":0"), kVerdictWait);
  QTRY_VERIFY_WITH_TIMEOUT(ReadAll(hookPath).contains("\"command\":\"station\""), kVerdictWait);
  QVERIFY(!station.window->findChild<QAction*>(QStringLiteral("settings"))->isEnabled());

  // Stopped and started again: the chosen slots are remembered, not asked for again.
  QTest::keyClick(station.window.get(), Qt::Key_F6);
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  QTest::keyClick(station.window.get(), Qt::Key_F5);
  QVERIFY(station.window->Running());
  QCOMPARE(station.edits, 1);
  QTest::keyClick(station.window.get(), Qt::Key_F6);
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  QCOMPARE(station.dialogs.shown.size(), 0u);
}

// What the station itself says (not the loader), on the tile and in the log, is in the
// operator's language: here a record that cannot be written (a full disk) and a hook that
// fails.
void StationWindowTest::theStationsOwnWordsInRussian() {
  if (!QFile::exists(QStringLiteral("/dev/full"))) QSKIP("no /dev/full here");
  std::string error;
  auto full = OpenAppendFile("/dev/full", &error);
  QVERIFY2(full != nullptr, error.c_str());
  const auto unit = Units(5000ms, 2000ms);
  const QString job =
      writeJob("full.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n") +
                                slotsLine({unit.get()}) +
                                QStringLiteral("on-result = [\"/bin/sh\", \"-c\", \"exit 5\"]\n"));
  Station station(std::make_shared<AuditLog>(std::move(full)));
  QVERIFY(station.window->OpenJob(job));
  QVERIFY(station.window->StartStation());

  TileView tile = station.tile(1);
  QTRY_COMPARE_WITH_TIMEOUT(tile.state(), QStringLiteral("БРАК"), kVerdictWait);
  QVERIFY2(tile.cause().startsWith(QStringLiteral("запись о приборе не сохранена: ")),
           qPrintable(tile.cause()));
  const QString prefix =
      QStringLiteral("1 ") + QString::fromStdString(PortNameOf(unit->PortPath())) + ": ";
  QTRY_VERIFY2_WITH_TIMEOUT(
      station.log().contains(prefix + QStringLiteral("on-result: код выхода 5")),
      qPrintable(station.log().join('\n')), kVerdictWait);
  for (const QString& line : station.log()) {
    QVERIFY2(!line.contains(QStringLiteral("cannot write")), qPrintable(line));
  }
  QTest::keyClick(station.window.get(), Qt::Key_F6);
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
}

// «Файл → Отчёт смены»: the page holds this PC's units recorded since the counts started, not
// another PC's in the same file, nor this PC's of an earlier shift; and it is opened.
void StationWindowTest::shiftReportOfThisPcSinceTheCountsStarted() {
  const QString audit = folder_.filePath(QStringLiteral("shift-audit.jsonl"));
  Station station(nullptr, audit.toStdString());
  const auto unit = [](const std::string& time, const std::string& host, int exit) {
    return R"({"time":")" + time + R"(","host":")" + host +
           R"(","command":"station","job":"/srv/j.toml","slot":1,"port":"ttyUSB0","unit":1,"exit":)" +
           std::to_string(exit) + R"(,"seconds":25.1,"log":[]})" + "\n";
  };
  {
    QFile file(audit);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const std::string lines = unit("2020-01-01T08:00:00Z", HostName(), 0) +
                              unit(UtcNow(), HostName(), 0) + unit(UtcNow(), HostName(), 1) +
                              unit(UtcNow(), "another-pc", 0);
    file.write(lines.data(), static_cast<qint64>(lines.size()));
  }
  station.window->findChild<QAction*>(QStringLiteral("shiftReport"))->trigger();
  QTRY_VERIFY(!station.openedPage.isEmpty());
  QVERIFY(station.dialogs.shown.empty());
  const QString page = QString::fromUtf8(ReadAll(station.openedPage));
  QVERIFY2(page.contains(QStringLiteral("Всего<b>2</b>")), qPrintable(page.left(2000)));
  QVERIFY(page.contains(QStringLiteral("Брак<b>1</b>")));

  // Without an audit file there is nothing to report: said, nothing opened.
  Station without;
  without.window->findChild<QAction*>(QStringLiteral("shiftReport"))->trigger();
  QCOMPARE(without.dialogs.shown.size(), std::size_t{1});
  QVERIFY(without.openedPage.isEmpty());
}

}  // namespace quorvex::test

QTEST_MAIN(quorvex::test::StationWindowTest)
#include "StationWindowTest.moc"
