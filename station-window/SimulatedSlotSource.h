#pragma once

#include <functional>
#include <vector>

#include "RunPlan.h"
#include "SimulatedInstrument.h"

namespace quorvex {

// A slot source whose slots, sim1, sim2, ..., are simulated instruments made from the options
// `instruments` gives for the job being started. The instruments of the last start live until
// the next start's are made, after the station that used them has ended.
SlotSource SimulatedSlotSource(
    std::function<std::vector<sim::Options>(const station::Job& job)> instruments);

}  // namespace quorvex
