// The progress an operator without a bar of its own reports: what the transfer's calls of
// SetProgress and ProcessMessages come to, for a whole transfer, a stopped one, one whose
// stream ended early, and the transfer after.
#include "TransferProgress.h"

#include <gtest/gtest.h>

#include <ostream>
#include <tuple>
#include <vector>

#include "Device.h"
#include "FirmwareImage.h"

namespace quorvex {

// How a failed expectation shows a step.
void PrintTo(const TransferProgress::Step& step, std::ostream* os) {
  *os << "{" << step.percent << " %, " << step.bytes << " bytes" << (step.ended ? ", ended}" : "}");
}

namespace {

using Step = TransferProgress::Step;

// The calls the transfer makes for `blocks` blocks, then the end: stopped after the last
// block sent, or the bar set back to 0 as the transfer returns.
std::vector<Step> Transfer(TransferProgress& progress, std::size_t blocks, bool stopAtLast) {
  std::vector<Step> steps;
  const auto set = [&](int position) {
    if (const auto step = progress.Set(position)) steps.push_back(*step);
  };
  set(0);
  for (std::size_t block = 0; block < blocks; ++block) {
    const bool stopping = stopAtLast && block + 1 == blocks;
    progress.BlockSent(stopping);
    if (stopping) break;
    set(static_cast<int>((block * kImageBlock + 1) * 100 / (kFirmwareSize + 64)));
  }
  set(0);
  return steps;
}

TEST(TransferProgress, ReportsEachPercentOnceAndTheEndOnce) {
  struct Case {
    const char* name;
    std::size_t blocks;
    bool stopAtLast;
    Step end;
  };
  const std::size_t all = kFirmwareSize / kImageBlock;
  for (const Case& c : {
           Case{"every block", all, false, {100, kFirmwareSize, true}},
           Case{"stopped", 40, true, {7, 40 * kImageBlock, true}},  // 7: as the 39th block left it
           Case{"the stream ended early", 3, false, {0, 3 * kImageBlock, true}},
           Case{"stopped before a block showed", 1, true, {0, kImageBlock, true}},
       }) {
    SCOPED_TRACE(c.name);
    TransferProgress progress;
    const std::vector<Step> steps = Transfer(progress, c.blocks, c.stopAtLast);
    ASSERT_GE(steps.size(), 2U);
    EXPECT_EQ(steps.front(), (Step{0, 0, false}));
    EXPECT_EQ(steps.back(), c.end);
    for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
      EXPECT_FALSE(steps[i].ended);
      EXPECT_GT(steps[i].percent, steps[i - 1].percent) << "a percent reported twice";
    }
  }
}

// A unit of several sectors is programmed with one operator: each transfer after the first,
// however that one ended, is reported from its own start to its own end.
TEST(TransferProgress, TheNextTransferStartsAfresh) {
  const std::size_t all = kFirmwareSize / kImageBlock;
  for (const auto& [name, blocks, stopAtLast] :
       {std::tuple{"after every block", all, false},
        std::tuple{"after a stop", std::size_t{40}, true},
        std::tuple{"after an early end", std::size_t{3}, false}}) {
    SCOPED_TRACE(name);
    TransferProgress progress;
    Transfer(progress, blocks, stopAtLast);
    EXPECT_FALSE(progress.Set(37)) << "the bar set outside a transfer";
    const std::vector<Step> next = Transfer(progress, all, false);
    ASSERT_FALSE(next.empty());
    EXPECT_EQ(next.front(), (Step{0, 0, false}));
    EXPECT_EQ(next.back(), (Step{100, kFirmwareSize, true}));
  }
}

}  // namespace
}  // namespace quorvex
