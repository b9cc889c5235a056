// A tile's state as data: what each thing a slot reports makes of it, and how each state reads
// from across a room: text that stands out from its colour, and verdicts that differ in
// lightness as well as hue, also to eyes that do not tell red from green.
#include <QColor>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "Contrast.h"
#include "TileModel.h"

namespace quorvex::test {
namespace {

using station::SlotState;
using station::SlotStatus;

// Small text (a unit's cause, a hook's complaint) reads from 4.5:1; the large words need 3.
constexpr double kSmallTextContrast = 4.5;
// Passed against failed, the two verdicts a line acts on, apart as large text is from its
// background; any two verdicts at least half that.
constexpr double kPassFailApart = 3.0;
constexpr double kVerdictsApart = 1.5;

SlotStatus Status(SlotState state, int exit = 0, const char* cause = "") {
  SlotStatus status;
  status.slot = 1;
  status.state = state;
  status.exit = exit;
  status.cause = cause;
  status.sector = 7;
  status.sectorIndex = 2;
  status.sectors = 3;
  return status;
}

// The slot's port is gone or unusable; `unit` nonzero: with that unit's verdict kept.
SlotStatus Absent(int unit, int exit = 0, const char* cause = "") {
  SlotStatus status = Status(SlotState::Absent, exit, cause);
  status.unit = unit;
  status.portCause = "не найден";
  return status;
}

TileModel Tile(TileState state, int exit = 0) {
  TileModel tile;
  tile.slot = 1;
  tile.port = QStringLiteral("ttyUSB0");
  tile.state = state;
  tile.exit = exit;
  return tile;
}

// How a colour looks to someone without red (protanopia) or green (deuteranopia) cones: the
// linear-light transforms of Machado, Oliveira and Fernandes (2009) at full severity.
using Matrix = std::array<std::array<double, 3>, 3>;
constexpr Matrix kProtanopia{{{0.152286, 1.052583, -0.204868},
                              {0.114503, 0.786281, 0.099216},
                              {-0.003882, -0.048116, 1.051998}}};
constexpr Matrix kDeuteranopia{{{0.367322, 0.860646, -0.227968},
                                {0.280085, 0.672501, 0.047413},
                                {-0.011820, 0.042940, 0.968881}}};
constexpr Matrix kTypical{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
// In the order of verdictsApartInLightness's rows.
constexpr std::array kVisions{kTypical, kProtanopia, kDeuteranopia};

double ToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double ToScreen(double c) {
  return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

QColor SeenWith(const Matrix& vision, const QColor& colour) {
  const std::array<double, 3> in{ToLinear(colour.redF()), ToLinear(colour.greenF()),
                                 ToLinear(colour.blueF())};
  std::array<double, 3> out{};
  for (std::size_t row = 0; row < 3; ++row) {
    double sum = 0;
    for (std::size_t column = 0; column < 3; ++column) sum += vision[row][column] * in[column];
    out[row] = ToScreen(std::clamp(sum, 0.0, 1.0));
  }
  return QColor::fromRgbF(static_cast<float>(out[0]), static_cast<float>(out[1]),
                          static_cast<float>(out[2]));
}

}  // namespace

class TileLookTest final : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void contrastOfKnownPairs_data();
  void contrastOfKnownPairs();
  void everyStateReads_data();
  void everyStateReads();
  void verdictsApartInLightness_data();
  void verdictsApartInLightness();
  void whatASlotReportsMakesOfItsTile();
  void aUnitWaitingForItsNumber();
  void whichTileGetsTheNextNumber_data();
  void whichTileGetsTheNextNumber();
};

void TileLookTest::contrastOfKnownPairs_data() {
  QTest::addColumn<QColor>("a");
  QTest::addColumn<QColor>("b");
  QTest::addColumn<double>("ratio");
  QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
  QTest::newRow("a colour on itself")
      << QColor(0xEF, 0x6C, 0x00) << QColor(0xEF, 0x6C, 0x00) << 1.0;
  // The amber the tiles had with white text: too little for large text.
  QTest::newRow("white on the old amber") << QColor(Qt::white) << QColor(0xEF, 0x8F, 0x00) << 2.44;
}

void TileLookTest::contrastOfKnownPairs() {
  QFETCH(QColor, a);
  QFETCH(QColor, b);
  QFETCH(double, ratio);
  QVERIFY2(std::abs(ContrastRatio(a, b) - ratio) < 0.01,
           qPrintable(QString::number(ContrastRatio(a, b))));
  QCOMPARE(ContrastRatio(a, b), ContrastRatio(b, a));
}

void TileLookTest::everyStateReads_data() {
  QTest::addColumn<int>("state");
  QTest::addColumn<int>("exit");
  QTest::addColumn<QString>("symbol");
  QTest::addColumn<QString>("word");
  const auto row = [](const char* name, TileState state, int exit, const char* symbol,
                      const char* word) {
    QTest::newRow(name) << static_cast<int>(state) << exit << QString::fromUtf8(symbol)
                        << QString::fromUtf8(word);
  };
  row("idle", TileState::Idle, 0, "", "запуск…");
  row("waiting", TileState::Waiting, 0, "", "ждёт прибор");
  row("programming", TileState::Programming, 0, "", "сектор 0 (0 из 0)");
  row("passed", TileState::Passed, 0, "✔", "ГОТОВО");
  row("failed", TileState::Failed, 1, "✖", "БРАК");
  row("stopped", TileState::Cut, 3, "■", "ОСТАНОВЛЕН");
  row("declined", TileState::Cut, 4, "■", "НЕ ЗАПИСАН");
  row("stopping", TileState::Stopping, 0, "", "останавливается…");
  row("stopped station", TileState::Stopped, 0, "", "остановлено");
  row("number wanted", TileState::Number, 0, "", "СКАНИРУЙТЕ НОМЕР");
}

// Every state's words, and its text against its colour: dark on light, white on dark, apart
// enough for the small text of a cause.
void TileLookTest::everyStateReads() {
  QFETCH(int, state);
  QFETCH(int, exit);
  QFETCH(QString, symbol);
  QFETCH(QString, word);
  const TileLook look = LookOf(Tile(static_cast<TileState>(state), exit));
  QCOMPARE(look.symbol, symbol);
  QCOMPARE(look.word, word);
  const double contrast = ContrastRatio(look.text, look.background);
  QVERIFY2(contrast >= kSmallTextContrast, qPrintable(QString::number(contrast)));
  QCOMPARE(look.text, ReadableTextOn(look.background));
  QVERIFY(ContrastRatio(HookTroubleText(), HookTroubleBackground()) >= kSmallTextContrast);
}

void TileLookTest::verdictsApartInLightness_data() {
  QTest::addColumn<int>("vision");
  QTest::newRow("typical") << 0;
  QTest::newRow("protanopia") << 1;
  QTest::newRow("deuteranopia") << 2;
}

void TileLookTest::verdictsApartInLightness() {
  QFETCH(int, vision);
  const Matrix& seen = kVisions[static_cast<std::size_t>(vision)];
  const QColor passed = SeenWith(seen, LookOf(Tile(TileState::Passed)).background);
  const QColor failed = SeenWith(seen, LookOf(Tile(TileState::Failed, 1)).background);
  const QColor cut = SeenWith(seen, LookOf(Tile(TileState::Cut, 3)).background);
  QVERIFY2(ContrastRatio(passed, failed) >= kPassFailApart,
           qPrintable(QString::number(ContrastRatio(passed, failed))));
  QVERIFY2(ContrastRatio(passed, cut) >= kVerdictsApart,
           qPrintable(QString::number(ContrastRatio(passed, cut))));
  QVERIFY2(ContrastRatio(cut, failed) >= kVerdictsApart,
           qPrintable(QString::number(ContrastRatio(cut, failed))));
}

// Each case: what happens to a slot's tile, in order, and what it says then.
void TileLookTest::whatASlotReportsMakesOfItsTile() {
  struct Case {
    const char* name;
    std::function<TileModel()> happen;
    TileState state;
    const char* word;
  };
  const std::vector<Case> cases = {
      {"a slot waits", [] { return Applied(Tile(TileState::Idle), Status(SlotState::Waiting)); },
       TileState::Waiting, "ждёт прибор"},
      {"a unit programmed",
       [] { return Applied(Tile(TileState::Waiting), Status(SlotState::Programming)); },
       TileState::Programming, "сектор 7 (2 из 3)"},
      {"a unit stopped is neither good nor faulty",
       [] { return Applied(Tile(TileState::Programming), Status(SlotState::Failed, 3, "Стоп")); },
       TileState::Cut, "ОСТАНОВЛЕН"},
      {"a stop leaves a verdict",
       [] { return StopAsked(Applied(Tile(TileState::Waiting), Status(SlotState::Passed))); },
       TileState::Passed, "ГОТОВО"},
      {"a stop turns a waiting slot to stopping",
       [] { return StopAsked(Tile(TileState::Waiting)); }, TileState::Stopping, "останавливается…"},
      {"a slot that goes back to waiting during a stop still stops",
       [] { return Applied(StopAsked(Tile(TileState::Passed)), Status(SlotState::Removed)); },
       TileState::Stopping, "останавливается…"},
      {"the end leaves a verdict",
       [] {
         return StationEnded(
             StopAsked(Applied(Tile(TileState::Programming), Status(SlotState::Failed, 1, "x"))));
       },
       TileState::Failed, "БРАК"},
      {"the end stops a stopping slot",
       [] { return StationEnded(StopAsked(Tile(TileState::Waiting))); }, TileState::Stopped,
       "остановлено"},
      {"a slot without its port is never free",
       [] { return Applied(Tile(TileState::Waiting), Absent(0)); }, TileState::NoPort, "НЕТ ПОРТА"},
      {"a failed unit keeps its verdict when the port goes",
       [] {
         return Applied(Applied(Tile(TileState::Programming), Status(SlotState::Failed, 1, "x")),
                        Absent(9, 1, "x"));
       },
       TileState::Failed, "БРАК"},
      {"a verdict kept without a port, seen first",
       [] { return Applied(Tile(TileState::Idle), Absent(9, 0)); }, TileState::Passed, "ГОТОВО"},
  };
  for (const Case& c : cases) {
    const TileModel tile = c.happen();
    QVERIFY2(tile.state == c.state, c.name);
    QVERIFY2(LookOf(tile).word == QString::fromUtf8(c.word), c.name);
  }

  // What the operator must know before taking a unit off: that its port is gone, or that it
  // was left on its slot across a stop and a start.
  QCOMPARE(LookOf(Applied(Tile(TileState::Failed, 1), Absent(9, 1, "x"))).footer,
           QStringLiteral("нет порта: не найден"));
  QCOMPARE(LookOf(Applied(Tile(TileState::Waiting), Absent(0))).footer,
           QStringLiteral("не найден"));
  SlotStatus left = Status(SlotState::Passed);
  left.fromLastRun = true;
  QCOMPARE(LookOf(Applied(Tile(TileState::Idle), left)).footer,
           QStringLiteral("с прошлого запуска — снимите прибор"));
  QVERIFY(LookOf(Applied(Applied(Tile(TileState::Idle), left), Status(SlotState::Removed)))
              .footer.isEmpty());

  // A failing hook stays on its tile through the unit's removal, until the next unit starts.
  TileModel tile =
      WithHookTrouble(Tile(TileState::Passed), QStringLiteral("on-result: код выхода 5"));
  tile = Applied(tile, Status(SlotState::Removed));
  QCOMPARE(tile.hookTrouble, QStringLiteral("on-result: код выхода 5"));
  tile = Applied(tile, Status(SlotState::Programming));
  QVERIFY(tile.hookTrouble.isEmpty());
  // A cause is the failed unit's only.
  tile = Applied(tile, Status(SlotState::Failed, 1, "контрольная сумма"));
  QCOMPARE(tile.cause, QStringLiteral("контрольная сумма"));
  tile = Applied(tile, Status(SlotState::Removed));
  QVERIFY(tile.cause.isEmpty());
}

namespace {

SlotStatus Numbered(SlotState state, const char* serial, bool next = false) {
  SlotStatus status = Status(state);
  status.serial = serial;
  status.next = next;
  return status;
}

}  // namespace

// A unit found on a slot of a job that numbers its units: it waits for its number, a refused
// number is said large until the next scan, and the accepted number stays with the unit's run
// and its verdict, but not with the next unit.
void TileLookTest::aUnitWaitingForItsNumber() {
  TileModel tile = Applied(Tile(TileState::Waiting), Numbered(SlotState::Serial, "", true));
  QCOMPARE(tile.state, TileState::Number);
  QCOMPARE(LookOf(tile).footer, QStringLiteral("следующий номер"));
  QVERIFY(LookOf(tile).number.isEmpty());

  tile = WithRefusal(tile, QStringLiteral("X-1"), QStringLiteral("пустой номер"));
  QCOMPARE(LookOf(tile).word, QStringLiteral("НЕ ПРИНЯТ"));
  QCOMPARE(LookOf(tile).symbol, QStringLiteral("✖"));
  QCOMPARE(LookOf(tile).number, QStringLiteral("№ X-1"));
  QCOMPARE(LookOf(tile).causeText, QStringLiteral("пустой номер"));
  QVERIFY(LookOf(tile).cause);
  // Another unit found waiting elsewhere changes this one's mark, not what was said of its scan.
  tile = Applied(tile, Numbered(SlotState::Serial, "", false));
  QCOMPARE(LookOf(tile).word, QStringLiteral("НЕ ПРИНЯТ"));
  QVERIFY(LookOf(tile).footer.isEmpty());
  QCOMPARE(LookOf(WithoutRefusal(tile)).word, QStringLiteral("СКАНИРУЙТЕ НОМЕР"));
  QVERIFY(LookOf(WithoutRefusal(tile)).number.isEmpty());

  tile = Applied(tile, Numbered(SlotState::Programming, "A123"));
  QCOMPARE(LookOf(tile).number, QStringLiteral("№ A123"));
  QVERIFY(tile.refused.isEmpty());
  QVERIFY(!LookOf(tile).cause);
  tile = Applied(tile, Numbered(SlotState::Passed, "A123"));
  QCOMPARE(LookOf(tile).number, QStringLiteral("№ A123"));
  QCOMPARE(LookOf(StopAsked(tile)).number, QStringLiteral("№ A123"));
  tile = Applied(tile, Numbered(SlotState::Removed, ""));
  QVERIFY(LookOf(tile).number.isEmpty());
  tile = Applied(tile, Numbered(SlotState::Serial, ""));
  QVERIFY(LookOf(tile).number.isEmpty());

  // A unit taken off before its number: what was refused for it goes with it.
  tile = Applied(WithRefusal(tile, QStringLiteral("B"), QStringLiteral("x")),
                 Status(SlotState::Removed));
  QCOMPARE(tile.state, TileState::Waiting);
  QVERIFY(tile.refused.isEmpty());
  // A stop asked while a unit waits for its number.
  QCOMPARE(StopAsked(Applied(tile, Numbered(SlotState::Serial, ""))).state, TileState::Stopping);
}

void TileLookTest::whichTileGetsTheNextNumber_data() {
  QTest::addColumn<int>("state");
  QTest::addColumn<bool>("next");    // the engine's: its unit has waited longest
  QTest::addColumn<int>("picked");   // the slot the operator clicked; 0: none
  QTest::addColumn<bool>("marked");  // tile 1 says «следующий номер»
  const auto number = static_cast<int>(TileState::Number);
  QTest::newRow("the engine's next") << number << true << 0 << true;
  QTest::newRow("not the engine's next") << number << false << 0 << false;
  QTest::newRow("clicked") << number << false << 1 << true;
  QTest::newRow("another tile clicked") << number << true << 2 << false;
  QTest::newRow("programming") << static_cast<int>(TileState::Programming) << true << 1 << false;
}

void TileLookTest::whichTileGetsTheNextNumber() {
  QFETCH(int, state);
  QFETCH(bool, next);
  QFETCH(int, picked);
  QFETCH(bool, marked);
  TileModel tile = WithPicked(Tile(static_cast<TileState>(state)), picked);
  tile.next = next;
  QCOMPARE(GetsNextNumber(tile), marked);
  QCOMPARE(LookOf(tile).footer == QStringLiteral("следующий номер"), marked);
}

}  // namespace quorvex::test

QTEST_MAIN(quorvex::test::TileLookTest)
#include "TileLookTest.moc"
