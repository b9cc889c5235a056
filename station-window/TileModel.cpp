#include "TileModel.h"

#include "Utf8Text.h"

namespace quorvex {
namespace {

using station::SlotState;

constexpr int kExitStopped = 3;
constexpr int kExitDeclined = 4;

const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kBlue(0x15, 0x65, 0xC0);
const QColor kGreen(0x2E, 0x7D, 0x32);
const QColor kRed(0xC6, 0x28, 0x28);
const QColor kAmber(0xEF, 0x8F, 0x00);
const QColor kBlack(Qt::black);
const QColor kWhite(Qt::white);

QString TakeOff() { return QStringLiteral("снимите прибор"); }

}  // namespace

bool ShowsVerdict(TileState state) {
  return state == TileState::Passed || state == TileState::Failed || state == TileState::Cut;
}

TileModel Applied(TileModel tile, const station::SlotStatus& status) {
  switch (status.state) {
    case SlotState::Waiting:
    case SlotState::Removed:
      tile.state = tile.stopAsked ? TileState::Stopping : TileState::Waiting;
      tile.cause.clear();
      tile.exit = 0;
      break;
    case SlotState::Programming:
      if (tile.state != TileState::Programming && tile.state != TileState::Stopping) {
        // A new unit: the last one's hook said what it had to say.
        tile.hookTrouble.clear();
        tile.percent = 0;
      } else if (status.sector != tile.sector) {
        tile.percent = 0;
      }
      tile.state = tile.stopAsked ? TileState::Stopping : TileState::Programming;
      tile.sector = status.sector;
      tile.sectorIndex = status.sectorIndex;
      tile.sectors = status.sectors;
      tile.cause.clear();
      break;
    case SlotState::Passed:
      tile.state = TileState::Passed;
      tile.exit = status.exit;
      tile.cause.clear();
      break;
    case SlotState::Failed:
      tile.state = status.exit == kExitStopped || status.exit == kExitDeclined ? TileState::Cut
                                                                               : TileState::Failed;
      tile.exit = status.exit;
      tile.cause = FromUtf8(status.cause);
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
  if (!ShowsVerdict(tile.state)) tile.state = TileState::Stopping;
  return tile;
}

TileModel StationEnded(TileModel tile) {
  tile.stopAsked = false;
  if (!ShowsVerdict(tile.state)) tile.state = TileState::Stopped;
  return tile;
}

TileLook LookOf(const TileModel& tile) {
  TileLook look;
  look.text = kWhite;
  switch (tile.state) {
    case TileState::Idle:
    case TileState::Waiting:
      look.background = kGrey;
      look.text = kBlack;
      look.word = QStringLiteral("ждёт прибор");
      break;
    case TileState::Programming:
      look.background = kBlue;
      look.word = QStringLiteral("сектор %1 (%2 из %3)")
                      .arg(tile.sector)
                      .arg(tile.sectorIndex)
                      .arg(tile.sectors);
      look.progress = true;
      break;
    case TileState::Passed:
      look.background = kGreen;
      look.word = QStringLiteral("ГОТОВО");
      look.footer = TakeOff();
      break;
    case TileState::Failed:
      look.background = kRed;
      look.word = QStringLiteral("БРАК");
      look.cause = true;
      look.footer = TakeOff();
      break;
    case TileState::Cut:
      look.background = tile.exit == kExitStopped ? kAmber : kRed;
      look.word = tile.exit == kExitStopped ? QStringLiteral("ОСТАНОВЛЕН") : QStringLiteral("БРАК");
      look.cause = true;
      look.footer = TakeOff();
      break;
    case TileState::Stopping:
      look.background = kGrey;
      look.text = kBlack;
      look.word = QStringLiteral("останавливается…");
      break;
    case TileState::Stopped:
      look.background = kGrey;
      look.text = kBlack;
      look.word = QStringLiteral("остановлено");
      break;
  }
  return look;
}

QColor HookTroubleBackground() { return kAmber; }
QColor HookTroubleText() { return kBlack; }

}  // namespace quorvex
