// An audit file read a block at a time, whole or in parts: every line once, in order, whatever
// the blocks and parts cut through.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AuditReader.h"
#include "Shift.h"
#include "TempFolder.h"

namespace quorvex::report {
namespace {

std::string Record(int unit, const std::string& log = "ОК") {
  return R"({"time":"2026-12-11T08:00:00Z","command":"station","slot":1,"exit":0,"seconds":1,)"
         R"("unit":)" +
         std::to_string(unit) + R"(,"log":[")" + log + R"("]})";
}

class AuditReaderTest : public ::testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    const std::filesystem::path path = folder_.Path() / "audit.jsonl";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The units of the station records read, and how many lines were no record.
  std::vector<std::int64_t> Units(const std::string& path, ByteRange range = {},
                                  std::size_t* skipped = nullptr,
                                  std::uintmax_t* wholeLinesEnd = nullptr) {
    std::vector<std::int64_t> units;
    ReadCounts counts;
    std::string error;
    const auto parser = MakeFastLineParser();
    EXPECT_TRUE(ReadAuditFile(
        path, *parser, [&units](const RecordFields& f) { units.push_back(f.unit.value_or(-1)); },
        &counts, &error, range))
        << error;
    if (skipped != nullptr) *skipped += counts.skipped;
    if (wholeLinesEnd != nullptr) *wholeLinesEnd = counts.wholeLinesEnd;
    return units;
  }

  test::TempFolder folder_;
};

TEST_F(AuditReaderTest, EveryKindOfLineIsTakenOrCountedOnce) {
  std::size_t skipped = 0;
  const std::string path = Write("\xEF\xBB\xBF" + Record(1) + "\n\n   \r\n" + Record(2) +
                                 "\r\nnot json\n" + Record(3) + "\n" + Record(4).substr(0, 40));
  // The mark of an editor before the first record, blank lines, CR LF, a line of text and a
  // last line cut short.
  EXPECT_EQ(Units(path, {}, &skipped), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(skipped, 2u);
}

TEST_F(AuditReaderTest, ALastLineWithoutItsLineFeedIsStillARecord) {
  EXPECT_EQ(Units(Write(Record(1) + "\n" + Record(2))), (std::vector<std::int64_t>{1, 2}));
}

TEST_F(AuditReaderTest, LinesAcrossBlocksAndLongerThanABlockAreWhole) {
  // Lines of many sizes, some far longer than the 1 MiB block, so that the blocks end inside
  // lines at every kind of place.
  std::string bytes;
  std::vector<std::int64_t> expected;
  for (int unit = 1; unit <= 40; ++unit) {
    bytes +=
        Record(unit, std::string(static_cast<std::size_t>(unit) * 97'003 % 2'500'000, 'x')) + "\n";
    expected.push_back(unit);
  }
  EXPECT_EQ(Units(Write(bytes)), expected);
}

TEST_F(AuditReaderTest, ALineLongerThanAnyRecordIsCountedNotKept) {
  std::size_t skipped = 0;
  const std::string path =
      Write(Record(1) + "\n" + std::string(kLongestLine + 3 * 1024 * 1024, '{') + "\n" + Record(2) +
            "\n");
  EXPECT_EQ(Units(path, {}, &skipped), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(skipped, 1u);
}

TEST_F(AuditReaderTest, TwoPartsReadEveryLineOnceWhereverTheyMeet) {
  std::string bytes = Record(1) + "\n" + "cut" + "\n" + Record(2) + "\n\n" + Record(3);
  const std::string path = Write(bytes);
  for (std::uintmax_t middle = 0; middle <= bytes.size() + 1; ++middle) {
    std::size_t skipped = 0;
    std::vector<std::int64_t> units = Units(path, {0, middle}, &skipped);
    const std::vector<std::int64_t> later = Units(path, {middle}, &skipped);
    units.insert(units.end(), later.begin(), later.end());
    EXPECT_EQ(units, (std::vector<std::int64_t>{1, 2, 3})) << "parts meet at " << middle;
    EXPECT_EQ(skipped, 1u) << "parts meet at " << middle;
  }
}

// A file that another program is writing: whole lines only, each read once, carrying on from
// where the last read ended.
TEST_F(AuditReaderTest, AFileBeingWrittenIsReadAWholeLineAtATime) {
  const std::string second = Record(2);
  const std::string path = Write(Record(1) + "\n" + second.substr(0, 30));
  ByteRange range;
  range.lastLineWithoutFeed = false;
  std::size_t skipped = 0;
  EXPECT_EQ(Units(path, range, &skipped, &range.begin), (std::vector<std::int64_t>{1}));
  EXPECT_EQ(range.begin, Record(1).size() + 1);
  std::ofstream(path, std::ios::binary | std::ios::app) << second.substr(30) + "\n" + Record(3);
  EXPECT_EQ(Units(path, range, &skipped, &range.begin), (std::vector<std::int64_t>{2}));
  EXPECT_TRUE(Units(path, range, &skipped, &range.begin).empty());
  std::ofstream(path, std::ios::binary | std::ios::app) << "\n\n";
  EXPECT_EQ(Units(path, range, &skipped, &range.begin), (std::vector<std::int64_t>{3}));
  EXPECT_EQ(range.begin, std::filesystem::file_size(path));
  EXPECT_EQ(skipped, 0u);
}

TEST_F(AuditReaderTest, AFileThatCannotBeReadSaysWhy) {
  const auto parser = MakeFastLineParser();
  ReadCounts counts;
  std::string error;
  EXPECT_FALSE(ReadAuditFile((folder_.Path() / "none.jsonl").string(), *parser,
                             [](const RecordFields&) {}, &counts, &error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(ReadAuditFile(
      folder_.Path().string(), *parser, [](const RecordFields&) {}, &counts, &error));
  EXPECT_FALSE(error.empty());
}

// A year's file is read in two halves by two threads: the shift must be the one a single
// reader makes, records, order and skipped lines alike.
TEST_F(AuditReaderTest, AShiftReadInTwoHalvesIsTheShiftReadWhole) {
  const std::filesystem::path path = folder_.Path() / "year.jsonl";
  {
    std::ofstream out(path, std::ios::binary);
    const std::string log(1500, 'x');
    for (int unit = 1; unit <= 24'000; ++unit) {
      out << R"({"time":"2026-12-11T08:)" << (unit / 1000 % 60 < 10 ? "0" : "") << unit / 1000 % 60
          << R"(:00Z","command":"station","host":"pc)" << unit % 3 << R"(","slot":)" << unit % 8
          << R"(,"exit":0,"seconds":1,"unit":)" << unit << R"(,"log":[")" << log << "\"]}\n";
      if (unit % 5000 == 0) out << "cut\n";
    }
  }
  ASSERT_GT(std::filesystem::file_size(path), 32u * 1024 * 1024);  // read in two halves
  Shift halves({});
  std::string error;
  ASSERT_TRUE(halves.Read(path.string(), MakeFastLineParser, &error)) << error;
  halves.Sort();
  Shift whole({});
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    line.append(kLinePadding, ' ');
    const auto parser = MakeFastLineParser();
    RecordFields f;
    if (parser->Parse(std::string_view(line.data(), line.size() - kLinePadding), &f) ==
        LineKind::Station) {
      whole.Take(f);
    }
  }
  whole.Sort();
  ASSERT_EQ(halves.Records().size(), whole.Records().size());
  EXPECT_EQ(halves.Skipped(), 4u);
  for (std::size_t i = 0; i < whole.Records().size(); ++i) {
    const ShiftRecord& a = halves.Records()[i];
    const ShiftRecord& b = whole.Records()[i];
    ASSERT_EQ(a.unit, b.unit) << i;
    EXPECT_EQ(halves.Name(a.host), whole.Name(b.host)) << i;
    EXPECT_EQ(halves.Time(a), whole.Time(b)) << i;
  }
}

}  // namespace
}  // namespace quorvex::report
