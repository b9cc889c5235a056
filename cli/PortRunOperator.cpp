/*
 * Stands between one port's device run and the process's shared Output, tagging each report with
 * the port's name. Messages and answers are recorded in the transcript. Progress reaches the
 * Output only when TransferProgress yields a step.
 */
#include "PortRunOperator.h"

#include <utility>

#include "Device.h"
#include "FirmwareImage.h"
#include "Interrupt.h"

namespace quorvex::cli {

PortRunOperator::PortRunOperator(Output& output, std::string port, bool yes)
    : output_(output), port_(std::move(port)), yes_(yes) {}

void PortRunOperator::Log(std::string_view line) {
  transcript_.Logged(line);
  output_.Log(port_, line);
}

void PortRunOperator::SectorListed(int sector, bool loaded, const std::string& name) {
  output_.SectorListed(port_, sector, loaded, name);
}

int PortRunOperator::MessageBox(std::string_view text, std::string_view caption, unsigned flags) {
  transcript_.Shown(caption, text);
  // The low four bits choose the buttons: anything other than Yes/No is shown as a plain message
  // and answered with OK.
  if ((flags & 0x0F) != kMbYesNo) {
    output_.Message(port_, caption, text);
    return kIdOk;
  }
  const bool yes = output_.Ask(port_, caption, text, yes_);
  if (!yes) transcript_.Declined();
  return yes ? kIdYes : kIdNo;
}

void PortRunOperator::PlainMessage(std::string_view text) {
  MessageBox(text, kApplicationTitle, kMbOk);
}

void PortRunOperator::SetProgress(int position) {
  if (const auto step = progress_.Set(position)) {
    output_.Progress(port_, step->percent, step->bytes, kFirmwareSize, step->ended);
  }
}

void PortRunOperator::ProcessMessages() {
  // A Ctrl-C sets the Cancel flag only once SetStopFlag has given one; before that, a stop is only
  // seen through StopAsked.
  const bool stopping = stopRequested_ != nullptr && InterruptRequested();
  if (stopping) *stopRequested_ = 1;
  progress_.BlockSent(stopping);
}

void PortRunOperator::Beep() { output_.Beep(); }

bool PortRunOperator::StopAsked() { return InterruptRequested(); }

}  // namespace quorvex::cli
