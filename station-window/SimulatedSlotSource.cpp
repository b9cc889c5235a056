/*
 * Builds a slot source for starts that use simulated instruments. On each start it discards the
 * previous start's instruments, makes one for each option the callback returns for the job, and
 * lists each one as a slot on its port.
 */
#include "SimulatedSlotSource.h"

#include <memory>
#include <string>
#include <utility>

namespace quorvex {

SlotSource SimulatedSlotSource(
    std::function<std::vector<sim::Options>(const station::Job& job)> instruments) {
  // Shared, so every copy of the returned source sees one set of running instruments, and they
  // stay alive between calls.
  auto running = std::make_shared<std::vector<std::unique_ptr<sim::SimulatedInstrument>>>();
  return [running, instruments = std::move(instruments)](
             const station::Job& job, std::vector<station::SlotSpec>* slots, std::string* error) {
    // Destroys the last start's instruments before the new ones are made.
    running->clear();
    slots->clear();
    std::vector<sim::Options> options = instruments(job);
    for (std::size_t i = 0; i < options.size(); ++i) {
      auto instrument = std::make_unique<sim::SimulatedInstrument>(std::move(options[i]));
      std::string why;
      // On a failed start, the slots already listed stay in *slots.
      if (!instrument->Start(&why)) {
        *error = "Имитатор прибора не запустился: " + why;
        return false;
      }
      // Numbered from 1: the third option becomes "sim3".
      slots->push_back({"sim" + std::to_string(i + 1), instrument->PortPath()});
      running->push_back(std::move(instrument));
    }
    return true;
  };
}

}  // namespace quorvex
