#include "corelib/runtime/CFileStream.h"
#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
