/*
 * Exercises file helpers: directory searches, opens with sharing rules and retries, cuts, copies
 * and truncation, temporary files, mapped reads, seeks and file times, and also lookups in binary
 * attribute lists. The tests on files work in temporary directories and mostly confirm a result by
 * another route, such as reading the file back or calling stat. Where the last error matters it is
 * read right after the refused call, before another call can replace it. The retry test shares
 * three globals with its sleep callback and must set them before a timed open.
 */
#include "corelib/runtime/FileHelpers.h"
#include "corelib/runtime/CFileStream.h"
#include "corelib/runtime/ErrorNumbers.h"
#include "corelib/runtime/FileTimesRecord.h"
#include "corelib/runtime/RuntimeStatus.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/TempDir.h"

namespace
{

// Drains a search to its end and copies the names into strings, so they do not depend on the
// search's own memory. The state stays open; the caller must still pass it to findClose.
std::vector<std::string> listing(corelib::FindState* state)
{
    std::vector<std::string> names;
    const char* name = nullptr;
    while (corelib::findNext(state, &name, nullptr) == 0)
        names.push_back(name);
    return names;
}

TEST(RuntimeFileHelpers, DirectoryListings)
{
    vqtest::TempDir dir("vq-files");
    corelib::FindState* empty = corelib::findFirstInDirectory(dir.path().c_str());
    ASSERT_NE(empty, nullptr);
    const auto names = listing(empty);
    // The dot entries belong to the listing. The names are compared as a set because directory
    // order is not fixed.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), (std::set<std::string>{".", ".."}));
    const char* name = nullptr;
    // A search that has ended keeps returning -1 and still has to be closed.
    EXPECT_EQ(corelib::findNext(empty, &name, nullptr), -1);
    EXPECT_EQ(corelib::findNext(empty, &name, nullptr), -1);
    EXPECT_EQ(corelib::findClose(empty), 0);
    EXPECT_EQ(corelib::findClose(nullptr), -1);

    vqtest::writeFile(dir / "a.txt", "12345");
    vqtest::writeFile(dir / ".hidden.txt", "x");
    vqtest::writeFile(dir / "b.log", "");
    std::filesystem::create_directory(dir / "sub");
    // Unlike a shell's, this star also matches a name that begins with a dot.
    corelib::FindState* texts = corelib::findFirst((dir.path().string() + "/*.txt").c_str());
    ASSERT_NE(texts, nullptr);
    std::set<std::string> found;
    corelib::FindEntryInfo info;
    while (corelib::findNext(texts, &name, &info) == 0)
    {
        found.insert(name);
        if (std::string(name) == "a.txt")
        {
            EXPECT_EQ(info.size, 5u);
            EXPECT_EQ(info.attributes & corelib::kAttrRegular, corelib::kAttrRegular);
            // Windows file times count 100 ns steps from 1601. This value is 13,000,000,000
            // seconds; less the 11,644,473,600 up to 1970 that leaves 1,355,526,400, in December
            // 2012.
            EXPECT_GT(info.lastWriteTime, 130000000000000000ull);  // after 2012
        }
        if (std::string(name) == ".hidden.txt")
        {
            EXPECT_NE(info.attributes & corelib::kAttrHidden, 0u);
        }
    }
    corelib::findClose(texts);
    EXPECT_EQ(found, (std::set<std::string>{"a.txt", ".hidden.txt"}));
    corelib::FindState* folders = corelib::findFirst((dir.path().string() + "/su*").c_str());
    ASSERT_NE(folders, nullptr);
    ASSERT_EQ(corelib::findNext(folders, &name, &info), 0);
    // Both bits are masked so that the check also shows the regular bit to be clear on a
    // directory.
    EXPECT_EQ(info.attributes & (corelib::kAttrDirectory | corelib::kAttrRegular), corelib::kAttrDirectory);
    corelib::findClose(folders);
    // A pattern without a match gives null at once, not a search that ends on its first step.
    EXPECT_EQ(corelib::findFirst((dir.path().string() + "/*.none").c_str()), nullptr);
    EXPECT_EQ(corelib::findFirstInDirectory(""), nullptr);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorInvalidArgument);
}

TEST(RuntimeFileHelpers, DirectoriesAreCreatedWithTheirParents)
{
    vqtest::TempDir dir("vq-files");
    const auto deep = dir / "a" / "b" / "c";
    EXPECT_EQ(corelib::createDirectory(deep.c_str()), 0);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    // A directory that already exists counts as success, so a caller needs no check beforehand.
    EXPECT_EQ(corelib::createDirectory(deep.c_str()), 0);
    vqtest::writeFile(dir / "file", "x");
    // A plain file stands where a parent directory is needed, and that cannot be created over.
    EXPECT_EQ(corelib::createDirectory((dir / "file" / "x" / "y").c_str()), -1);
    EXPECT_EQ(corelib::removeDirectory((dir / "a").c_str()), -1);  // not empty
    EXPECT_EQ(corelib::removeDirectory(deep.c_str()), 0);
}

TEST(RuntimeFileHelpers, RangesCopiesAndTruncation)
{
    vqtest::TempDir dir("vq-files");
    // Byte i holds the value i, so a cut at a wrong offset would show in the content.
    std::string hundred;
    for (int i = 0; i < 100; ++i)
        hundred.push_back(static_cast<char>(i));
    vqtest::writeFile(dir / "data", hundred);
    const int fd =
        corelib::fileOpen((dir / "data").c_str(), corelib::kFileRead | corelib::kFileWrite, corelib::kOpenExisting);
    ASSERT_GE(fd, 0);
    // 95 + 10 runs past the 100 bytes. A cut is refused as a whole and not shortened to the 5
    // bytes that are there.
    EXPECT_EQ(corelib::fileCutRange(fd, 95, 10), -1);  // past the end: nothing changes
    // Removes bytes 5 to 14 and returns their count; the bytes behind them move down, which leaves
    // 90.
    EXPECT_EQ(corelib::fileCutRange(fd, 5, 10), 10);
    EXPECT_EQ(corelib::fileCutRange(fd, 5, 0), 0);
    corelib::fileClose(fd);
    EXPECT_EQ(vqtest::readFile(dir / "data"), hundred.substr(0, 5) + hundred.substr(15));

    std::string big(5000, 'x');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('a' + i % 26);
    vqtest::writeFile(dir / "big", big);
    const int source = corelib::fileOpen((dir / "big").c_str(), corelib::kFileRead, corelib::kOpenExisting);
    const int target = corelib::fileOpen((dir / "copy").c_str(), corelib::kFileWrite, corelib::kCreateNew);
    ASSERT_GE(source, 0);
    ASSERT_GE(target, 0);
    // Both descriptors go on from where they stand. After 1000 bytes, a length of -1 means up to
    // the end, which is the other 4000.
    EXPECT_EQ(corelib::copyFileData(source, target, 1000), 1000);
    EXPECT_EQ(corelib::copyFileData(source, target, -1), 4000);
    char buffer[10];
    ::lseek(source, 4995, SEEK_SET);
    // From 4995 there are 5 bytes left, so the short count marks the end of the file and not an
    // error.
    EXPECT_EQ(corelib::fileReadFully(source, buffer, sizeof buffer), 5);
    EXPECT_EQ(vqtest::readFile(dir / "copy"), big);

    struct stat info
    {
    };
    ASSERT_EQ(::fstat(target, &info), 0);
    const std::uint64_t index = info.st_ino;
    const std::uint64_t device = info.st_dev;
    const std::uint64_t otherIndex = index + 1;
    // Inode and device together identify the open file. A mismatch refuses the truncation, so a
    // file that has been replaced is not cut by mistake; null pointers leave the check out.
    EXPECT_EQ(corelib::fileTruncateIfSame(target, 10, &otherIndex, &device), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorFileReplaced);
    EXPECT_EQ(corelib::fileTruncateIfSame(target, 10, &index, &device), 0);
    EXPECT_EQ(corelib::fileTruncateIfSame(target, 3, nullptr, nullptr), 0);
    EXPECT_EQ(vqtest::readFile(dir / "copy"), "abc");
    EXPECT_FALSE(corelib::hasAlternateStreams(target));
    corelib::fileClose(source);
    corelib::fileClose(target);
}

std::uint32_t g_slept = 0;
// The number of the sleep at which the held descriptor is closed. Starting from 0, the first
// decrement gives -1, so nothing is released.
int g_releaseAfter = 0;
// Once set, the descriptor belongs to the sleeper, which closes it and puts -1 back.
int g_heldFd = -1;

// Stands in for a real sleep, so the retry test takes no time: it adds up the waits asked for and
// can free the file in the middle of them.
void recordingSleeper(std::uint32_t milliseconds)
{
    g_slept += milliseconds;
    // The holder lets go while the opener waits.
    if (--g_releaseAfter == 0 && g_heldFd >= 0)
    {
        ::close(g_heldFd);
        g_heldFd = -1;
    }
}

TEST(RuntimeFileHelpers, RestrictedSharingAndRetries)
{
    vqtest::TempDir dir("vq-files");
    const auto path = dir / "shared";
    vqtest::writeFile(path, "content");
    const std::uint32_t restrictedWrite = corelib::kFileWrite | corelib::kFileRestrictedSharing;
    const std::uint32_t restrictedRead = corelib::kFileRead | corelib::kFileRestrictedSharing;

    const int reader = corelib::fileOpen(path.c_str(), restrictedRead, corelib::kOpenExisting);
    ASSERT_GE(reader, 0);
    const int secondReader = corelib::fileOpen(path.c_str(), restrictedRead, corelib::kOpenExisting);
    EXPECT_GE(secondReader, 0);
    const int plain = corelib::fileOpen(path.c_str(), corelib::kFileRead, corelib::kOpenExisting);
    EXPECT_GE(plain, 0);
    // Readers with restricted sharing get along with each other and with a plain reader, but a
    // restricted writer is refused while they are open.
    EXPECT_EQ(corelib::fileOpen(path.c_str(), restrictedWrite, corelib::kOpenExisting), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorSharingViolation);
    corelib::fileClose(reader);
    corelib::fileClose(secondReader);
    corelib::fileClose(plain);

    const int writer = corelib::fileOpen(path.c_str(), restrictedWrite, corelib::kOpenExisting);
    ASSERT_GE(writer, 0);
    // The restricted writer shuts out even a reader that asked for no restriction itself.
    EXPECT_EQ(corelib::fileOpen(path.c_str(), corelib::kFileRead, corelib::kOpenExisting), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorSharingViolation);
    // A refused truncating open leaves the content alone.
    EXPECT_EQ(corelib::fileOpen(path.c_str(), corelib::kFileWrite, corelib::kCreateAlways), -1);
    // The sharing check has to come before the truncation; otherwise the content would be lost by
    // the time the open is refused.
    EXPECT_EQ(vqtest::readFile(path), "content");

    // Retries: steps of the larger of 200 ms and a fifth of the retry time, until the holder lets go.
    g_slept = 0;
    // A fifth of 2000 is 400, more than 200, so the waits are 400 each. The writer is closed in
    // the second one and the next attempt succeeds, after 800.
    g_releaseAfter = 2;
    // The sleeper closes this descriptor, so the test must not close it again.
    g_heldFd = writer;
    const int waited =
        corelib::fileOpenEx(path.c_str(), corelib::kFileRead, corelib::kOpenExisting, 2000, recordingSleeper);
    EXPECT_GE(waited, 0);
    EXPECT_EQ(g_slept, 800u);
    corelib::fileClose(waited);

    g_slept = 0;
    g_releaseAfter = 0;
    EXPECT_EQ(corelib::fileOpenEx((dir / "missing").c_str(), corelib::kFileRead, corelib::kOpenExisting, 500,
                                  recordingSleeper),
              -1);
    // A fifth of 500 is 100, so the 200 minimum applies, and the last wait is cut to what remains.
    // A missing file is waited for like a shared one.
    EXPECT_EQ(g_slept, 500u);  // 200 + 200 + 100
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorFileNotFound);
    EXPECT_EQ(corelib::fileOpen(path.c_str(), corelib::kFileRead, 9), -1);
}

TEST(RuntimeFileHelpers, AttributeLists)
{
    // A record is a 32-bit type and a 32-bit length, low byte first, and then its data. Here type
    // 2 has no data, type 8 has two bytes, and a header of zeros ends the list.
    const std::uint8_t list[] = {2, 0, 0,   0,   0, 0, 0, 0, 8, 0, 0, 0, 2, 0,
                                 0, 0, 'h', 'i', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::uint8_t* data = nullptr;
    std::uint32_t length = 99;
    EXPECT_EQ(corelib::attrListFind(list, 2, &data, &length), 0);
    // A record without data is found with length 0, which is not the same as a type that is
    // absent.
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(corelib::attrListFind(list, 8, &data, &length), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), length), "hi");
    EXPECT_EQ(corelib::attrListFind(list, 9, &data, &length), corelib::kStatusNoSuchRecord);
    EXPECT_EQ(corelib::attrListFind(nullptr, 2, &data, &length), corelib::kStatusInvalidArgument);
    // 8 + (8 + 2) + 8 = 26. The array's last two bytes lie behind the terminator and are not
    // counted.
    EXPECT_EQ(corelib::attrListSize(list), 26u);  // two records and the terminator
    EXPECT_EQ(corelib::attrListSize(nullptr), 0u);
    EXPECT_TRUE(corelib::attrListContains(list, 8));
    EXPECT_FALSE(corelib::attrListContains(nullptr, 8));
}

TEST(RuntimeFileHelpers, TemporaryFiles)
{
    vqtest::TempDir dir("vq-temp");
    char name[512];
    ASSERT_EQ(corelib::makeTempFileName("ZLKXY", name, sizeof name, dir.path().c_str()), 0);
    const std::string first = name;
    EXPECT_EQ(first.rfind(dir.path().string() + "/ZLK", 0), 0u);
    // The directory, a slash, the prefix cut to three characters, and six more that make the name
    // unique.
    EXPECT_EQ(first.size(), dir.path().string().size() + 1 + 3 + 6);
    struct stat info
    {
    };
    // The name is reserved by creating an empty file that its owner alone can read and write.
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // This variant returns the file already open, and the caller has to close the descriptor.
    const int fd = corelib::createTempFile("ZLK", name, sizeof name, dir.path().c_str());
    ASSERT_GE(fd, 0);
    EXPECT_NE(std::string(name), first);
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    EXPECT_EQ(vqtest::readFile(name), "abc");

    // Names that do not fit the buffer make no file.
    char tiny[8];
    EXPECT_EQ(corelib::makeTempFileName("ZLK", tiny, sizeof tiny, dir.path().c_str()), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorBufferTooSmall);
    EXPECT_EQ(corelib::getTempPath(tiny, 2), -1);
    char folder[4096];
    ASSERT_EQ(corelib::getTempPath(folder, sizeof folder), 0);
    EXPECT_EQ(std::string(folder).back(), '/');
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
        ++files;
    // One file from each of the two successful calls; the one refused for its small buffer left
    // nothing behind.
    EXPECT_EQ(files, 2u);
}

TEST(RuntimeFileHelpers, MappedReadsStayWithinTheFile)
{
    vqtest::TempDir dir("vq-mapped");
    const auto path = dir / "data.bin";
    std::string content;
    for (int i = 0; i < 10000; ++i)
        content += static_cast<char>('a' + i % 26);
    std::ofstream(path, std::ios::binary) << content;
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    struct Case
    {
        std::uint64_t offset;
        std::uint64_t length;
        std::int64_t copied;
    };
    // Inside a page, across a page edge, cut at the end, at the end and past it.
    const Case cases[] = {{5, 10, 10}, {4090, 20, 20}, {9990, 100, 10}, {10000, 5, 0}, {20000, 5, 0}};
    // With 4096-byte pages, 4090 + 20 = 4110 needs two of them, and a mapping has to start on a
    // page boundary. From 9990 there are 10 of the 100 bytes left; from the end onwards the count
    // is 0, not an error.
    for (const Case& c : cases)
    {
        std::vector<char> buffer(c.length, '?');
        EXPECT_EQ(corelib::fileReadMapped(fd, buffer.data(), c.length, c.offset), c.copied) << c.offset;
        if (c.copied > 0)
            EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(c.copied)),
                      content.substr(c.offset, static_cast<std::size_t>(c.copied)))
                << c.offset;
    }
    ::close(fd);
    // A bad descriptor gives -1, which keeps it apart from the 0 of a read at the end.
    EXPECT_EQ(corelib::fileReadMapped(-1, nullptr, 0, 0), -1);
}

TEST(RuntimeFileHelpers, DescriptorSeeksAndSizes)
{
    vqtest::TempDir dir("vq-seek");
    const auto path = dir / "data.bin";
    vqtest::writeFile(path, std::string(100, 'x'));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(corelib::descriptorSize(fd), 100);
    struct Case
    {
        std::int64_t offset;
        int origin;
        std::int64_t position;
    };
    // Each step moves from where the one before left the descriptor; a refused step leaves it there.
    const Case cases[] = {{10, 0, 10}, {5, 1, 15},    {-20, 2, 80}, {0, 1, 80},  {200, 0, 200},
                          {-1, 0, -1}, {-300, 1, -1}, {4, 3, -1},   {4, -1, -1}, {0, 1, 200}};
    // Origins 0, 1 and 2 count from the start, the position and the end: 10, then 10 + 5 = 15,
    // then 100 - 20 = 80. A position past the end, 200, is allowed, but one before the start is
    // refused. Linux's lseek gives origin 3 a meaning of its own, so the helper must reject that
    // one itself. The last row finds 200 unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(corelib::descriptorSeek(fd, c.offset, c.origin), c.position) << c.offset << " from " << c.origin;
    ::close(fd);
    EXPECT_EQ(corelib::descriptorSeek(-1, 0, 0), -1);
    EXPECT_EQ(corelib::descriptorSize(-1), -1);
    EXPECT_EQ(corelib::descriptorSize(fd), -1) << "closed";
}

TEST(RuntimeFileHelpers, FileTimesByPath)
{
    vqtest::TempDir dir("vq-times");
    const auto path = dir / "file.txt";
    std::ofstream(path) << "x";
    std::uint8_t record[32];
    // The size goes in as the buffer's capacity and is then used as the length of the record.
    std::uint32_t size = sizeof record;
    ASSERT_EQ(corelib::getFileTimes(path.c_str(), record, &size), 0);
    std::uint32_t attributes = 0;
    ASSERT_EQ(corelib::readFileTimesRecord(record, size, nullptr, nullptr, nullptr, &attributes), 0);
    EXPECT_EQ(attributes & 0x1, 0u);
    // The read-only attribute travels as the owner's write permission, both ways.
    const std::uint64_t lastWrite = 0;
    ASSERT_EQ(corelib::writeFileTimesRecord(record, &size, nullptr, &lastWrite, nullptr, attributes | 0x1), 0);
    ASSERT_EQ(corelib::setFileTimes(path.c_str(), record, size), 0);
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
    ASSERT_EQ(corelib::writeFileTimesRecord(record, &size, nullptr, &lastWrite, nullptr, attributes), 0);
    ASSERT_EQ(corelib::setFileTimes(path.c_str(), record, size), 0);
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // Clearing the attribute has to give back the owner's write bit; nothing is asked of the bits
    // for group and others.
    EXPECT_NE(info.st_mode & 0200, 0u);

    EXPECT_EQ(corelib::getFileTimes((dir / "missing").c_str(), record, &size), -1);
    EXPECT_EQ(corelib::lastErrorNumber(), corelib::kErrorFileNotFound);
    // One byte short of the 32-byte record is refused.
    EXPECT_EQ(corelib::setFileTimes(path.c_str(), record, 31), -1);
}

}  // namespace
