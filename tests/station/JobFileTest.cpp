// Reading a station's job file: what a good job yields, and that every fault in one is told on
// one line naming the job file, the line and the key or entry at fault.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FirmwareImage.h"
#include "Job.h"
#include "SampleFirmware.h"
#include "Sha256.h"
#include "TempFolder.h"

namespace quorvex::test {
namespace {

namespace fs = std::filesystem;
using station::Job;
using station::LoadJob;

// Converts a path to UTF-8 by way of u8string and copies the char8_t units into a std::string, so
// Cyrillic folder names reach LoadJob and the error messages as UTF-8 whatever the platform's
// narrow encoding is.
std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// The reverse of Utf8: the bytes are read as UTF-8 through a u8string rather than in the native
// narrow encoding, so a path built by Utf8 round-trips to the same file.
fs::path PathOf(const std::string& utf8) { return {std::u8string(utf8.begin(), utf8.end())}; }

// Each char goes through unsigned char before toupper, because a byte of a UTF-8 letter is
// negative as a plain char and passing that to toupper is undefined; for example "ab12" becomes
// "AB12", which lets the good-job test pin a digest in upper case.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A folder to put a job and its firmware files in.
class JobFolder {
 public:
  // The UTF-8 path of `relative` in the folder (made with its parent folders).
  std::string Place(const std::string& relative) const {
    // Going through PathOf lets `relative` hold Cyrillic names, and making the parent folders
    // first lets callers place "fw/app.fls" or "Прошивки/Линия 1/…" in one call; folders that
    // already exist are left as they are.
    const fs::path path = folder_.Path() / PathOf(relative);
    fs::create_directories(path.parent_path());
    return Utf8(path);
  }

  // The stream is opened binary so "\n" is written as a single byte, keeping the line numbers that
  // LoadJob reports equal to the ones counted in the test's text; the temporary stream closes at
  // the end of the statement, so the file is complete before it is read.
  std::string Text(const std::string& relative, const std::string& text) const {
    const std::string path = Place(relative);
    std::ofstream(PathOf(path), std::ios::binary) << text;
    return path;
  }

  // A firmware file whose sector is named `name`; `size` cuts it short.
  std::string Firmware(const std::string& relative, const std::string& name, unsigned seed,
                       std::size_t size = kFileSize) const {
    // A failed write is reported through EXPECT_TRUE but does not stop the test, so a later
    // LoadJob failure may follow from it; a size of 100 is how "short.fls" is made too short.
    const std::string path = Place(relative);
    EXPECT_TRUE(WriteFirmwareFile(path, SampleImage(name, false, seed), size));
    return path;
  }

  // The folder's own root as UTF-8, used as the current folder in the relative-path test and as
  // the "job file is a folder" case.
  [[nodiscard]] std::string Path() const { return Utf8(folder_.Path()); }

 private:
  // Each JobFolder owns its own TempFolder, so two of them, as in the good-job test, put files in
  // two separate folders.
  TempFolder folder_{"quorvex-job"};
};

// The digest of the bytes on the disk, computed apart from the reader.
std::string DigestOf(const std::string& path) {
  // The file is read whole and unparsed through istreambuf_iterator, with no whitespace skipped,
  // so the digest covers exactly the bytes on disk; a missing file yields no bytes and the digest
  // of an empty input.
  std::ifstream in(PathOf(path), std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
  return Sha256Hex(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

// A job and the one fault it must be refused for.
struct FaultCase {
  // Given to gtest as the case's name and printed for failures.
  const char* name;
  // The complete job file text, written as "job.toml" next to the fixed firmware files.
  std::string job;
  int line;  // 0: the message names no line
  // Fragments that must each appear somewhere in the message, in any order; the syntax cases leave
  // it empty and check only the path and line prefix.
  std::vector<std::string> says;
};

// Has no members of its own; both the Faults and PosixFaults suites supply cases to the one test
// below.
class JobFaultTest : public ::testing::TestWithParam<FaultCase> {};

// Every job below has "boot.fls" (a good file, number 1's) and "short.fls" (100 bytes) and
// "long.bin" (a byte too many) beside it; "zero.fls" is pinned with the digest of 64 zeros.
TEST_P(JobFaultTest, RefusedNamingTheLineAndTheEntry) {
  // Every case gets a fresh folder, so files written for one case never reach another.
  const FaultCase& c = GetParam();
  JobFolder folder;
  folder.Firmware("boot.fls", "BOOT", 1);
  folder.Firmware("short.fls", "SHORT", 2, 100);
  // The file holds kFileSize + 1 bytes of 0x5a, so the only fault is its length; the FileTooLong
  // case expects "not 65601" where the FileTooShort case names "exactly 65600 bytes".
  folder.Text("long.bin", std::string(kFileSize + 1, '\x5a'));
  const std::string path = folder.Text("job.toml", c.job);

  Job job;
  // A marker: if LoadJob wrote into the caller's Job before refusing it, the final check would see
  // a different path.
  job.path = "untouched";
  std::string error;
  // ASSERT, because the message checks below mean nothing for a job that was accepted.
  ASSERT_FALSE(LoadJob(path, &job, &error));
  const std::string prefix = path + (c.line > 0 ? ":" + std::to_string(c.line) : "") + ": ";
  EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
  // Each listed fragment is searched for separately, so a message may add detail between them,
  // such as the file's full path before "missing.fls cannot be opened".
  for (const std::string& part : c.says) EXPECT_NE(error.find(part), std::string::npos) << error;
  // A single line even when the input holds a newline: KeyWithANewline expects the key "a\nb" to
  // come back escaped as 'a\x0ab'.
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  EXPECT_EQ(job.path, "untouched") << "a refused job leaves the caller's as it was";
}

// A file pinned with a digest no file here has.
const std::string kOtherDigest(64, 'a');

INSTANTIATE_TEST_SUITE_P(
    Faults, JobFaultTest,
    ::testing::ValuesIn(std::vector<FaultCase>{
        // Keys that are not the job's.
        {"UnknownTopLevelKey",
         "title = \"line 3\"\n[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n",
         1,
         {"unknown key 'title'"}},
        {"UnknownKeyInSector",
         "[[sector]]\nfile = \"boot.fls\"\nnubmer = 1\n",
         3,
         {"unknown key 'nubmer' in sector 1"}},
        {"UnknownKeyInStation",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n\n[station]\nslot = [\"usb:A1\"]\n",
         6,
         {"unknown key 'slot' in [station]"}},
        {"KeyWithANewlineStaysOnOneLine",
         "\"a\\nb\" = 1\n[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n",
         1,
         {"unknown key 'a\\x0ab'"}},
        // Keys that are missing.
        {"NumberMissing",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n\n[[sector]]\nfile = \"boot.fls\"\n",
         5,
         {"sector 2: 'number' is missing"}},
        {"FileMissing", "# one\n[[sector]]\nnumber = 1\n", 2, {"sector 1: 'file' is missing"}},
        {"NoSectorAtAll",
         "# nothing but a station\n[station]\noverwrite = true\n",
         0,
         {"no [[sector]]"}},
        {"EmptyFile", "", 0, {"no [[sector]]"}},
        {"EmptySectorArray", "\nsector = []\n", 2, {"'sector' is empty"}},
        // Values of the wrong type or out of range.
        {"SectorAsOneTable",
         "[sector]\nnumber = 1\nfile = \"boot.fls\"\n",
         1,
         {"'sector' must be an array of tables", "not a table"}},
        {"NumberAsString",
         "[[sector]]\nnumber = \"1\"\nfile = \"boot.fls\"\n",
         2,
         {"sector 1: 'number' must be an integer, not a string"}},
        {"NumberAsFloat",
         "[[sector]]\nnumber = 1.0\nfile = \"boot.fls\"\n",
         2,
         {"sector 1: 'number' must be an integer"}},
        {"NumberZero",
         "[[sector]]\nnumber = 0\nfile = \"boot.fls\"\n",
         2,
         {"sector 1: 'number' must be 1 to 64, not 0"}},
        {"NumberAbove64",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[[sector]]\nfile = \"boot.fls\"\n"
         "number = 65\n",
         6,
         {"sector 2: 'number' must be 1 to 64, not 65"}},
        {"NumberFarOutOfRange",
         "[[sector]]\nnumber = -4294967297\nfile = \"boot.fls\"\n",
         2,
         {"'number' must be 1 to 64, not -4294967297"}},
        {"NumberTwice",
         "[[sector]]\nnumber = 7\nfile = \"boot.fls\"\n\n[[sector]]\nnumber = 3\nfile = "
         "\"boot.fls\"\n\n[[sector]]\nfile = \"boot.fls\"\nnumber = 7\n",
         11,
         {"sector 3: number 7 is already programmed by sector 1 (line 1)"}},
        {"FileNotAString",
         "[[sector]]\nnumber = 1\nfile = [\"boot.fls\"]\n",
         3,
         {"sector 1: 'file' must be a string, not an array"}},
        {"FileEmpty", "[[sector]]\nnumber = 1\nfile = \"\"\n", 3, {"sector 1: 'file' is empty"}},
        {"StationNotATable",
         "station = \"line 4\"\n[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n",
         1,
         {"'station' must be a table, not a string"}},
        {"SlotsNotAnArray",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\nslots = \"usb:A1\"\n",
         5,
         {"station: 'slots' must be an array of strings"}},
        {"SlotOfAnotherType",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\nslots = [\n  \"usb:A1\",\n  "
         "3,\n]\n",
         7,
         {"station: 'slots' must be an array of strings", "entry 2"}},
        {"SlotEmpty",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\nslots = [\"usb:A1\", \"\"]\n",
         5,
         {"station: 'slots' entry 2 is empty"}},
        {"OverwriteNotABoolean",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\noverwrite = \"yes\"\n",
         5,
         {"station: 'overwrite' must be true or false, not a string"}},
        {"OnResultEmpty",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\non-result = []\n",
         5,
         {"station: 'on-result' is empty"}},
        {"OnResultProgramEmpty",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\non-result = [\"\", \"--x\"]\n",
         5,
         {"station: 'on-result' entry 1 is empty"}},
        {"OnResultNotBesideTheJob",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\non-result = [\"hooks/lamp\"]\n",
         5,
         {"station: 'on-result' cannot be run: ", "lamp: "}},
        {"OnResultWithANul",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\non-result = "
         "[\"/bin/sh\\u0000x\"]\n",
         5,
         {"station: 'on-result' entry 1 holds a NUL character"}},
        {"FileWithANul",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\\u0000.txt\"\n",
         3,
         {"sector 1: 'file' holds a NUL character"}},
        {"SerialNeitherScanNorNone",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\nserial = \"yes\"\n",
         5,
         {"station: 'serial' must be \"scan\" or \"none\""}},
        {"SerialPatternNoRegularExpression",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\nserial = \"scan\"\n"
         "serial-pattern = 'SN-[0-9'\n",
         6,
         {"station: 'serial-pattern' is no regular expression"}},
        {"SerialPatternWithABackReference",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\nserial = \"scan\"\n"
         "serial-pattern = '(SN)-\\1'\n",
         6,
         {"station: 'serial-pattern' is no regular expression"}},
        {"SerialPatternOfThousandsOfGroups",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\nserial = \"scan\"\n"
         "serial-pattern = '" +
             std::string(400000, '(') + std::string(400000, ')') + "'\n",
         6,
         {"station: 'serial-pattern' is longer than 256 characters"}},
        {"SerialOnceNotABoolean",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\nserial-once = \"yes\"\n",
         5,
         {"station: 'serial-once' must be true or false"}},
        {"OnResultNotAnArray",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\non-result = \"/bin/lamp\"\n",
         5,
         {"station: 'on-result' must be an array of strings"}},
        // Pins that cannot be a digest.
        {"PinTooShort",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\nsha256 = \"" + std::string(63, '0') + "\"\n",
         4,
         {"sector 1: 'sha256' must be 64 hexadecimal digits, not 63 characters"}},
        {"PinNotHex",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\nsha256 = \"" + std::string(9, '0') + "g" +
             std::string(54, '0') + "\"\n",
         4,
         {"sector 1: 'sha256' must be 64 hexadecimal digits", "character 10"}},
        {"PinNotAString",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\nsha256 = 3\n",
         4,
         {"sector 1: 'sha256' must be a string", "not an integer"}},
        // Files that are not what the job needs.
        {"FileMissingOnDisk",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n\n[[sector]]\nnumber = 2\n"
         "file = \"missing.fls\"\n",
         7,
         {"sector 2 (number 2): the file ", "missing.fls cannot be opened"}},
        {"FileIsAFolder",
         "[[sector]]\nnumber = 1\nfile = \".\"\n",
         3,
         {"sector 1 (number 1): the file ", "cannot be opened"}},
        {"FileTooShort",
         "[[sector]]\nnumber = 5\nfile = \"short.fls\"\n",
         3,
         {"sector 1 (number 5): the file ", "short.fls is not a firmware file",
          "exactly 65600 bytes, not 100"}},
        {"FileTooLong",
         "[[sector]]\nnumber = 5\nfile = \"long.bin\"\n",
         3,
         {"long.bin is not a firmware file", "not 65601"}},
        {"PinNotMatching",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\nsha256 = \"" + kOtherDigest + "\"\n",
         4,
         {"sector 1 (number 1): the file ", "boot.fls has SHA-256 ",
          "not the pinned " + kOtherDigest}},
        // Syntax.
        {"SyntaxError", "[[sector]]\nnumber = \nfile = \"boot.fls\"\n", 2, {}},
        {"UnclosedTable", "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station\n", 4, {}},
        {"KeyTwice", "[[sector]]\nnumber = 1\nnumber = 2\nfile = \"boot.fls\"\n", 3, {"number"}},
        // Which fault is told: the first in the file, keys before files.
        {"FirstFaultInFileOrderNotKeyOrder",
         "[[sector]]\nzeta = 1\nfile = 5\nnumber = 1\n",
         2,
         {"unknown key 'zeta' in sector 1"}},
        {"KeysCheckedBeforeAnyFile",
         "[[sector]]\nnumber = 1\nfile = \"missing.fls\"\n[station]\noverwrite = 1\n",
         5,
         {"'overwrite'"}},
    }),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

#ifndef _WIN32
// Windows leaves the search for a bare name, and what may be started, to the start itself.
INSTANTIATE_TEST_SUITE_P(
    PosixFaults, JobFaultTest,
    ::testing::ValuesIn(std::vector<FaultCase>{
        {"OnResultNotAProgram",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\non-result = [\"./long.bin\"]\n",
         5,
         {"long.bin: not a program this user can run"}},
        {"OnResultNotOnPath",
         "[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\non-result = "
         "[\"quorvex-no-lamp\"]\n",
         5,
         {"station: 'on-result' cannot be run: quorvex-no-lamp: not found on PATH"}},
    }),
    [](const auto& info) { return std::string(info.param.name); });
#endif

// The job file itself: missing, a folder, or far too large to be a job.
TEST(JobFileTest, UnreadableJobFileIsNamed) {
  // Three job files that cannot be read, plus one that can be read but programs nothing.
  JobFolder folder;
  // 1 << 20 is 1048576, so this file is 1048577 bytes, one byte over what the fits.toml case below
  // shows is still read.
  const std::string large = folder.Text("large.toml", std::string((1u << 20) + 1, '#'));
  // Place makes the parent folder but not the file, so "missing.toml" truly does not exist;
  // folder.Path() is a folder standing where a file is expected.
  const std::string cases[] = {folder.Place("missing.toml"), folder.Path(), large};
  for (const std::string& path : cases) {
    Job job;
    std::string error;
    EXPECT_FALSE(LoadJob(path, &job, &error)) << path;
    // rfind(..., 0) == 0 checks that the message begins with the path and "the job file ", with no
    // line number, since no line was read.
    EXPECT_EQ(error.rfind(path + ": the job file ", 0), 0u) << error;
  }
  // Just under the bound, a comment-only job is read, and refused for what it lacks.
  const std::string fits = folder.Text("fits.toml", "#" + std::string((1u << 20) - 2, '#') + "\n");
  Job job;
  std::string error;
  // fits.toml is 1 + 1048574 + 1 = 1048576 bytes, exactly 1 << 20, so the size bound accepts it
  // and the refusal comes from the missing sectors instead.
  EXPECT_FALSE(LoadJob(fits, &job, &error));
  // The whole message is compared, so it also shows that a fault with no line gives "path: " and
  // nothing between the path and the text.
  EXPECT_EQ(error, fits + ": no [[sector]]: the job programs nothing");
}

TEST(JobFileTest, GoodJobYieldsEverySectorInOrderAndTheStation) {
  JobFolder folder;
  // A second folder, so the third sector's file is given by an absolute path outside the job's
  // folder.
  JobFolder elsewhere;
  const std::string boot = folder.Firmware("boot.fls", "BOOT", 1);
  const std::string app = folder.Firmware("fw/app.fls", "APPLICATION", 2);
  const std::string data = elsewhere.Firmware("data.fls", "DATA", 3);
  // Taken before the job is read, so the pin written into the job does not depend on the reader.
  const std::string bootDigest = DigestOf(boot);
  const std::string path = folder.Text("job.toml",
                                       "# Sectors in the order they are programmed.\n"
                                       "[[sector]]\n"
                                       "number = 1\n"
                                       "file = \"boot.fls\"   # beside the job\n"
                                       "sha256 = \"" +
                                           Upper(bootDigest) +
                                           "\"\n"
                                           "\n"
                                           "[[sector]]\n"
                                           "file = 'fw/app.fls'\n"
                                           "number = 64\n"
                                           "\n"
                                           "[[sector]]  # from another folder\n"
                                           "number = 7\n"
                                           "file = '" +
                                           data +
                                           "'\n"
                                           "\n"
                                           "[station]\n"
                                           "slots = [\"usb-path:1-1.2\", \"usb:A10K3Z9Q\", "
                                           "\"/dev/ttyUSB3\"]\n"
                                           "overwrite = true\n"
                                           "on-result = [\"hooks/lamp\", \"--slot\"]\n");
  // The hook beside the job: found there whatever folder the station was started in.
  const std::string lamp = folder.Text("hooks/lamp", "#!/bin/sh\n");
  // The hook must be runnable by this user, or the job is refused as in OnResultNotAProgram; the
  // script's body is never run here.
  fs::permissions(PathOf(lamp), fs::perms::owner_exec, fs::perm_options::add);

  Job job;
  std::string error;
  // ASSERT, so the sector checks below do not index into an empty job.
  ASSERT_TRUE(LoadJob(path, &job, &error)) << error;
  EXPECT_TRUE(PathOf(job.path).is_absolute()) << job.path;
  // fs::equivalent compares the files themselves, not the spelling, so separators or a resolved
  // form of the temp folder do not matter.
  EXPECT_TRUE(fs::equivalent(PathOf(job.path), PathOf(path))) << job.path;
  // ASSERT before the loop, which reads job.sectors[0] to [2].
  ASSERT_EQ(job.sectors.size(), 3u);

  struct Expected {
    int number;
    std::string file;
    std::string name;
    int line;
  };
  // In file order, not sorted by number: 64 comes before 7; each line is that of the sector's
  // "[[sector]]" header.
  const Expected expected[] = {
      {1, boot, "BOOT", 2}, {64, app, "APPLICATION", 7}, {7, data, "DATA", 11}};
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const station::JobSector& sector = job.sectors[i];
    EXPECT_EQ(sector.number, expected[i].number);
    EXPECT_TRUE(PathOf(sector.file).is_absolute()) << sector.file;
    EXPECT_TRUE(fs::equivalent(PathOf(sector.file), PathOf(expected[i].file))) << sector.file;
    // The digest is filled in even for the two sectors that had no pin in the job.
    EXPECT_EQ(sector.sha256, DigestOf(expected[i].file));
    EXPECT_EQ(sector.name, expected[i].name);
    EXPECT_EQ(sector.line, expected[i].line);
    // The bytes every unit gets are the ones hashed, as the file holds them (still scrambled).
    ASSERT_NE(sector.bytes, nullptr);
    // The bytes held in the sector must hash to its recorded digest, so what is written to units
    // is exactly what was checked.
    EXPECT_EQ(Sha256Hex(sector.bytes->data(), sector.bytes->size()), sector.sha256);
  }
  // Written upper-case in the job but stored lower-case, matching DigestOf's form.
  EXPECT_EQ(job.sectors[0].sha256, bootDigest) << "stored in lower case, as the records name it";
  // The two files come from different names and seeds, so equal digests would mean one file was
  // read twice.
  EXPECT_NE(job.sectors[0].sha256, job.sectors[1].sha256);
  // Slots come back in the written order and as written, whatever form each one has.
  EXPECT_EQ(job.slots,
            (std::vector<std::string>{"usb-path:1-1.2", "usb:A10K3Z9Q", "/dev/ttyUSB3"}));
  EXPECT_TRUE(job.overwrite);
  ASSERT_EQ(job.onResult.size(), 2u);
  // "hooks/lamp" is resolved against the job's folder and made absolute, while the arguments after
  // it are kept as written.
  EXPECT_TRUE(fs::equivalent(PathOf(job.onResult[0]), PathOf(lamp))) << job.onResult[0];
  EXPECT_TRUE(PathOf(job.onResult[0]).is_absolute()) << job.onResult[0];
  EXPECT_EQ(job.onResult[1], "--slot");
}

// Numbers per unit: asked for with serial = "scan", each passed number then taken once unless
// the job says otherwise; a pattern, when given, is kept compiled.
TEST(JobFileTest, NumbersPerUnit) {
  // Each case gives the body of [station] and the serial settings it should yield.
  struct Case {
    const char* station;
    bool scan;
    bool once;
    bool pattern;
  };
  // With no 'serial' or with "none", nothing is scanned; "scan" turns 'once' on unless serial-once
  // = false; a pattern is present only when serial-pattern is given.
  for (const Case& c :
       {Case{"", false, false, false}, Case{"serial = \"none\"\n", false, false, false},
        Case{"serial = \"scan\"\n", true, true, false},
        Case{"serial = \"scan\"\nserial-once = false\n", true, false, false},
        Case{"serial = \"scan\"\nserial-pattern = 'SN-[0-9]{4}'\n", true, true, true}}) {
    SCOPED_TRACE(c.station);
    JobFolder folder;
    folder.Firmware("boot.fls", "BOOT", 1);
    // The [station] header is always written, so the first case tests an empty table rather than
    // an absent one.
    const std::string path = folder.Text(
        "job.toml",
        std::string("[[sector]]\nnumber = 1\nfile = \"boot.fls\"\n[station]\n") + c.station);
    Job job;
    std::string error;
    ASSERT_TRUE(LoadJob(path, &job, &error)) << error;
    EXPECT_EQ(job.serial.scan, c.scan);
    EXPECT_EQ(job.serial.once, c.once);
    // Only whether a compiled pattern is present is checked; how it matches is not.
    EXPECT_EQ(job.serial.pattern != nullptr, c.pattern);
  }
}

TEST(JobFileTest, StationTableIsOptional) {
  JobFolder folder;
  folder.Firmware("boot.fls", "BOOT", 1);
  const std::string path =
      folder.Text("job.toml", "[[sector]]\nnumber = 3\nfile = \"boot.fls\"\n[station]\n");
  // The Job starts out pre-filled with overwrite on and a slot.
  Job job;
  job.overwrite = true;
  job.slots = {"left over"};
  std::string error;
  ASSERT_TRUE(LoadJob(path, &job, &error)) << error;
  ASSERT_EQ(job.sectors.size(), 1u);
  EXPECT_EQ(job.sectors[0].number, 3);
  // An empty [station] resets the fields to their defaults rather than keeping what the caller had
  // in the Job.
  EXPECT_TRUE(job.slots.empty());
  EXPECT_FALSE(job.overwrite);
  EXPECT_TRUE(job.onResult.empty());
}

// A job is opened relative to the current folder, and its files against its own folder.
TEST(JobFileTest, RelativeJobPathIsMadeAbsolute) {
  JobFolder folder;
  const std::string boot = folder.Firmware("line/fw/boot.fls", "BOOT", 1);
  folder.Text("line/job.toml", "[[sector]]\nnumber = 1\nfile = \"fw/boot.fls\"\n");
  // The current folder is restored before any ASSERT, since an ASSERT returns early and would
  // leave the process in the temp folder for the tests that follow.
  const fs::path before = fs::current_path();
  fs::current_path(PathOf(folder.Path()));
  Job job;
  std::string error;
  const bool loaded = LoadJob("line/job.toml", &job, &error);
  std::string missingError;
  Job unused;
  // The missing job is loaded while still in the changed folder, so its relative name means the
  // same place as the good one.
  const bool missingLoaded = LoadJob("line/none.toml", &unused, &missingError);
  fs::current_path(before);

  ASSERT_TRUE(loaded) << error;
  EXPECT_TRUE(PathOf(job.path).is_absolute()) << job.path;
  EXPECT_TRUE(fs::equivalent(PathOf(job.path), PathOf(folder.Path()) / "line" / "job.toml"));
  ASSERT_EQ(job.sectors.size(), 1u);
  // "fw/boot.fls" is resolved against the job's folder "line", not against the current folder.
  EXPECT_TRUE(fs::equivalent(PathOf(job.sectors[0].file), PathOf(boot)));
  EXPECT_FALSE(missingLoaded);
  // The message names the job file as the caller gave it, still relative, not the absolute form
  // stored for a loaded job.
  EXPECT_EQ(missingError.rfind("line/none.toml: ", 0), 0u) << "named as given: " << missingError;
}

TEST(JobFileTest, CyrillicFoldersAndFileNames) {
  JobFolder folder;
  // Nested Cyrillic folders with a space, written through JobFolder's UTF-8 paths.
  const std::string boot = folder.Firmware("Прошивки/Линия 1/загрузчик.fls", "BOOT", 1);
  const std::string app = folder.Firmware("Прошивки/приложение.fls", "APP", 2);
  // "../приложение.fls" climbs from the job's folder to the one above it.
  const std::string path = folder.Text("Прошивки/Линия 1/задание.toml",
                                       "[[sector]]\nnumber = 1\nfile = \"загрузчик.fls\"\n"
                                       "[[sector]]\nnumber = 2\nfile = \"../приложение.fls\"\n"
                                       "[station]\nslots = [\"/dev/ttyUSB0\"]\n");
  Job job;
  std::string error;
  ASSERT_TRUE(LoadJob(path, &job, &error)) << error;
  EXPECT_TRUE(fs::equivalent(PathOf(job.path), PathOf(path))) << job.path;
  ASSERT_EQ(job.sectors.size(), 2u);
  EXPECT_TRUE(fs::equivalent(PathOf(job.sectors[0].file), PathOf(boot))) << job.sectors[0].file;
  // Besides naming the same file, the stored path keeps the folder name's letters readable in
  // UTF-8.
  EXPECT_NE(job.sectors[0].file.find("Линия 1"), std::string::npos) << job.sectors[0].file;
  EXPECT_EQ(job.sectors[0].name, "BOOT");
  EXPECT_TRUE(fs::equivalent(PathOf(job.sectors[1].file), PathOf(app)));
  EXPECT_EQ(job.sectors[1].sha256, DigestOf(app));

  // A missing file in such a folder is named in its own letters.
  const std::string broken =
      folder.Text("Прошивки/Линия 1/неполное.toml", "[[sector]]\nnumber = 1\nfile = \"нет.fls\"\n");
  // The same job and error variables are reused; only the message is checked afterwards.
  EXPECT_FALSE(LoadJob(broken, &job, &error));
  EXPECT_EQ(error.rfind(broken + ":3: sector 1 (number 1): the file ", 0), 0u) << error;
  EXPECT_NE(error.find("Линия 1"), std::string::npos) << error;
  EXPECT_NE(error.find("нет.fls cannot be opened"), std::string::npos) << error;
}

}  // namespace
}  // namespace quorvex::test
