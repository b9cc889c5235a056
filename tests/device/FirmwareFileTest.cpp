// Choosing and reading a firmware file: sizes, unusable paths, and what the operator sees.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Device.h"
#include "FirmwareFile.h"
#include "RecordingOperator.h"
#include "ScriptedBackend.h"
#include "TempFolder.h"

namespace quorvex::test {
namespace {

namespace fs = std::filesystem;

// Makes a temporary folder for one test, and writes files of a given size and fill byte into it;
// calling Make again with the same name overwrites that file, which is how tests swap a file under
// a device.
struct TempDir {
  TempFolder folder{"quorvex-file"};
  // A reference into folder, so folder must stay declared first and be built before this is bound.
  const fs::path& path = folder.Path();
  std::string Make(const std::string& name, std::size_t size, std::uint8_t fill = 0x11) const {
    const fs::path file = path / name;
    // The temporary stream truncates any existing file and closes at the end of the statement, so
    // the bytes are on disk before the path is returned.
    std::ofstream(file, std::ios::binary) << std::string(size, static_cast<char>(fill));
    return file.string();
  }
};

struct FileCase {
  const char* name;
  long size;  // -1: no file; -2: a folder
  FileStatus status;
  // The error text the open command should show; empty means the open must succeed.
  std::string box;
};

class FileTest : public ::testing::TestWithParam<FileCase> {};

TEST_P(FileTest, OpenCommandAndRunReadAgree) {
  const FileCase& c = GetParam();
  TempDir dir;
  // For -1 nothing is made at this path, so it is missing; for -2 a folder is made in the file's
  // place.
  std::string path = (dir.path / "fw.fls").string();
  if (c.size >= 0) path = dir.Make("fw.fls", static_cast<std::size_t>(c.size));
  if (c.size == -2) fs::create_directory(path);

  FileBytes bytes{};
  // The plain read and the open command are checked on the same path, so their statuses must agree
  // case by case.
  EXPECT_EQ(ReadFirmwareFile(path, bytes, nullptr), c.status);

  RecordingOperator op;
  // The backend's line is never used here, since only the file is handled, never the device.
  TComPort port(nullptr, std::make_unique<ScriptedBackend>(std::make_shared<ScriptedLine>()));
  Device device(port, op);
  const bool failed = device.OpenFirmware(path);
  // OpenFirmware returns true on failure, so failure is expected exactly when a box text is given.
  EXPECT_EQ(failed, !c.box.empty());
  if (failed) {
    ASSERT_EQ(op.shown.size(), 1u);
    EXPECT_EQ(op.shown[0].text, c.box);
    EXPECT_EQ(op.shown[0].caption, "Ошибка");
    EXPECT_TRUE(device.FileName.empty()) << "a refused file is forgotten";
    // A refused open leaves no log line, so the operator sees the error box and nothing else.
    EXPECT_TRUE(op.log.empty());
  } else {
    EXPECT_EQ(device.FileName, path);
    EXPECT_EQ(op.log, std::vector<std::string>{"Открыт файл: " + path});
  }
}

// 65,600 bytes is the only accepted size; one byte less, one more, or zero gives WrongSize, and
// the lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Files, FileTest,
                         ::testing::ValuesIn(std::vector<FileCase>{
                             {"Exact", 65'600, FileStatus::Ok, ""},
                             {"OneShort", 65'599, FileStatus::WrongSize,
                              "Неправильная длина файла"},
                             {"OneLong", 65'601, FileStatus::WrongSize, "Неправильная длина файла"},
                             {"Empty", 0, FileStatus::WrongSize, "Неправильная длина файла"},
                             {"Missing", -1, FileStatus::CannotOpen, "Не могу открыть файл"},
                             {"Folder", -2, FileStatus::CannotOpen, "Не могу открыть файл"},
                         }),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadFixture : ::testing::Test {
  TempDir dir;
  RecordingOperator op;
  // Declared before device, which is constructed from it.
  TComPort port{nullptr, std::make_unique<ScriptedBackend>(std::make_shared<ScriptedLine>())};
  Device device{port, op};
};

TEST_F(ReadFixture, NoFileChosen) {
  // ReadFile before any open fails and asks the operator to open a file.
  EXPECT_TRUE(device.ReadFile());
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(op.shown[0].text, "Откройте файл");
}

TEST_F(ReadFixture, FileReplacedByAnotherSizeBeforeTheRun) {
  const std::string path = dir.Make("fw.fls", 65'600);
  ASSERT_FALSE(device.OpenFirmware(path));
  // The same name is rewritten with 100 bytes after a good open, so ReadFile must go back to the
  // disk to see the new size.
  dir.Make("fw.fls", 100);
  EXPECT_TRUE(device.ReadFile());
  EXPECT_EQ(op.shown.back().text, "Неправильная длина файла");
  EXPECT_EQ(device.FileName, path) << "the run keeps the name; only the open command forgets";
}

TEST_F(ReadFixture, FileRemovedBeforeTheRun) {
  const std::string path = dir.Make("fw.fls", 65'600);
  ASSERT_FALSE(device.OpenFirmware(path));
  fs::remove(path);
  EXPECT_TRUE(device.ReadFile());
  EXPECT_EQ(op.shown.back().text, "Не могу открыть файл");
}

TEST_F(ReadFixture, ReadDecodesTheFile) {
  const std::string path = dir.Make("fw.fls", 65'600, 0x00);
  ASSERT_FALSE(device.OpenFirmware(path));
  // The image is filled with 0xEE first, so a zero at byte 0 can only come from this read.
  device.Image.fill(0xEE);
  ASSERT_FALSE(device.ReadFile());
  EXPECT_EQ(device.FileSize, 65'600u);
  EXPECT_EQ(device.Image[0], 0x00) << "every byte of the image is written";
}

// A file read earlier (a station's job) is used as the open command would use it: the same log
// line, and every run takes the bytes given, whatever has happened to the file since.
TEST_F(ReadFixture, BytesGivenAreWhatEveryRunReads) {
  const std::string path = dir.Make("fw.fls", 65'600, 0x3C);
  auto kept = std::make_shared<FileBytes>();
  ASSERT_EQ(ReadFirmwareFile(path, *kept, nullptr), FileStatus::Ok);
  // The copy goes through DecodeImage as a read does, leaving in unscrambled and image what
  // ReadFile should give RawFile and Image.
  FileBytes unscrambled = *kept;
  FileBytes image{};
  DecodeImage(unscrambled, image);
  ASSERT_FALSE(device.UseFirmware(path, kept));
  EXPECT_EQ(device.FileName, path);
  EXPECT_EQ(op.log, std::vector<std::string>{"Открыт файл: " + path});

  // The file is overwritten with another fill byte, but the run must still use the kept bytes.
  dir.Make("fw.fls", 65'600, 0x5A);  // a new build copied over it
  ASSERT_FALSE(device.ReadFile());
  EXPECT_TRUE(device.RawFile == unscrambled) << "the bytes given, unscrambled as a read does";
  EXPECT_TRUE(device.Image == image);
  fs::remove(path);
  device.Image.fill(0xEE);
  ASSERT_FALSE(device.ReadFile()) << "a removed file changes nothing either";
  EXPECT_EQ(device.FileSize, 65'600u);
  EXPECT_TRUE(device.Image == image);
  EXPECT_TRUE(op.shown.empty());

  // Opening a file again reads the disk again.
  const std::string other = dir.Make("other.fls", 65'600, 0x00);
  // A new open drops the given bytes, so the next ReadFile reads the disk and fails once the file
  // is gone.
  ASSERT_FALSE(device.OpenFirmware(other));
  fs::remove(other);
  EXPECT_TRUE(device.ReadFile());
  EXPECT_EQ(op.shown.back().text, "Не могу открыть файл");
}

TEST_F(ReadFixture, NoBytesGivenIsAFileThatCannotBeOpened) {
  // Null bytes count as a file that cannot be opened: failure, no name kept, no log.
  EXPECT_TRUE(device.UseFirmware("/nowhere/fw.fls", nullptr));
  ASSERT_EQ(op.shown.size(), 1u);
  EXPECT_EQ(op.shown[0].text, "Не могу открыть файл");
  EXPECT_TRUE(device.FileName.empty());
  EXPECT_TRUE(op.log.empty());
}

TEST(PathPartsTest, FolderAndName) {
  // The folder keeps its trailing slash, and a bare name has an empty folder.
  EXPECT_EQ(FolderOf("/home/op/fw/a.fls"), "/home/op/fw/");
  EXPECT_EQ(FileNameOf("/home/op/fw/a.fls"), "a.fls");
  EXPECT_EQ(FolderOf("a.fls"), "");
  EXPECT_EQ(FileNameOf("a.fls"), "a.fls");
}

}  // namespace
}  // namespace quorvex::test
