#pragma once

#include <QColor>
#include <QString>

#include "Report.h"
#include "Station.h"

namespace quorvex {

// What a slot's tile says, as one value: the tile paints from it and a test reads it, and
// nothing is ever read back from what is painted.
enum class TileState {
  Idle,         // the station has not been started on this slot
  Waiting,      // free: a unit may be put on it
  Programming,  // a unit is being programmed
  Passed,       // verdicts, shown until the unit is taken away
  Failed,
  Cut,       // the unit was stopped or declined: neither good nor faulty
  Stopping,  // the station is stopping and this slot has not ended yet
  Stopped,   // the station has stopped; the slot does nothing
  NoPort,    // the slot's port is not there or cannot be used: never shown as free
  Number,    // a unit is on the slot and waits for its number to be scanned
};

struct TileModel {
  int slot = 0;  // from 1
  QString port;  // the name the slot is shown by
  TileState state = TileState::Idle;
  int sector = 0;  // Programming: the sector, its place in the job from 1, and their count
  int sectorIndex = 0;
  int sectors = 0;
  int percent = 0;           // Programming: the sector's transfer
  int exit = 0;              // a verdict's exit code
  QString cause;             // Failed, Cut: what ended the unit
  QString portCause;         // NoPort, or a verdict kept while the port is gone: why
  bool fromLastRun = false;  // a verdict of a unit left on the slot across a stop and a start
  QString hookTrouble;       // the job's hook failed for the last unit: its complaint
  bool stopAsked = false;    // the station is stopping: nothing new starts on this slot
  // Number: the engine gives this slot's unit the next number scanned (it has waited longest).
  bool next = false;
  // The slot the operator clicked, whose unit gets the next number instead; 0: none. The same
  // on every tile, so that a tile knows when the next number goes elsewhere.
  int picked = 0;
  QString serial;          // the number the unit on the slot was given; empty: none
  QString refused;         // Number: the last number scanned for this unit, refused
  QString refusedWhy;      // why
  station::Counts counts;  // the slot's units since the counts were last reset

  bool operator==(const TileModel&) const = default;
};

// A verdict stays shown while the unit may still sit on its slot.
[[nodiscard]] bool ShowsVerdict(TileState state);

// The tile after each thing that can happen to its slot.
[[nodiscard]] TileModel Applied(TileModel tile, const station::SlotStatus& status);
[[nodiscard]] TileModel WithProgress(TileModel tile, int percent);
[[nodiscard]] TileModel WithHookTrouble(TileModel tile, const QString& complaint);
// A stop was asked: a slot without a verdict says so until the station has ended.
[[nodiscard]] TileModel StopAsked(TileModel tile);
// Every slot has ended: what has not a verdict to show does nothing now.
[[nodiscard]] TileModel StationEnded(TileModel tile);
// A number scanned for the slot's unit was refused; said until the next scan.
[[nodiscard]] TileModel WithRefusal(TileModel tile, const QString& number, const QString& why);
[[nodiscard]] TileModel WithoutRefusal(TileModel tile);
[[nodiscard]] TileModel WithPicked(TileModel tile, int picked);
[[nodiscard]] TileModel WithCounts(TileModel tile, const station::Counts& counts);
// The tile whose unit gets the next number scanned.
[[nodiscard]] bool GetsNextNumber(const TileModel& tile);

// How a tile shows its state from across a room: a colour, a shape and a word, and text that
// reads on that colour.
struct TileLook {
  QColor background;
  QColor text;
  QString symbol;  // a verdict's shape; empty for the states without one
  QString word;    // what the slot is doing, large
  QString footer;  // what the operator has to do, or what the station is doing meanwhile
  // The unit's number while it is programmed and with its verdict, or the number just refused
  // for it: shown after the slot's number, in the place of its port's name.
  QString number;
  bool progress = false;
  bool cause = false;
  QString causeText;  // what ended the unit, or why its number was refused
};

[[nodiscard]] TileLook LookOf(const TileModel& tile);

// The colour behind a hook's complaint and the text on it.
[[nodiscard]] QColor HookTroubleBackground();
[[nodiscard]] QColor HookTroubleText();

}  // namespace quorvex
