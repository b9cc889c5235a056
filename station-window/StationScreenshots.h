#pragma once

#include <QString>

#include "StationWindow.h"

namespace quorvex {

// The README's picture of the station window, made by a real run on simulated units: four
// slots whose instruments are set up so that, a few seconds after the start, slot 1 waits
// (its loader never answers), slot 2 is programming (paced to the line), slot 3 has passed
// and slot 4 has failed (its loader reports a checksum mismatch at the end of the sector).

// A second picture, of a job that numbers its units: slot 1 waits for its number, slot 2 has
// no port, slot 3 has passed with the number scanned for it, slot 4's number was refused.

// The four slots of those pictures, whatever the job names; their instruments live as long as
// the returned source.
SlotSource ScreenshotSlots();

// On a window whose slots are ScreenshotSlots(): opens a job of two sample firmware files
// (written to a temporary folder), starts the station, waits (at most a minute) until the
// four slots show their states, saves `folder`/station-window.png, stops the station; then the
// same for the numbered job, scanning into the window, and `folder`/station-window-numbers.png;
// and closes the window. False, with the reason on stderr and no picture, when the slots did not
// get there.
bool TakeStationScreenshots(StationWindow& window, const QString& folder);

}  // namespace quorvex
