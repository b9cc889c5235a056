// The station window against simulated units put on and taken off: a job opened from the menu,
// the tiles of a passing and a failing slot with the counts and the log, a stop in the middle
// of a unit by closing the window and from F6 (which asks), a stop that waits for a slow hook
// while the window answers, jobs and slots that cannot be started (in Russian, an exception
// included), the settings: the audit file, the hook and the slots chosen from the port list
// for a job that names none; and the tiles' layout: a run after a larger one, and sixteen
// slots on a laptop's screen.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AuditLog.h"
#include "FitLabel.h"
#include "Operator.h"
#include "QuorvexVersion.h"
#include "RegistryAccessor.h"
#include "SimulatedInstrument.h"
#include "SlotTile.h"
#include "StationSettings.h"
#include "StationWindow.h"
#include "TComPort.h"
#include "WindowTestSupport.h"

namespace quorvex::test {
namespace {

using namespace std::chrono_literals;

constexpr int kVerdictWait = 20'000;
// How every line of the log begins.
const QRegularExpression kTimeOfLine(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d  "));
// The window maximised on a 1366×768 laptop, inside its title bar and the desktop's panel.
constexpr QSize kLaptopWindow(1366, 690);  // ms: a unit's run on an unpaced line takes about one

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
  // The state's word with the shape drawn before it.
  [[nodiscard]] QString drawn() const {
    return qobject_cast<FitLabel*>(label("state"))->DrawnText();
  }
  [[nodiscard]] QString cause() const { return label("cause")->text(); }
  [[nodiscard]] bool takeOffShown() const {
    return !label("footer")->isHidden() &&
           label("footer")->text() == QStringLiteral("снимите прибор");
  }
  [[nodiscard]] bool progressShown() const {
    return !tile->findChild<QProgressBar*>(QStringLiteral("progress"))->isHidden();
  }
  [[nodiscard]] QString title() const { return label("title")->text(); }
  [[nodiscard]] TileState kept() const { return tile->Model().state; }
  [[nodiscard]] QLabel* label(const char* name) const {
    return tile->findChild<QLabel*>(QString::fromLatin1(name));
  }
};

class Station {
 public:
  // `slots`, when given, makes the slots of a job that names none; `auditPath` is the audit
  // file's, for the shift's report.
  // `registry`, when given, keeps the window's settings (a new window on the same store finds
  // them); none: this window's alone.
  explicit Station(std::shared_ptr<AuditLog> audit = nullptr, SlotSource slots = {},
                   std::string auditPath = {}, std::unique_ptr<RegistryAccessor> registry = {}) {
    StationWindow::Setup setup;
    setup.dialogs = &dialogs;
    setup.audit = std::move(audit);
    setup.auditPath = std::move(auditPath);
    setup.openPage = [this](const QString& page) { openedPage = page; };
    if (slots) {
      setup.slots = std::move(slots);
      setup.slotsFromSettings = false;
    }
    // Probes five times as often as a station on a line: the same logic, in less time.
    setup.options.probeEvery = 100ms;
    setup.options.probeWait = 100ms;
    // Settings of this window alone; the operator's answer in the settings dialog is scripted.
    setup.registry = registry ? std::move(registry) : MakeSessionRegistryAccessor();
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
  // The log's lines as they are shown, each beginning with its time.
  QStringList timedLog() {
    return window->findChild<QPlainTextEdit*>(QStringLiteral("log"))
        ->toPlainText()
        .split(QLatin1Char('\n'));
  }
  // The log's lines without their times.
  QStringList log() {
    QStringList lines = timedLog();
    for (QString& line : lines) line.remove(kTimeOfLine);
    return lines;
  }
  // «Стоп» from the keyboard, saying yes if it asks.
  void stop() {
    dialogs.answers.push_back(kIdYes);
    QTest::keyClick(window.get(), Qt::Key_F6);
    dialogs.answers.clear();
  }
  QTableWidget* sectors() { return window->findChild<QTableWidget*>(QStringLiteral("sectors")); }
  QAbstractButton* button(const char* name) {
    return window->findChild<QAbstractButton*>(QString::fromLatin1(name));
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
  void stopWhileAHookRunsKeepsTheWindowAnswering();
  void stopAsksWhileAUnitIsProgrammed();
  void anExceptionWhileStartingIsShown();
  void slotsNamedTwiceAreRefusedInRussian();
  void aboutShowsTheVersion();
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
  void twoSlotsAfterSixUseTheWholeWidth();
  void sixteenSlotsFitALaptop_data();
  void sixteenSlotsFitALaptop();
  void shiftReportOfThisPcSinceTheCountsStarted();
  void scannedNumbersGoToTheUnitThatWaitedLongest();
  void countsKeptAcrossWindowsUntilReset();
  void aNumberPassedOnceIsRefusedAfter();

 private:
  // A job of `sectors` (TOML lines) and the given slots, in the test's folder.
  QString writeJob(const char* name, const QString& body);
  QString slotsLine(const std::vector<const sim::SimulatedInstrument*>& slots);
  QString jobOfOneSector() {
    return writeJob("one-sector.toml",
                    QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n"));
  }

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

namespace {

// `count` slots named as a line names them by where their adapters are plugged in, the longest
// names a slot has, on ports that are not there: tiles that wait.
SlotSource AbsentSlots(const QTemporaryDir& folder, int count) {
  return
      [&folder, count](const station::Job&, std::vector<station::SlotSpec>* slots, std::string*) {
        slots->clear();
        for (int i = 1; i <= count; ++i) {
          slots->push_back({"usb-path:1-1.4." + std::to_string(i),
                            folder.filePath(QStringLiteral("gone%1").arg(i)).toStdString()});
        }
        return true;
      };
}

}  // namespace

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
  QCOMPARE(one.kept(), TileState::Passed);
  QCOMPARE(one.drawn(), QStringLiteral("✔ ГОТОВО"));
  QCOMPARE(two.drawn(), QStringLiteral("✖ БРАК"));
  QVERIFY(one.takeOffShown());
  QVERIFY(!one.progressShown());
  QCOMPARE(two.kept(), TileState::Failed);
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
  QCOMPARE(one.kept(), TileState::Waiting);
  QVERIFY(!one.takeOffShown());
  QVERIFY(!two.takeOffShown());
  QCOMPARE(station.text("total"), QStringLiteral("всего 2"));

  // The next units: programmed, and counted on top.
  QTRY_VERIFY_WITH_TIMEOUT(station.text("total") == QStringLiteral("всего 4"), kVerdictWait);
  QTRY_COMPARE(station.text("passed"), QStringLiteral("годных 2"));

  station.stop();
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  QVERIFY(station.button("start")->isEnabled());
  for (const QString& line : station.timedLog()) {
    QVERIFY2(kTimeOfLine.match(line).hasMatch(), qPrintable(line));
  }

  // A job opened anew shows no tiles of the last run; the shift's counts go on until they are
  // reset.
  const QString total = station.text("total");
  const QString passed = station.text("passed");
  QVERIFY(station.window->OpenJob(job));
  QVERIFY(station.window->findChildren<SlotTile*>().isEmpty());
  QCOMPARE(station.text("total"), total);
  QCOMPARE(station.text("passed"), passed);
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
  QCOMPARE(tile.kept(), TileState::Programming);
  QVERIFY(tile.progressShown());
  QTRY_VERIFY_WITH_TIMEOUT(
      tile.tile->findChild<QProgressBar*>(QStringLiteral("progress"))->value() > 0, kVerdictWait);

  QVERIFY(station.window->close() == false);   // not yet: the unit is stopped first
  QCOMPARE(station.dialogs.shown.size(), 0u);  // a close stops without a question
  QVERIFY(station.window->isVisible());
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->isVisible(), kVerdictWait);
  QVERIFY(!station.window->Running());
  QTRY_COMPARE(tile.state(), QStringLiteral("ОСТАНОВЛЕН"));
  QCOMPARE(tile.kept(), TileState::Cut);
  QVERIFY(tile.takeOffShown());
  // A unit stopped is neither good nor faulty.
  QCOMPARE(station.text("failed"), QStringLiteral("брак 0"));
  QCOMPARE(station.text("stopped"), QStringLiteral("прервано 1"));

  QFile audit(auditPath);
  QVERIFY(audit.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = audit.readAll().trimmed().split('\n');
  QCOMPARE(lines.size(), 1);
  QVERIFY2(lines[0].contains("\"exit\":3"), lines[0].constData());
}

// A stop waits for every slot, and a slot for its unit's hook (up to its 10 s): the window's
// thread waits for none of it. A timer ticking every 20 ms on that thread measures the longest
// time it was held, from before «Стоп» until the station has ended.
void StationWindowTest::stopWhileAHookRunsKeepsTheWindowAnswering() {
  const auto unit = Units(60000ms, 1000ms);
  const QString job = writeJob(
      "slowhook.toml",
      QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n[station]\nslots = [\"%1\", "
                     "\"/dev/quorvex-no-such-port\"]\non-result = [\"/bin/sh\", \"-c\", "
                     "\"sleep 5\"]\n")
          .arg(QString::fromStdString(unit->PortPath())));
  Station station;
  QVERIFY(station.window->OpenJob(job));
  QVERIFY(station.window->StartStation());
  TileView withUnit = station.tile(1);
  TileView empty = station.tile(2);
  // The hook starts with the unit's verdict.
  QTRY_COMPARE_WITH_TIMEOUT(withUnit.state(), QStringLiteral("ГОТОВО"), kVerdictWait);

  QElapsedTimer clock;
  qint64 lastTick = 0;
  qint64 longest = 0;
  QTimer ticker;
  ticker.setInterval(20);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    longest = std::max(longest, now - lastTick);
    lastTick = now;
  });
  clock.start();
  ticker.start();
  QTest::keyClick(station.window.get(), Qt::Key_F6);
  QVERIFY(station.window->Running());
  QCOMPARE(station.dialogs.shown.size(), 0u);  // no unit in the middle of its run: no question
  QVERIFY(!station.button("stop")->isEnabled());
  QCOMPARE(empty.state(), QStringLiteral("останавливается…"));
  QCOMPARE(withUnit.state(), QStringLiteral("ГОТОВО"));  // the unit is still there
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  ticker.stop();
  const qint64 stopTook = clock.elapsed();

  qInfo("the window's thread held at most %lld ms through a stop of %lld ms", longest, stopTook);
  // Without the hook holding its slot the stop would prove nothing.
  QVERIFY2(stopTook >= 2000, qPrintable(QString::number(stopTook)));
  QVERIFY2(
      longest < 200,
      qPrintable(
          QStringLiteral("the window's thread was held %1 ms of %2").arg(longest).arg(stopTook)));
  QCOMPARE(empty.state(), QStringLiteral("остановлено"));
  QCOMPARE(withUnit.state(), QStringLiteral("ГОТОВО"));
  QVERIFY(station.button("start")->isEnabled());
}

// «Стоп» in the middle of a unit's run asks first; no is no stop.
void StationWindowTest::stopAsksWhileAUnitIsProgrammed() {
  const auto slot = Units(60000ms, 1000ms, {}, true);
  const QString job =
      writeJob("asks.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n") +
                                slotsLine({slot.get()}));
  Station station;
  QVERIFY(station.window->OpenJob(job));
  QVERIFY(station.window->StartStation());
  TileView tile = station.tile(1);
  QTRY_COMPARE_WITH_TIMEOUT(tile.kept(), TileState::Programming, kVerdictWait);

  QTest::keyClick(station.window.get(), Qt::Key_F6);  // answered no
  QCOMPARE(station.dialogs.shown.size(), 1u);
  const Shown& question = station.dialogs.shown[0];
  QVERIFY2(question.text.contains(QStringLiteral("гнёздах 1")), qPrintable(question.text));
  QCOMPARE(question.flags & 0x0Fu, static_cast<unsigned>(kMbYesNo));
  QVERIFY(station.button("stop")->isEnabled());
  QCOMPARE(tile.kept(), TileState::Programming);

  station.stop();  // answered yes
  QCOMPARE(station.dialogs.shown.size(), 2u);
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  QCOMPARE(tile.state(), QStringLiteral("ОСТАНОВЛЕН"));
}

// An exception while the station starts is shown as the operator's window shows one, and
// leaves the window as it was, ready for the next «Старт».
void StationWindowTest::anExceptionWhileStartingIsShown() {
  Station station(nullptr,
                  [](const station::Job&, std::vector<station::SlotSpec>*, std::string*) -> bool {
                    throw std::runtime_error("нет свободных псевдотерминалов");
                  });
  QVERIFY(station.window->OpenJob(jobOfOneSector()));
  QTest::keyClick(station.window.get(), Qt::Key_F5);
  QCOMPARE(station.dialogs.shown,
           (std::vector{Box("нет свободных псевдотерминалов.", "Quorvex", 0x10)}));
  QVERIFY(!station.window->Running());
  QVERIFY(station.window->findChildren<SlotTile*>().isEmpty());
  QVERIFY(station.button("start")->isEnabled());
}

void StationWindowTest::slotsNamedTwiceAreRefusedInRussian() {
  const QString port = folder_.filePath(QStringLiteral("ttyUSB9"));
  const QString job = writeJob(
      "twice.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n[station]\n"
                                   "slots = [\"%1\", \"%1\"]\n")
                        .arg(port));
  Station station;
  QVERIFY(station.window->OpenJob(job));
  QVERIFY(!station.window->StartStation());
  QCOMPARE(station.dialogs.shown.size(), 1u);
  QCOMPARE(station.dialogs.shown[0].text,
           QStringLiteral("Гнёзда станции не годятся:\nгнездо %1 названо дважды; каждому гнезду "
                          "нужен свой порт")
               .arg(port));
}

void StationWindowTest::aboutShowsTheVersion() {
  Station station;
  station.window->findChild<QAction*>(QStringLiteral("aboutAction"))->trigger();
  auto* about = station.window->findChild<QDialog*>(QStringLiteral("about"));
  QVERIFY(about != nullptr);
  QTRY_VERIFY(about->isVisible());
  const QString text = about->findChild<QLabel*>(QStringLiteral("aboutText"))->text();
  QVERIFY2(text.contains(QStringLiteral("Версия ") + QLatin1String(kVersion)), qPrintable(text));
  about->close();
}

void StationWindowTest::jobsThatCannotBeOpened_data() {
  QTest::addColumn<QString>("body");
  QTest::addColumn<QString>("says");
  QTest::newRow("unknown key") << QStringLiteral("[[sector]]\nfile = \"boot.fls\"\nnubmer = 1\n")
                               << QStringLiteral("строка 3: неизвестный ключ 'nubmer' в секторе 1");
  QTest::newRow("a number of the wrong type")
      << QStringLiteral("[[sector]]\nnumber = \"один\"\nfile = \"boot.fls\"\n")
      << QStringLiteral("строка 2: сектор 1: 'number' должен быть целым числом, а здесь: строка");
  QTest::newRow("missing firmware")
      << QStringLiteral(
             "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n\n[[sector]]\nnumber = 2\n"
             "file = \"gone.fls\"\n")
      << QStringLiteral("строка 7: сектор 2 (номер 2): файл ");
  QTest::newRow("a pin the file does not match")
      << QStringLiteral("[[sector]]\nnumber = 1\nfile = \"boot.fls\"\nsha256 = \"") +
             QString(64, QLatin1Char('0')) + QStringLiteral("\"\n")
      << QStringLiteral("строка 4: сектор 1 (номер 1): у файла ");
  QTest::newRow("a hook that is not there")
      << QStringLiteral(
             "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\n"
             "on-result = [\"quorvex-no-lamp\"]\n")
      << QStringLiteral(
             "строка 5: station: 'on-result' не запустить: quorvex-no-lamp не найден в PATH");
  QTest::newRow("a pattern for numbers that is none")
      << QStringLiteral(
             "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\n"
             "serial-pattern = '[0-9'\n")
      << QStringLiteral("строка 5: station: 'serial-pattern' — не регулярное выражение: ");
  // The TOML reader's own words have no Russian: they follow the line, marked as such.
  QTest::newRow("not TOML") << QStringLiteral("[[sector]\n")
                            << QStringLiteral("строка 1: файл задания не разобран: ");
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
  QVERIFY(box.text.startsWith(QStringLiteral("Задание не открыто: ") + bad + '\n'));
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
  std::vector present{plugged, other};
  StationSettingsDialog dialog(
      remembered, [&present] { return present; }, nullptr);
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

  // An adapter plugged in while the dialog is open: the list read again, the ticks kept.
  PortIdentity late;
  late.name = "ttyUSB2";
  late.path = "/dev/ttyUSB2";
  present.push_back(late);
  dialog.findChild<QPushButton*>(QStringLiteral("refreshPorts"))->click();
  QCOMPARE(ports->count(), 4);
  QCOMPARE(ports->item(2)->text(), QStringLiteral("ttyUSB2"));
  QCOMPARE(ports->item(2)->checkState(), Qt::Unchecked);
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
  station.stop();
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  QTest::keyClick(station.window.get(), Qt::Key_F5);
  QVERIFY(station.window->Running());
  QCOMPARE(station.edits, 1);
  station.stop();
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
  // The failing hook is said on its tile too, not only in the log.
  QCOMPARE(tile.label("hook")->text(), QStringLiteral("⚠ on-result: код выхода 5"));
  QVERIFY(!tile.label("hook")->isHidden());
  for (const QString& line : station.log()) {
    QVERIFY2(!line.contains(QStringLiteral("cannot write")), qPrintable(line));
  }
  station.stop();
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
}

// The tiles are laid out afresh for each run: nothing of a run with more slots is left, and two
// tiles share the whole width.
void StationWindowTest::twoSlotsAfterSixUseTheWholeWidth() {
  int count = 6;
  Station station(nullptr,
                  [this, &count](const station::Job& job, std::vector<station::SlotSpec>* slots,
                                 std::string* error) {
                    return AbsentSlots(folder_, count)(job, slots, error);
                  });
  station.window->setWindowState(Qt::WindowNoState);
  station.window->resize(kLaptopWindow);
  QVERIFY(station.window->OpenJob(jobOfOneSector()));
  QVERIFY(station.window->StartStation());
  QTRY_COMPARE(station.tile(6).kept(), TileState::NoPort);
  station.window->StopStation();
  QTRY_VERIFY(!station.window->Running());

  count = 2;
  QVERIFY(station.window->OpenJob(jobOfOneSector()));
  QVERIFY(station.window->StartStation());
  QTRY_COMPARE(station.tile(2).kept(), TileState::NoPort);
  QCOMPARE(station.window->findChildren<SlotTile*>().size(), 2);
  auto* grid = station.window->findChild<QWidget*>(QStringLiteral("tiles"));
  QTRY_VERIFY(grid->layout() != nullptr && !grid->layout()->geometry().isEmpty());
  const QRect one = station.tile(1).tile->geometry();
  const QRect two = station.tile(2).tile->geometry();
  const QRect room = grid->contentsRect();
  // Side by side, each close to half the width, together nearly all of it.
  QCOMPARE(one.top(), two.top());
  QVERIFY2(
      one.width() + two.width() >= room.width() * 9 / 10,
      qPrintable(
          QStringLiteral("%1 + %2 of %3").arg(one.width()).arg(two.width()).arg(room.width())));
  QVERIFY(std::abs(one.width() - two.width()) <= 2);
  station.window->StopStation();
  QTRY_VERIFY(!station.window->Running());
}

void StationWindowTest::sixteenSlotsFitALaptop_data() {
  QTest::addColumn<bool>("logShown");
  QTest::newRow("the log folded") << false;
  QTest::newRow("the log shown") << true;
}

// Sixteen tiles in the window of a 1366×768 laptop, each in a state with much to say: every
// tile inside the window, and every word on it whole at a size it may be drawn at.
void StationWindowTest::sixteenSlotsFitALaptop() {
  QFETCH(bool, logShown);
  Station station(nullptr, AbsentSlots(folder_, 16));
  station.window->setWindowState(Qt::WindowNoState);
  station.window->resize(kLaptopWindow);
  QVERIFY(station.window->OpenJob(jobOfOneSector()));
  QVERIFY(station.window->StartStation());
  QTRY_COMPARE(station.tile(16).kept(), TileState::NoPort);
  auto* log = station.window->findChild<QAction*>(QStringLiteral("logAction"));
  if (log->isChecked() != logShown) log->trigger();

  for (int slot = 1; slot <= 16; ++slot) {
    SlotTile* tile = station.tile(slot).tile;
    TileModel model = tile->Model();
    switch (slot % 4) {
      case 0:
        model.state = TileState::Programming;
        model.sector = 12;
        model.sectorIndex = 10;
        model.sectors = 12;
        model.percent = 45;
        break;
      case 1:
        model.state = TileState::Failed;
        model.exit = 1;
        model.cause = QStringLiteral("Контрольная сумма сектора 7 не совпала после записи");
        break;
      case 2:
        model.state = TileState::Cut;
        model.exit = 4;
        model.cause = QStringLiteral("перезапись не разрешена заданием: сектор 7 уже записан");
        break;
      default:
        model.state = TileState::Passed;
        model.hookTrouble = QStringLiteral("on-result: код выхода 5: принтер этикеток молчит");
        break;
    }
    // Without a port: alone, and beside a verdict kept for a unit that may still be there.
    if (slot == 13) model.portCause = QStringLiteral("не найден");
    if (slot == 16) {
      model.state = TileState::NoPort;
      model.portCause = QStringLiteral("тот же порт, что у гнезда 12");
    }
    // A job that numbers its units: each unit's number with its run, and a unit waiting for
    // its number whose last scan was refused.
    model.serial = QStringLiteral("SN-2026-0012345");
    if (slot == 14) {
      model.state = TileState::Number;
      model.next = true;
      model.refused = QStringLiteral("SN-2026-0012345");
      model.refusedWhy = QStringLiteral("прибор с этим номером уже прошёл с этой прошивкой");
    }
    model.counts = {1234, 56, 7};
    tile->Show(model);
  }
  QTest::qWait(100);  // laid out and painted

  // Its minimum size would have grown the window past the screen.
  QCOMPARE(station.window->size(), kLaptopWindow);
  const QRect window(QPoint(0, 0), kLaptopWindow);
  for (int slot = 1; slot <= 16; ++slot) {
    SlotTile* tile = station.tile(slot).tile;
    const QString where = QStringLiteral("slot %1").arg(slot);
    const QRect placed(tile->mapTo(station.window.get(), QPoint(0, 0)), tile->size());
    QVERIFY2(window.contains(placed), qPrintable(where));
    for (QLabel* label : tile->findChildren<QLabel*>()) {
      if (label->isHidden() || label->text().isEmpty()) continue;
      const QString what = where + QLatin1Char(' ') + label->objectName();
      QVERIFY2(tile->rect().contains(label->geometry()), qPrintable(what));
      if (auto* fit = qobject_cast<FitLabel*>(label)) {
        const QFont drawn = fit->DrawnFont();
        const QFontMetricsF metrics(drawn);
        QVERIFY2(drawn.pointSizeF() >= fit->SmallestPoints(), qPrintable(what));
        QVERIFY2(metrics.horizontalAdvance(fit->DrawnText()) <= fit->contentsRect().width(),
                 qPrintable(what));
        QVERIFY2(metrics.height() <= fit->contentsRect().height(), qPrintable(what));
      } else {
        QVERIFY2(label->heightForWidth(label->width()) <= label->height(), qPrintable(what));
      }
    }
    auto* progress = tile->findChild<QProgressBar*>(QStringLiteral("progress"));
    if (!progress->isHidden()) {
      QVERIFY2(progress->height() >= progress->minimumSizeHint().height(), qPrintable(where));
    }
  }
  station.window->StopStation();
  QTRY_VERIFY(!station.window->Running());
}

// «Файл → Отчёт смены»: the page holds this PC's units recorded since the counts started, not
// another PC's in the same file, nor this PC's of an earlier shift; and it is opened.
void StationWindowTest::shiftReportOfThisPcSinceTheCountsStarted() {
  const QString audit = folder_.filePath(QStringLiteral("shift-audit.jsonl"));
  Station station(nullptr, {}, audit.toStdString());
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

  // A window started again mid-shift reports from the counts' kept reset, not from its opening:
  // here a reset on the first of January 2020 takes in the unit of that morning.
  const QString store = folder_.filePath(QStringLiteral("report-counts.ini"));
  QFile::remove(store);
  {
    auto writer = MakeFileRegistryAccessor(store.toStdString());
    writer->SetRootKey(RootKey::LocalMachine);  // as the window keeps its settings
    ShiftCounts kept;
    kept.since = std::chrono::system_clock::time_point(std::chrono::seconds(1577836800));
    std::string error;
    QVERIFY2(SaveShiftCounts(*writer, kept, &error), error.c_str());
  }
  Station restarted(nullptr, {}, audit.toStdString(),
                    MakeFileRegistryAccessor(store.toStdString()));
  // Shown in local time, as the operator reads the wall clock.
  QCOMPARE(restarted.text("since"),
           QStringLiteral("с ") +
               QDateTime::fromSecsSinceEpoch(1577836800).toString(QStringLiteral("dd.MM HH:mm")));
  restarted.window->findChild<QAction*>(QStringLiteral("shiftReport"))->trigger();
  QTRY_VERIFY(!restarted.openedPage.isEmpty());
  const QString fromReset = QString::fromUtf8(ReadAll(restarted.openedPage));
  QVERIFY2(fromReset.contains(QStringLiteral("Всего<b>3</b>")), qPrintable(fromReset.left(2000)));

  // Without an audit file there is nothing to report: said, nothing opened.
  Station without;
  without.window->findChild<QAction*>(QStringLiteral("shiftReport"))->trigger();
  QCOMPARE(without.dialogs.shown.size(), std::size_t{1});
  QVERIFY(without.openedPage.isEmpty());
}

namespace {

// A scanner typing `text` into whatever has the keyboard's focus, then Enter. On a Russian
// layout its text is Cyrillic, which QTest::keyClicks does not type.
void Scan(const QString& text) {
  QWidget* focus = QApplication::focusWidget();
  if (focus == nullptr) qFatal("nothing has the keyboard's focus");
  for (const QChar c : text) {
    const auto key = static_cast<Qt::Key>(c.toUpper().unicode());
    QTest::sendKeyEvent(QTest::Press, focus, key, QString(c), Qt::NoModifier);
    QTest::sendKeyEvent(QTest::Release, focus, key, QString(c), Qt::NoModifier);
  }
  QTest::keyClick(focus, Qt::Key_Return);
}

}  // namespace

// Units of a job that numbers them wait for their numbers; a scan goes to the unit that has
// waited longest, or to the tile clicked; a number off the job's pattern is refused on the tile
// it was meant for until the next scan; the number stays on the tile with the unit's verdict.
// No key a scanner sends reaches a button: the keyboard's focus is the scan input's alone.
void StationWindowTest::scannedNumbersGoToTheUnitThatWaitedLongest() {
  const auto first = Units(60'000ms, 1000ms);
  const auto second = Units(60'000ms, 1000ms);
  // The second slot's port appears once the first slot's unit waits: it has waited longer.
  const QString later = folder_.filePath(QStringLiteral("later-port"));
  QFile::remove(later);
  const QString job = writeJob(
      "numbered.toml",
      QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n[station]\nslots = [\"") +
          QString::fromStdString(first->PortPath()) + QStringLiteral("\", \"") + later +
          QStringLiteral("\"]\nserial = \"scan\"\nserial-once = false\n"
                         "serial-pattern = '[A-Z][0-9]+'\n"));
  Station station;
  QVERIFY(station.window->OpenJob(job));
  QVERIFY(station.window->StartStation());
  QVERIFY(station.dialogs.shown.empty());
  auto* scan = station.window->findChild<QLineEdit*>(QStringLiteral("scan"));
  QVERIFY(scan != nullptr && scan->isVisible());
  TileView one = station.tile(1);
  TileView two = station.tile(2);
  QTRY_COMPARE_WITH_TIMEOUT(one.state(), QStringLiteral("СКАНИРУЙТЕ НОМЕР"), kVerdictWait);
  QCOMPARE(one.label("footer")->text(), QStringLiteral("следующий номер"));
  QVERIFY(QFile::link(QString::fromStdString(second->PortPath()), later));
  QTRY_COMPARE_WITH_TIMEOUT(two.state(), QStringLiteral("СКАНИРУЙТЕ НОМЕР"), kVerdictWait);
  QVERIFY(!GetsNextNumber(two.tile->Model()));

  // Whatever the operator's keyboard did, a scan lands in the scan input, never on «Стоп».
  QTest::keyClick(station.window.get(), Qt::Key_Tab);
  QTest::keyClick(station.window.get(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget(), scan);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // an empty line: nothing

  // The tile clicked gets the next scan: here one off the job's pattern, refused on that tile.
  QTest::mouseClick(two.tile, Qt::LeftButton);
  QVERIFY(GetsNextNumber(two.tile->Model()));
  QVERIFY(!GetsNextNumber(one.tile->Model()));
  Scan(QStringLiteral("x1"));
  QTRY_COMPARE(two.drawn(), QStringLiteral("✖ НЕ ПРИНЯТ"));
  QCOMPARE(two.title(), QStringLiteral("2  № x1"));
  QCOMPARE(two.cause(), QStringLiteral("не подходит под serial-pattern задания"));
  QCOMPARE(one.state(), QStringLiteral("СКАНИРУЙТЕ НОМЕР"));
  QVERIFY(GetsNextNumber(one.tile->Model()));

  // Scanned on a Russian layout: the unit that has waited longest gets it, as the keys pressed.
  Scan(QStringLiteral("Ф7"));
  QTRY_VERIFY_WITH_TIMEOUT(one.state() == QStringLiteral("ГОТОВО"), kVerdictWait);
  QCOMPARE(one.title(), QStringLiteral("1  № A7"));
  QCOMPARE(two.state(), QStringLiteral("СКАНИРУЙТЕ НОМЕР"));  // the refusal is over
  QCOMPARE(two.label("footer")->text(), QStringLiteral("следующий номер"));
  Scan(QStringLiteral("B8"));
  QTRY_VERIFY_WITH_TIMEOUT(two.state() == QStringLiteral("ГОТОВО"), kVerdictWait);
  QCOMPARE(two.title(), QStringLiteral("2  № B8"));

  // A number scanned while no unit waits for one is said beside the input.
  Scan(QStringLiteral("C9"));
  QTRY_VERIFY(station.text("scanSaid").contains(QStringLiteral("C9")));
  QVERIFY(station.window->Running());
  QVERIFY(station.dialogs.shown.empty());
  // Said in the log too, for its slot.
  const QStringList log = station.log();
  QVERIFY2(std::any_of(log.begin(), log.end(),
                       [](const QString& line) {
                         return line.startsWith(QStringLiteral("2 ")) &&
                                line.endsWith(QStringLiteral(": номер x1 не принят: не подходит "
                                                             "под serial-pattern задания"));
                       }),
           qPrintable(log.join('\n')));
  station.stop();
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  QFile::remove(later);
}

// A job that gives a number once needs the audit file to know the numbers passed: without one
// the window says so and does not start; with one, a number that passed is refused for the next
// unit, as the records are read.
void StationWindowTest::aNumberPassedOnceIsRefusedAfter() {
  const auto units = Units(4000ms, 500ms);
  const QString job =
      writeJob("once.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n") +
                                slotsLine({units.get()}) + QStringLiteral("serial = \"scan\"\n"));
  {
    Station without;
    QVERIFY(without.window->OpenJob(job));
    QVERIFY(!without.window->StartStation());
    QCOMPARE(without.dialogs.shown.size(), std::size_t{1});
    QVERIFY2(without.dialogs.shown[0].text.contains(QStringLiteral("serial-once")),
             qPrintable(without.dialogs.shown[0].text));
  }
  const QString audit = folder_.filePath(QStringLiteral("once.jsonl"));
  QFile::remove(audit);
  Station station(nullptr, {}, audit.toStdString());
  station.answer = StationSettings{audit, {}, {}};
  QVERIFY(station.window->EditSettings());
  QVERIFY(station.window->OpenJob(job));
  QVERIFY(station.window->StartStation());
  TileView tile = station.tile(1);
  QTRY_COMPARE_WITH_TIMEOUT(tile.state(), QStringLiteral("СКАНИРУЙТЕ НОМЕР"), kVerdictWait);
  Scan(QStringLiteral("A1"));
  QTRY_VERIFY2_WITH_TIMEOUT(station.text("passed") == QStringLiteral("годных 1"),
                            qPrintable(station.log().join('\n')), kVerdictWait);
  // The next unit on the slot.
  QTRY_COMPARE_WITH_TIMEOUT(tile.state(), QStringLiteral("СКАНИРУЙТЕ НОМЕР"), kVerdictWait);
  Scan(QStringLiteral("A1"));
  QTRY_COMPARE_WITH_TIMEOUT(tile.drawn(), QStringLiteral("✖ НЕ ПРИНЯТ"), kVerdictWait);
  QCOMPARE(tile.cause(), QStringLiteral("прибор с этим номером уже прошёл с этой прошивкой"));
  station.stop();
  QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
}

// The shift's counts, for the station and for each slot, and the time of their reset outlive
// the window; «Сбросить счётчики» starts them from zero while the station runs on.
void StationWindowTest::countsKeptAcrossWindowsUntilReset() {
  const QString store = folder_.filePath(QStringLiteral("counts.ini"));
  QFile::remove(store);
  const auto unit = Units(60'000ms, 1000ms);
  const QString job =
      writeJob("counted.toml", QStringLiteral("[[sector]]\nnumber = 5\nfile = \"boot.fls\"\n") +
                                   slotsLine({unit.get()}));
  // The first window on this PC starts the shift, kept at once: its report begins there.
  {
    Station first(nullptr, {}, {}, MakeFileRegistryAccessor(store.toStdString()));
    auto reader = MakeFileRegistryAccessor(store.toStdString());
    reader->SetRootKey(RootKey::LocalMachine);  // as the window keeps its settings
    const std::optional<ShiftCounts> kept = LoadShiftCounts(*reader);
    QVERIFY(kept.has_value());
    QCOMPARE(kept->since, first.window->Shift().since);
    QCOMPARE(kept->station.Total(), 0);
  }
  std::chrono::system_clock::time_point since;
  ShiftCounts after;
  {
    Station station(nullptr, {}, {}, MakeFileRegistryAccessor(store.toStdString()));
    since = station.window->Shift().since;
    QVERIFY(station.window->OpenJob(job));
    QVERIFY(station.window->StartStation());
    QTRY_COMPARE_WITH_TIMEOUT(station.text("passed"), QStringLiteral("годных 1"), kVerdictWait);
    QCOMPARE(station.tile(1).label("counts")->text(),
             QStringLiteral("годных 1  брак 0  прервано 0  всего 1"));
    station.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!station.window->Running(), kVerdictWait);
  }
  {
    Station again(nullptr, {}, {}, MakeFileRegistryAccessor(store.toStdString()));
    QCOMPARE(again.text("passed"), QStringLiteral("годных 1"));
    QCOMPARE(again.text("total"), QStringLiteral("всего 1"));
    QCOMPARE(again.window->Shift().since, since);
    QCOMPARE(again.window->Shift().OfSlot(1).passed, 1);
    QVERIFY(again.text("since").startsWith(QStringLiteral("с ")));
    QVERIFY(again.window->OpenJob(job));
    QVERIFY(again.window->StartStation());
    QCOMPARE(again.tile(1).label("counts")->text(),
             QStringLiteral("годных 1  брак 0  прервано 0  всего 1"));
    // A shift change, the station running on.
    again.window->findChild<QAction*>(QStringLiteral("resetCounts"))->trigger();
    QVERIFY(again.window->Running());
    QCOMPARE(again.text("total"), QStringLiteral("всего 0"));
    QCOMPARE(again.tile(1).label("counts")->text(),
             QStringLiteral("годных 0  брак 0  прервано 0  всего 0"));
    QVERIFY(again.window->Shift().since >= since);
    since = again.window->Shift().since;
    again.window->StopStation();
    QTRY_VERIFY_WITH_TIMEOUT(!again.window->Running(), kVerdictWait);
    // The unit on the slot, new to this window's station, may have ended since the reset.
    after = again.window->Shift();
  }
  Station third(nullptr, {}, {}, MakeFileRegistryAccessor(store.toStdString()));
  QCOMPARE(third.window->Shift().since, since);
  QCOMPARE(third.window->Counts().Total(), after.station.Total());
  QCOMPARE(third.window->Shift().OfSlot(1).Total(), after.OfSlot(1).Total());
  QVERIFY(after.station.Total() <= 1);
}

}  // namespace quorvex::test

QTEST_MAIN(quorvex::test::StationWindowTest)
#include "StationWindowTest.moc"
