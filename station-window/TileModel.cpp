/*
 * Turns each event a slot reports into the next value of its tile, and that value into what the
 * tile paints. Applied maps the engine's slot states onto TileState and clears what belonged to a
 * unit no longer there. The With functions, StopAsked and StationEnded each change one part of the
 * tile. LookOf reads only the model to choose the colour, shape, words and text colour. Each
 * function that changes a tile takes it by value and returns the changed copy, so the caller's
 * tile stays as it was until the result is stored.
 */
#include "TileModel.h"

#include "Contrast.h"
#include "Utf8Text.h"

namespace quorvex {
namespace {

using station::SlotState;

// A Failed status with either exit code is shown as Cut rather than Failed; kExitDeclined also
// picks the word «НЕ ЗАПИСАН» over «ОСТАНОВЛЕН».
constexpr int kExitStopped = 3;
constexpr int kExitDeclined = 4;

// The three verdicts differ in lightness as well as hue (light green, mid orange, dark red), so
// that they are told apart without telling red from green; the text on each is whichever of
// dark and white reads better on it. The tests hold every pair to its contrast.
const QColor kLightGrey(0xE0, 0xE0, 0xE0);
const QColor kBlueGrey(0xCF, 0xD8, 0xDC);
const QColor kMidGrey(0xBD, 0xBD, 0xBD);
const QColor kDeepBlue(0x0D, 0x47, 0xA1);
const QColor kLightGreen(0xA5, 0xD6, 0xA7);
const QColor kOrange(0xEF, 0x6C, 0x00);
const QColor kDeepRed(0xB7, 0x1C, 0x1C);
const QColor kPaleAmber(0xFF, 0xE0, 0x82);
const QColor kLightCyan(0xB2, 0xEB, 0xF2);

QString TakeOff() { return QStringLiteral("снимите прибор"); }

}  // namespace

bool ShowsVerdict(TileState state) {
  return state == TileState::Passed || state == TileState::Failed || state == TileState::Cut;
}

TileModel Applied(TileModel tile, const station::SlotStatus& status) {
  switch (status.state) {
    case SlotState::Waiting:
    case SlotState::Removed:
    case SlotState::Serial:
      // A unit found, taken off or waiting for its number: nothing of the last one is shown.
      if (status.state == SlotState::Serial) {
        // Serial keeps refused and refusedWhy, so a refusal stays on the tile through later Serial
        // statuses; only Waiting and Removed clear it. A stop already asked wins over both: the
        // tile says Stopping.
        tile.state = tile.stopAsked ? TileState::Stopping : TileState::Number;
      } else {
        tile.state = tile.stopAsked ? TileState::Stopping : TileState::Waiting;
        tile.refused.clear();
        tile.refusedWhy.clear();
      }
      // Only a Serial status can make this tile the one for the next number; Waiting and Removed
      // always set it false.
      tile.next = status.state == SlotState::Serial && status.next;
      tile.serial.clear();
      tile.cause.clear();
      tile.portCause.clear();
      tile.fromLastRun = false;
      tile.exit = 0;
      break;
    case SlotState::Absent:
      tile.portCause = FromUtf8(status.portCause);
      // A unit's verdict stays while it may still be on the slot; only a slot without one
      // says that it has no port instead.
      if (status.unit == 0) {
        tile.state = TileState::NoPort;
        tile.cause.clear();
        tile.exit = 0;
      } else {
        // The verdict is rebuilt from the exit code through Applied itself: exit 0 gives Passed,
        // exit 3 gives Failed and then Cut. Both of those branches clear portCause, so it is set
        // again afterwards.
        tile = Applied(tile, [&] {
          station::SlotStatus verdict = status;
          verdict.state = status.exit == 0 ? SlotState::Passed : SlotState::Failed;
          return verdict;
        }());
        tile.portCause = FromUtf8(status.portCause);
      }
      break;
    case SlotState::Programming:
      // Coming from any other state means a new unit, so its hook complaint and percent start
      // afresh. Staying in Programming only resets the percent when the sector changes: going from
      // sector 2 to sector 5 sets 0, while a repeat of sector 2 keeps the transfer shown.
      if (tile.state != TileState::Programming && tile.state != TileState::Stopping) {
        // A new unit: the last one's hook said what it had to say.
        tile.hookTrouble.clear();
        tile.percent = 0;
      } else if (status.sector != tile.sector) {
        tile.percent = 0;
      }
      tile.state = tile.stopAsked ? TileState::Stopping : TileState::Programming;
      tile.next = false;
      tile.refused.clear();
      tile.refusedWhy.clear();
      tile.serial = FromUtf8(status.serial);
      tile.sector = status.sector;
      tile.sectorIndex = status.sectorIndex;
      tile.sectors = status.sectors;
      tile.cause.clear();
      break;
    case SlotState::Passed:
      tile.state = TileState::Passed;
      // An empty serial in the verdict keeps the number shown while the unit was programmed.
      if (!status.serial.empty()) tile.serial = FromUtf8(status.serial);
      tile.exit = status.exit;
      tile.cause.clear();
      tile.portCause.clear();
      tile.fromLastRun = status.fromLastRun;
      break;
    case SlotState::Failed:
      // Exit 3 or 4 gives Cut; any other exit, 0 included, gives Failed.
      tile.state = status.exit == kExitStopped || status.exit == kExitDeclined ? TileState::Cut
                                                                               : TileState::Failed;
      tile.exit = status.exit;
      if (!status.serial.empty()) tile.serial = FromUtf8(status.serial);
      tile.cause = FromUtf8(status.cause);
      tile.portCause.clear();
      tile.fromLastRun = status.fromLastRun;
      break;
  }
  return tile;
}

TileModel WithProgress(TileModel tile, int percent) {
  tile.percent = percent;
  return tile;
}

TileModel WithHookTrouble(TileModel tile, const QString& complaint) {
  tile.hookTrouble = complaint;
  return tile;
}

TileModel StopAsked(TileModel tile) {
  tile.stopAsked = true;
  // A verdict on the tile is kept through a stop, because the unit may still be on the slot; every
  // other state says Stopping.
  if (!ShowsVerdict(tile.state)) tile.state = TileState::Stopping;
  return tile;
}

TileModel StationEnded(TileModel tile) {
  tile.stopAsked = false;
  // stopAsked is cleared, so a later start on this tile is not shown as Stopping.
  if (!ShowsVerdict(tile.state)) tile.state = TileState::Stopped;
  return tile;
}

TileModel WithRefusal(TileModel tile, const QString& number, const QString& why) {
  tile.refused = number;
  tile.refusedWhy = why;
  return tile;
}

TileModel WithoutRefusal(TileModel tile) {
  tile.refused.clear();
  tile.refusedWhy.clear();
  return tile;
}

TileModel WithPicked(TileModel tile, int picked) {
  tile.picked = picked;
  return tile;
}

TileModel WithCounts(TileModel tile, const station::Counts& counts) {
  tile.counts = counts;
  return tile;
}

bool GetsNextNumber(const TileModel& tile) {
  if (tile.state != TileState::Number) return false;
  // A click overrides the engine's choice: with picked = 2, only slot 2's tile in Number gets the
  // next number, even if another tile has next set.
  return tile.picked != 0 ? tile.picked == tile.slot : tile.next;
}

TileLook LookOf(const TileModel& tile) {
  TileLook look;
  switch (tile.state) {
    case TileState::Idle:
      look.background = kLightGrey;
      look.word = QStringLiteral("запуск…");
      break;
    case TileState::Waiting:
      look.background = kLightGrey;
      look.word = QStringLiteral("ждёт прибор");
      break;
    case TileState::Programming:
      look.background = kDeepBlue;
      look.word = QStringLiteral("сектор %1 (%2 из %3)")
                      .arg(tile.sector)
                      .arg(tile.sectorIndex)
                      .arg(tile.sectors);
      look.progress = true;
      break;
    case TileState::Passed:
      look.background = kLightGreen;
      look.symbol = QStringLiteral("✔");
      look.word = QStringLiteral("ГОТОВО");
      look.footer = TakeOff();
      break;
    case TileState::Failed:
      look.background = kDeepRed;
      look.symbol = QStringLiteral("✖");
      look.word = QStringLiteral("БРАК");
      look.cause = true;
      look.footer = TakeOff();
      break;
    case TileState::Cut:
      look.background = kOrange;
      look.symbol = QStringLiteral("■");
      look.word =
          tile.exit == kExitDeclined ? QStringLiteral("НЕ ЗАПИСАН") : QStringLiteral("ОСТАНОВЛЕН");
      look.cause = true;
      look.footer = TakeOff();
      break;
    case TileState::Stopping:
      look.background = kBlueGrey;
      look.word = QStringLiteral("останавливается…");
      break;
    case TileState::Stopped:
      look.background = kMidGrey;
      look.word = QStringLiteral("остановлено");
      break;
    case TileState::NoPort:
      look.background = kMidGrey;
      look.word = QStringLiteral("НЕТ ПОРТА");
      look.footer = tile.portCause;
      break;
    case TileState::Number:
      look.background = kLightCyan;
      // With no refusal the tile asks for a scan; otherwise the refused number takes the place of
      // the port's name.
      if (tile.refused.isEmpty()) {
        look.word = QStringLiteral("СКАНИРУЙТЕ НОМЕР");
      } else {
        // Large, where the operator looks: the label is scanned again, or another unit's.
        look.symbol = QStringLiteral("✖");
        look.word = QStringLiteral("НЕ ПРИНЯТ");
        look.number = QStringLiteral("№ ") + tile.refused;
        look.cause = true;
      }
      if (GetsNextNumber(tile)) look.footer = QStringLiteral("следующий номер");
      break;
  }
  // In the Number state, the number shown was set from the refusal above and is not replaced by
  // the serial.
  if (tile.state == TileState::Programming || ShowsVerdict(tile.state) ||
      tile.state == TileState::Stopping) {
    if (!tile.serial.isEmpty()) look.number = QStringLiteral("№ ") + tile.serial;
  }
  if (ShowsVerdict(tile.state)) {
    // What the operator has to know before taking the unit off.
    if (!tile.portCause.isEmpty()) {
      look.footer = QStringLiteral("нет порта: %1").arg(tile.portCause);
    } else if (tile.fromLastRun) {
      look.footer = QStringLiteral("с прошлого запуска — снимите прибор");
    }
  }
  // The cause text shows why the number was refused while the tile waits for one, and what ended
  // the unit otherwise.
  look.causeText = tile.state == TileState::Number ? tile.refusedWhy : tile.cause;
  // The text colour is chosen last, from the background picked above.
  look.text = ReadableTextOn(look.background);
  return look;
}

QColor HookTroubleBackground() { return kPaleAmber; }
QColor HookTroubleText() { return ReadableTextOn(kPaleAmber); }

}  // namespace quorvex
