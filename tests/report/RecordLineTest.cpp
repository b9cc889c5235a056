// Audit lines as each line parser reads them: both must agree on every line, the Windows
// build's (nlohmann/json) and the fast one (simdjson where the build has it).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "RecordLine.h"

namespace quorvex::report {
namespace {

// One complete station record holding every field the report reads, a null usb_serial, one sector
// entry and a log with non-ASCII text and escaped quotes. Each case below is this line with one
// piece replaced, removed or cut off, so a case differs from a Station line in exactly that piece.
constexpr const char* kWhole =
    R"({"time":"2026-12-11T13:59:10Z","host":"line2-pc","user":"operator","command":"station",)"
    R"("job":"/srv/line2/line2.toml","slot":2,"port":"ttyUSB1","usb_serial":null,"serial":"A-17",)"
    R"("unit":41,"exit":1,"seconds":25.112,"sectors":[{"sector":1,"file":"/srv/b.fls",)"
    R"("sha256":"06bf","name":"BOOT 1.0","exit":0,"seconds":12.531}],)"
    R"("log":["Открыт файл: /srv/b.fls","Ошибка: \"сбой\""]})";

// The name is appended to the parser's name to form the generated test name, so it must stay
// letters and digits and be unique within Cases().
struct LineCase {
  const char* name;
  std::string line;
  LineKind kind;
};

// Only the first occurrence is replaced. If `from` is absent, find gives npos and
// std::string::replace throws std::out_of_range, so a mistyped case fails loudly instead of
// passing with the line unchanged.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// The cases show three outcomes. Station needs command "station", no simulated:true, and time,
// slot, exit and seconds of the right types, in any order and with unknown fields allowed. A
// well-formed object that is not such a record is Other. A line that is not exactly one whole JSON
// object, or a station record lacking a required field or with one of the wrong type, is
// NotRecord. For example, a cut line is NotRecord even with another command, while {} is Other.
std::vector<LineCase> Cases() {
  const std::string whole = kWhole;
  return {
      {"Whole", whole, LineKind::Station},
      {"UnknownFieldsOfANewerVersion",
       Replaced(whole, R"("slot":2,)", R"("slot":2,"bay":{"row":[1,{"x":null}]},"note":"x",)"),
       LineKind::Station},
      {"FieldsInAnotherOrder",
       R"({"seconds":1,"exit":0,"slot":3,"time":"2026-12-11T00:00:00Z","command":"station"})",
       LineKind::Station},
      // A name written with an escape is the name it spells.
      {"EscapedName", Replaced(whole, R"("slot":2,)", R"("sl\u006ft":2,)"), LineKind::Station},
      {"EscapedNameOfAnotherField", Replaced(whole, R"("slot":2,)", R"("slot\u0073":2,)"),
       LineKind::NotRecord},
      {"IntegerSeconds", Replaced(whole, "25.112", "25"), LineKind::Station},
      {"NotSimulated", Replaced(whole, R"("unit":41,)", R"("unit":41,"simulated":false,)"),
       LineKind::Station},
      {"Simulated", Replaced(whole, R"("unit":41,)", R"("unit":41,"simulated":true,)"),
       LineKind::Other},
      {"AnotherCommand", Replaced(whole, R"("command":"station")", R"("command":"program")"),
       LineKind::Other},
      {"NoCommand", Replaced(whole, R"("command":"station",)", ""), LineKind::Other},
      {"NoTime", Replaced(whole, R"("time":"2026-12-11T13:59:10Z",)", ""), LineKind::NotRecord},
      {"NoSlot", Replaced(whole, R"("slot":2,)", ""), LineKind::NotRecord},
      {"NoExit", Replaced(whole, R"("exit":1,"seconds":25.112)", R"("seconds":25.112)"),
       LineKind::NotRecord},
      {"NoSeconds", Replaced(whole, R"("seconds":25.112,"sectors")", R"("sectors")"),
       LineKind::NotRecord},
      {"SlotAsText", Replaced(whole, R"("slot":2,)", R"("slot":"2",)"), LineKind::NotRecord},
      {"SlotAFraction", Replaced(whole, R"("slot":2,)", R"("slot":2.5,)"), LineKind::NotRecord},
      {"TimeAsNumber", Replaced(whole, R"("2026-12-11T13:59:10Z")", "1"), LineKind::NotRecord},
      // Cut short by a power loss, at any point.
      {"CutInALogLine", whole.substr(0, whole.find("файл") + 4), LineKind::NotRecord},
      {"CutAfterAComma", whole.substr(0, whole.find(R"("log")")), LineKind::NotRecord},
      {"CutBeforeTheLastBrace", whole.substr(0, whole.size() - 1), LineKind::NotRecord},
      {"CutAnotherCommand",
       Replaced(whole, R"("command":"station")", R"("command":"list")").substr(0, 150),
       LineKind::NotRecord},
      {"ARecordGluedOnto", whole + whole, LineKind::NotRecord},
      {"TrailingText", whole + " x", LineKind::NotRecord},
      {"TrailingSpace", whole + " \r", LineKind::Station},
      {"Array", "[1,2]", LineKind::NotRecord},
      {"Number", "42", LineKind::NotRecord},
      {"Text", "Открыт файл", LineKind::NotRecord},
      {"EmptyObject", "{}", LineKind::Other},
  };
}

using MakeParser = std::unique_ptr<RecordLineParser> (*)();

// The parameter pairs a parser factory with a case, so every case runs against both parsers.
class RecordLineTest : public ::testing::TestWithParam<std::tuple<MakeParser, LineCase>> {
 protected:
  // The line in a buffer of its own with the padding behind it, as the reader hands it over.
  LineKind Parse(const std::string& line, RecordFields* fields) {
    // The line is followed by kLinePadding bytes of 'x', so a parser that reads ahead past the end
    // (simdjson needs padding) stays inside owned memory. The view handed over is only line.size()
    // long, so the 'x's are not part of the line. buffer_ is a member because the string_views in
    // RecordFields point into it and must outlive Parse.
    buffer_ = line + std::string(kLinePadding, 'x');
    // A fresh parser per call, so nothing from an earlier line or setting carries over.
    parser_ = std::get<0>(GetParam())();
    // ReadSectors is applied before Parse; readSectors_ stays false except in the sectors test.
    parser_->ReadSectors(readSectors_);
    return parser_->Parse(std::string_view(buffer_.data(), line.size()), fields);
  }

  std::string buffer_;
  std::unique_ptr<RecordLineParser> parser_;
  bool readSectors_ = false;
};

TEST_P(RecordLineTest, TellsWhatTheLineIs) {
  const LineCase& c = std::get<1>(GetParam());
  RecordFields fields;
  EXPECT_EQ(Parse(c.line, &fields), c.kind) << c.line;
}

// The name prefix comes from comparing the factory pointer, giving for instance PortableWhole and
// FastWhole.
INSTANTIATE_TEST_SUITE_P(
    Report, RecordLineTest,
    ::testing::Combine(::testing::Values(&MakePortableLineParser, &MakeFastLineParser),
                       ::testing::ValuesIn(Cases())),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == &MakePortableLineParser ? "Portable" : "Fast") +
             std::get<1>(info.param).name;
    });

// A separate suite, so its tests run once per parser; they ignore the case part of the parameter
// and build their own lines.
class RecordFieldsTest : public RecordLineTest {};

TEST_P(RecordFieldsTest, ReadsTheFieldsTheReportUses) {
  RecordFields f;
  // ASSERT stops the test before any field of a line that did not parse is read.
  ASSERT_EQ(Parse(kWhole, &f), LineKind::Station);
  EXPECT_EQ(f.time, "2026-12-11T13:59:10Z");
  EXPECT_EQ(f.host, "line2-pc");
  EXPECT_EQ(f.job, "/srv/line2/line2.toml");
  EXPECT_EQ(f.port, "ttyUSB1");
  EXPECT_EQ(f.serial, std::optional<std::string_view>("A-17"));
  EXPECT_EQ(f.unit, std::optional<std::int64_t>(41));
  EXPECT_EQ(f.slot, 2);
  EXPECT_EQ(f.exit, 1);
  EXPECT_DOUBLE_EQ(f.seconds, 25.112);
}

// A null, absent or numeric serial all leave serial empty while the line stays Station, so the
// serial's type never changes the kind.
TEST_P(RecordFieldsTest, ANumberThatIsNullMissingOrNoTextIsNone) {
  const std::string whole = kWhole;
  for (const std::string& serial :
       {std::string(R"("serial":null,)"), std::string(), std::string(R"("serial":17,)")}) {
    RecordFields f;
    // The replaced text includes the trailing comma, so the empty string removes the field
    // entirely.
    ASSERT_EQ(Parse(Replaced(whole, R"("serial":"A-17",)", serial), &f), LineKind::Station);
    EXPECT_EQ(f.serial, std::nullopt) << serial;
  }
}

TEST_P(RecordFieldsTest, EscapedTextIsReadAsItsCharacters) {
  RecordFields f;
  ASSERT_EQ(Parse(Replaced(kWhole, R"("host":"line2-pc")", R"("host":"line\"2\u0441")"), &f),
            LineKind::Station);
  EXPECT_EQ(f.host, "line\"2с");
}

// The firmware a unit got, for serial-once: only from a parser asked for it, and only a list
// whose every entry names its sector and SHA-256.
TEST_P(RecordFieldsTest, SectorsAreReadWhenAskedAndWholeOnly) {
  using Sectors = std::vector<std::pair<std::int64_t, std::string>>;
  // read is nullopt where the parser must report no sector list at all.
  struct Case {
    std::string sectors;
    std::optional<Sectors> read;
  };
  const std::string whole = kWhole;
  // This must match kWhole's array byte for byte, because Replaced looks it up there.
  const std::string written =
      R"([{"sector":1,"file":"/srv/b.fls","sha256":"06bf","name":"BOOT 1.0","exit":0,"seconds":12.531}])";
  // Key order and extra keys do not matter, and an empty array gives an empty list. A non-integer
  // sector, a missing or null sha256, an entry that is not an object, or a top level that is not
  // an array drops the whole list, earlier good entries included, yet the line stays Station.
  for (const Case& c : std::vector<Case>{
           {written, Sectors{{1, "06bf"}}},
           {R"([{"sector":7,"sha256":"ab"},{"sha256":"c\u0064","sector":1,"x":[{}]}])",
            Sectors{{7, "ab"}, {1, "cd"}}},
           {"[]", Sectors{}},
           {R"([{"sector":1,"sha256":"ab"},{"sector":"7","sha256":"cd"}])", std::nullopt},
           {R"([{"sector":1.5,"sha256":"ab"}])", std::nullopt},
           {R"([{"sector":1}])", std::nullopt},
           {R"([{"sector":1,"sha256":null}])", std::nullopt},
           {R"([["sector",1]])", std::nullopt},
           {R"({"sector":1,"sha256":"ab"})", std::nullopt},
           {"null", std::nullopt},
       }) {
    // Set on every pass, since Parse reads it when it makes the parser.
    readSectors_ = true;
    RecordFields f;
    ASSERT_EQ(Parse(Replaced(whole, written, c.sectors), &f), LineKind::Station) << c.sectors;
    ASSERT_EQ(f.sectors.has_value(), c.read.has_value()) << c.sectors;
    if (!c.read) continue;
    Sectors read;
    // Each sha256 is copied out of its view so the comparison is between owned strings.
    for (const WrittenSector& s : *f.sectors) read.emplace_back(s.sector, std::string(s.sha256));
    EXPECT_EQ(read, *c.read) << c.sectors;
  }
  // With sectors not requested, a valid list in the line is ignored.
  readSectors_ = false;
  RecordFields f;
  ASSERT_EQ(Parse(kWhole, &f), LineKind::Station);
  EXPECT_FALSE(f.sectors) << "the report passes the sectors over";
}

INSTANTIATE_TEST_SUITE_P(
    Report, RecordFieldsTest,
    ::testing::Combine(::testing::Values(&MakePortableLineParser, &MakeFastLineParser),
                       ::testing::Values(LineCase{"", "", LineKind::Other})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param) == &MakePortableLineParser ? "Portable" : "Fast");
    });

}  // namespace
}  // namespace quorvex::report
