#pragma once

#include <string>

namespace quorvex::station {

// What the station says in its own words, as against the device code's, to whoever watches
// it: the command line's English as given here, or the station window's Russian. A unit's
// record keeps these English words whoever watches: a line's scripts read the same records
// from both.
struct StationWords {
  // A port that is there but does not open. `waits` follows each but `portBusy`; the system's
  // reason, where there is one, comes after `portLineRefused` and `portCannotOpen`.
  std::string portPermissionDenied =
      "the port cannot be opened: permission denied (a serial port needs the dialout group)";
  std::string portBusy = "the port is held by another program; the slot waits until it is free";
  std::string portNotSerial = "not a serial port";
  std::string portLineRefused = "the port refused the line settings (62,500 baud, 8N1)";
  std::string portCannotOpen = "the port cannot be opened";
  std::string waits = "; the slot waits";

  // Why a slot has no port, shown with its state: short, beside the slot's name.
  std::string absentMissing = "not found";
  std::string absentPermissionDenied = "permission denied";
  std::string absentBusy = "held by another program";
  std::string absentNotSerial = "not a serial port";
  std::string absentLineRefused = "line settings refused";
  std::string absentCannotOpen = "cannot be opened";
  std::string absentSameAs = "the same port as slot ";

  // Before the reason a unit's record could not be written.
  std::string recordNotWritten = "cannot write the unit's record: ";
  // Before the question a unit's run declined (the job does not overwrite a written sector).
  std::string declined = "declined: ";

  // The job's hook: "on-result: exit 3: <its stderr line>".
  std::string hook = "on-result: ";
  std::string hookCannotStart = "cannot start: ";
  std::string hookEndedAfter = "ended after ";
  std::string hookExit = "exit ";
  std::string seconds = " s";
  std::string milliseconds = " ms";

  // Why a scanned number is refused. A slot's number, where one is named, goes between a
  // `...Slot` and its `...SlotEnd`.
  std::string numberNoneWaits = "no unit waits for a number";
  std::string numberNotWaitingSlot = "no unit on slot ";
  std::string numberNotWaitingSlotEnd = " waits for a number";
  std::string numberHeldSlot = "the unit on slot ";
  std::string numberHeldSlotEnd = " has it";
  std::string numberPassedBefore = "a unit with this number has passed with this firmware already";
  std::string numberEmpty = "an empty number";
  std::string numberTooLong = "longer than 64 characters";
  std::string numberOffPattern = "does not match the job's serial-pattern";
  std::string numberBadCharacters = "only A-Z, a-z, 0-9, '.', '_', '/' and '-' may be in a number";
};

}  // namespace quorvex::station
