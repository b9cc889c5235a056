/*
 * Passes one run's device-code callbacks to the Report under the slot's number, and records each
 * log line and message in the transcript. A yes/no question is answered from the job's overwrite
 * setting. The station's stop is copied into the run's stop byte whenever messages are processed.
 */
#include "SlotOperator.h"

#include "Device.h"
#include "FirmwareImage.h"

namespace quorvex::station {

SlotOperator::SlotOperator(Report& report, int slot, bool overwrite, const std::atomic<bool>& stop)
    : report_(report), slot_(slot), overwrite_(overwrite), stop_(stop) {}

void SlotOperator::Log(std::string_view line) {
  transcript_.Logged(line);
  report_.SlotLog(slot_, line);
}

int SlotOperator::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  transcript_.Shown(caption, text);
  report_.SlotMessage(slot_, caption, text);
  // The low four bits select the buttons, and anything other than yes/no is answered OK.
  if ((flags & 0x0F) != kMbYesNo) return kIdOk;
  // Nobody stands at a slot to answer: the job decides whether a written sector is overwritten.
  if (!overwrite_) transcript_.Declined();
  return overwrite_ ? kIdYes : kIdNo;
}

void SlotOperator::PlainMessage(std::string_view text) {
  MessageBox(text, kApplicationTitle, kMbOk);
}

void SlotOperator::SetProgress(int position) {
  if (const auto step = progress_.Set(position)) {
    // Only the steps that progress_ returns are reported, always out of kFirmwareSize.
    report_.SlotProgress(slot_, step->percent, step->bytes, kFirmwareSize, step->ended);
  }
}

void SlotOperator::ProcessMessages() {
  // This does nothing until SetStopFlag has supplied the byte.
  const bool stopping = stopRequested_ != nullptr && stop_.load();
  if (stopping) *stopRequested_ = 1;
  progress_.BlockSent(stopping);
}

}  // namespace quorvex::station
