#include "corelib/runtime/CFileStream.h"
#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/FileTime.h"
#include "corelib/runtime/FileTimesRecord.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/TempDir.h"

namespace
{

using vqtest::readFile;

constexpr std::uint32_t kReadWrite = corelib::kStreamRead | corelib::kStreamWrite;

TEST(RuntimeFileStream, ReadWriteSeekAndTruncate)
{
    vqtest::TempDir dir("vq-stream");
    const auto path = dir / "data.bin";
    corelib::CFileStream stream;
    ASSERT_EQ(stream.open(path.c_str(), nullptr, kReadWrite | corelib::kStreamCreateNew), 0);
    EXPECT_EQ(stream.open(path.c_str(), nullptr, kReadWrite), corelib::kStatusAlreadyOpen);
    EXPECT_EQ(stream.write(-1, "0123456789", 10), 10);
    EXPECT_EQ(stream.seek(0, 1), 10);
    EXPECT_EQ(stream.seek(4, 0), 4);
    EXPECT_EQ(stream.write(-1, nullptr, 0), 0);  // cuts at the position
    EXPECT_EQ(stream.size(), 4);
    char buffer[16] = {};
    EXPECT_EQ(stream.read(1, buffer, sizeof buffer), 3);
    EXPECT_EQ(std::string(buffer, 3), "123");
    EXPECT_EQ(stream.seek(0, 1), 4);
    EXPECT_EQ(stream.seek(-2, 2), 2);
    EXPECT_EQ(stream.seek(0, 7), -1);
    stream.close();
    EXPECT_EQ(stream.size(), 4);  // by path while closed
    EXPECT_EQ(stream.seek(0, 0), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorInvalidArgument);
    EXPECT_EQ(readFile(path), "0123");
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    corelib::CFileStream again;
    EXPECT_EQ(again.open(path.c_str(), nullptr, kReadWrite | corelib::kStreamCreateNew), corelib::kStatusAlreadyExists);
    corelib::CFileStream missing;
    EXPECT_EQ(missing.open((dir / "none").c_str(), nullptr, corelib::kStreamRead), corelib::kStatusFileNotFound);
    EXPECT_EQ(missing.open((path / "none").c_str(), nullptr, corelib::kStreamRead), corelib::kStatusPathNotFound);

    int out = -1;
    EXPECT_TRUE(stream.query(0, 0, nullptr, 0, &out));
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(stream.query(1, 0, nullptr, 0, &out));
    EXPECT_FALSE(stream.query(0, 0, "x", 1, &out));
}

TEST(RuntimeFileStream, StaysBoundToItsFile)
{
    vqtest::TempDir dir("vq-stream");
    const auto path = dir / "bound.txt";
    corelib::CFileStream stream;
    ASSERT_EQ(stream.open(path.c_str(), nullptr, kReadWrite | corelib::kStreamCreateNew), 0);
    stream.write(-1, "first", 5);
    stream.close();
    ASSERT_EQ(stream.openHandle(corelib::kStreamRead), 0);
    stream.close();

    // Another file takes the name (the first one kept aside, so that its inode is not reused): the stream
    // neither opens nor deletes nor empties it.
    std::filesystem::rename(path, dir / "aside.txt");
    std::ofstream(path) << "second";
    EXPECT_EQ(stream.openHandle(corelib::kStreamRead), corelib::kStatusFileReplaced);
    EXPECT_FALSE(stream.isOpen());
    EXPECT_FALSE(stream.truncateSameFile());
    EXPECT_EQ(stream.deleteFile(), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorFileReplaced);
    EXPECT_EQ(readFile(path), "second");

    // The identity can come from the attribute list: tags 8 and 9 with the file's inode and device.
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    std::uint8_t list[8 + 8 + 8 + 8 + 8] = {};
    const std::uint64_t inode = info.st_ino + 1;  // not this file
    const std::uint64_t device = info.st_dev;
    const std::uint32_t tags[4] = {corelib::kAttributeFileIndex, 8, corelib::kAttributeVolumeSerial, 8};
    std::memcpy(list, &tags[0], 8);
    std::memcpy(list + 8, &inode, 8);
    std::memcpy(list + 16, &tags[2], 8);
    std::memcpy(list + 24, &device, 8);
    EXPECT_EQ(corelib::attrListSize(list), sizeof list);
    corelib::CFileStream listed;
    EXPECT_EQ(listed.open(path.c_str(), list, corelib::kStreamRead), corelib::kStatusFileReplaced);
}

TEST(RuntimeFileStream, RemoveRenameAndCopy)
{
    vqtest::TempDir dir("vq-stream");
    const auto path = dir / "file.txt";
    std::ofstream(path) << "payload";
    corelib::CFileStream stream;
    ASSERT_EQ(stream.open(path.c_str(), nullptr, corelib::kStreamRead), 0);

    corelib::CFileStream target;
    ASSERT_EQ(target.open((dir / "copy.txt").c_str(), nullptr, 0), 0);  // named, not opened
    EXPECT_EQ(stream.copyTo(&target, corelib::kCopyReplace), 0);
    EXPECT_EQ(readFile(dir / "copy.txt"), "payload");
    EXPECT_TRUE(stream.isOpen());  // an open source stays open
    std::ofstream(dir / "copy.txt") << "kept";
    EXPECT_EQ(stream.copyTo(&target, 0), corelib::kStatusFailure);
    EXPECT_EQ(readFile(dir / "copy.txt"), "kept");
    EXPECT_EQ(stream.copyTo(nullptr, 0), corelib::kStatusInvalidArgument);

    EXPECT_EQ(stream.rename((dir / "copy.txt").c_str(), nullptr, 0), corelib::kStatusAlreadyExists);
    EXPECT_EQ(stream.rename((dir / "moved.txt").c_str(), nullptr, 0), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(readFile(dir / "moved.txt"), "payload");
    EXPECT_EQ(stream.rename((dir / "copy.txt").c_str(), nullptr, corelib::kRenameReplace), 0);
    EXPECT_EQ(readFile(dir / "copy.txt"), "payload");

    EXPECT_EQ(stream.remove(0), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "copy.txt"));
    EXPECT_EQ(stream.remove(0), 0);  // already gone
    EXPECT_EQ(stream.remove(corelib::kStreamAtRestart), corelib::kStatusNotSupported);
}

TEST(RuntimeFileStream, TemporaryFilesAndRefusals)
{
    vqtest::TempDir dir("vq-stream");
    const char* previous = std::getenv("TMPDIR");
    const std::string saved = previous != nullptr ? previous : "";
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    corelib::CFileStream temporary;
    const int opened = temporary.open(nullptr, nullptr, kReadWrite);
    std::string path;
    temporary.describe(&path, nullptr);
    corelib::CFileStream scrambled;
    const int scrambledOpen = scrambled.open(nullptr, nullptr, kReadWrite | corelib::kStreamScrambledTemporary);
    if (previous != nullptr)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    ASSERT_EQ(opened, 0);
    EXPECT_EQ(std::filesystem::path(path).parent_path(), dir.path());
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 3), "ZLK");
    EXPECT_EQ(temporary.write(-1, "abc", 3), 3);
    EXPECT_EQ(temporary.remove(0), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(scrambledOpen, corelib::kStatusNotSupported);

    corelib::CStream base;
    EXPECT_EQ(base.open("x", nullptr, 0), corelib::kStatusFailure);
    EXPECT_EQ(base.read(-1, nullptr, 0), -1);
    EXPECT_EQ(base.exportMetadata(nullptr, nullptr, 0), corelib::kStatusNotSupported);
    EXPECT_FALSE(base.exists());
}

// Times travel from one file to another as exported metadata, checked against what the system reports.
TEST(RuntimeFileStream, MetadataCarriesTheFileTimes)
{
    vqtest::TempDir dir("vq-stream");
    const auto sourcePath = dir / "source.bin";
    const auto targetPath = dir / "target.bin";
    std::ofstream(sourcePath) << "source";
    std::ofstream(targetPath) << "target";
    ::chmod(sourcePath.c_str(), 0444);

    corelib::CFileStream source;
    ASSERT_EQ(source.open(sourcePath.c_str(), nullptr, 0), 0);
    std::uint8_t record[32];
    std::uint32_t recordSize = 16;
    EXPECT_EQ(source.getTimes(record, &recordSize), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorBufferTooSmall);
    recordSize = sizeof record;
    ASSERT_EQ(source.getTimes(record, &recordSize), 0);
    const std::uint64_t lastWrite = corelib::fileTimeFromUnix(1'600'000'000, 123'456'700);
    const std::uint64_t lastAccess = corelib::fileTimeFromUnix(1'500'000'000);
    std::uint32_t attributes = 0;
    ASSERT_EQ(corelib::readFileTimesRecord(record, recordSize, nullptr, nullptr, nullptr, &attributes), 0);
    EXPECT_EQ(attributes & 0x1, 0x1u);  // read-only
    ASSERT_EQ(corelib::writeFileTimesRecord(record, &recordSize, nullptr, &lastWrite, &lastAccess, attributes), 0);
    ASSERT_EQ(source.setTimes(record, recordSize), 0);

    std::uint64_t size = 39;
    EXPECT_EQ(source.exportMetadata(nullptr, &size, 0), corelib::kStatusBufferTooSmall);
    EXPECT_EQ(size, 40u);
    EXPECT_EQ(source.exportMetadata(nullptr, nullptr, 0), corelib::kStatusInvalidArgument);
    // A record of another tag before it is skipped; one that does not fit the list is not applied.
    std::vector<std::uint8_t> list = {7, 0, 0, 0, 2, 0, 0, 0, 'x', 'y'};
    list.resize(list.size() + 40);
    ASSERT_EQ(source.exportMetadata(list.data() + 10, &size, 0), 0);

    corelib::CFileStream target;
    ASSERT_EQ(target.open(targetPath.c_str(), nullptr, 0), 0);
    EXPECT_EQ(target.importMetadata(list.data(), list.size() - 1), 0);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(targetPath.c_str(), &info), 0);
    EXPECT_NE(info.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(target.importMetadata(list.data(), list.size()), 0);
    ASSERT_EQ(::stat(targetPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123'456'700);
    EXPECT_EQ(info.st_atim.tv_sec, 1'500'000'000);
    EXPECT_EQ(target.importMetadata(nullptr, 0), corelib::kStatusInvalidArgument);
    // A times record of the wrong size is refused with its status.
    const std::uint8_t shortRecord[] = {0xB0, 0x36, 0x02, 0x00, 4, 0, 0, 0, 'N', 'I', 'W', 'I'};
    EXPECT_EQ(target.importMetadata(shortRecord, sizeof shortRecord), corelib::kStatusInvalidArgument);

    corelib::CFileStream pathless;
    EXPECT_EQ(pathless.exportMetadata(nullptr, &size, 0), corelib::kStatusFileNotFound);
    ::chmod(sourcePath.c_str(), 0644);
}

}  // namespace
