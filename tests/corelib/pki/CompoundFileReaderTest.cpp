// The compound-file reader on files written at test time: by our own writer (sound and broken ones) and by
// msibuild, checked against python3-olefile's reading of the same files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "SignedFileTools.h"
#include "corelib/pki/ole2/COle2.h"
#include "corelib/pki/ole2/CSectorBufferedStream.h"
#include "corelib/pki/signedobj/AuthStreamWrapper.h"
#include "corelib/pki/signedobj/FileAuthStream.h"
#include "support/TempDir.h"

namespace
{

using corelib::COle2;
using corelib::Ole2DirectoryRecord;

std::string narrowName(const char16_t* name)
{
    // UTF-8, as Python prints the names (installer packages name their tables in the 0x3800 block).
    std::string text;
    // The name field holds 32 units, and the bound stops the loop if none of them is zero.
    for (std::size_t i = 0; i < 32 && name[i] != 0; ++i)
    {
        const char32_t unit = name[i];
        if (unit < 0x80)
            text += static_cast<char>(unit);
        else if (unit < 0x800)
        {
            text += static_cast<char>(0xC0 | (unit >> 6));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
        else
        {
            // Three bytes from 0x800 up: 0x3800 becomes E3 A0 80.
            text += static_cast<char>(0xE0 | (unit >> 12));
            text += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return text;
}

// Widens byte by byte, which is right for ASCII names only.
std::u16string wideName(const std::string& name)
{
    return std::u16string(name.begin(), name.end());
}

// An opened file with its reader; the reader's code from Open.
struct OpenedCompound
{
    // A file that cannot be opened gives 1000, a value apart from the reader's own codes in these
    // tests, which are 0 or negative.
    explicit OpenedCompound(const std::string& path)
        : file(corelib::FileAuthStream::open(path.c_str())),
          wrapper(file.get()),
          reader(&wrapper),
          opened(file ? reader.Open() : 1000)
    {
    }
    // The order of these members matters: they are initialised as declared, and each one uses the
    // one before it. Destruction runs the other way, so the reader goes before the wrapper and
    // file it points to.
    std::unique_ptr<corelib::FileAuthStream> file;
    corelib::AuthStreamWrapper wrapper;
    COle2 reader;
    int opened;
};

// "path size sha256" of every stream below the current storage, as the olefile dump prints them.
int dumpTree(COle2& reader, const std::string& prefix, std::vector<std::string>& lines)
{
    corelib::CArrayNoThrow<Ole2DirectoryRecord> records;
    // Lists the storage the reader currently stands in. A failure code is passed up unchanged, so
    // callers can tell it from the codes -1000 to -1002, which are made here.
    const int listed = reader.ListDirectoryW(records);
    if (listed != 0)
        return listed;
    std::vector<Ole2DirectoryRecord> members(records.GetData(), records.GetData() + records.GetSize());
    for (const Ole2DirectoryRecord& record : members)
    {
        const std::string path = prefix + narrowName(record.name);
        // Kind 1 is a storage; any other record is opened as a stream.
        if (record.kind == 1)
        {
            // The current storage is state inside the reader, so each descent has to be matched by
            // a step back up before the next sibling is opened. After an error the reader is left
            // where it was, and the walk ends.
            if (reader.ChangeDirectoryW(record.name) != 0)
                return -1000;
            const int inner = dumpTree(reader, path + "/", lines);
            if (inner != 0)
                return inner;
            if (reader.ChangeDirectoryW(u"..") != 0)
                return -1001;
            continue;
        }
        std::unique_ptr<corelib::COle2Stream> stream(reader.OpenStreamW(record.name));
        if (!stream)
            return -1002;
        // The buffer has the size the stream reports. In a damaged file the sector chain may hold
        // less than that.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream->GetSize()));
        const std::int64_t got = stream->Read(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        // A short read is recorded as a line, not treated as an error, so the walk goes on to the
        // other streams and the broken-file test can look for it.
        if (got != static_cast<std::int64_t>(bytes.size()))
            lines.push_back(path + " short " + std::to_string(got));
        else
            lines.push_back(path + " " + std::to_string(bytes.size()) + " " +
                            corelib_test::sha256Hex(bytes.data(), bytes.size()));
    }
    return 0;
}

// Lists the same file through olefile in the line format of dumpTree. Both lists are sorted before
// they are compared, because the two readers need not visit members in the same order.
std::vector<std::string> oleDump(const std::string& path)
{
    // This script is passed inside double quotes, so its own strings use single quotes. The path
    // follows unquoted and must not contain spaces.
    const std::string script = "import hashlib, olefile, sys\n"
                               "o = olefile.OleFileIO(sys.argv[1])\n"
                               "for p in o.listdir(streams=True, storages=False):\n"
                               "    d = o.openstream(p).read()\n"
                               "    print('/'.join(p), len(d), hashlib.sha256(d).hexdigest())\n";
    const std::string output = corelib_test::runCommand("/usr/bin/python3 -c \"" + script + "\" " + path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < output.size())
    {
        const std::size_t end = output.find('\n', start);
        // On a last line without a newline, end is npos and the count is so large that substr
        // takes the rest of the text.
        lines.push_back(output.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Gives each test a temporary folder and turns a JSON layout into a compound file there. The
// layout describes the members and, for broken files, the damage to apply, so a test holds its
// input as text.
class CompoundFileReaderTest : public ::testing::Test
{
protected:
    std::string make(const std::string& name, const std::string& layout)
    {
        const std::string json = m_folder.path().string() + "/" + name + ".json";
        const std::string file = m_folder.path().string() + "/" + name + ".cfb";
        corelib_test::writeText(json, layout);
        // EXPECT because the function returns a value. After a failed run the path is still
        // returned, and the test then fails where it opens the file.
        EXPECT_EQ(corelib_test::runStatus("/usr/bin/python3 " + corelib_test::toolPath("make_compound.py") + " " +
                                          file + " " + json),
                  0);
        return file;
    }

    std::string path(const std::string& name) const { return m_folder.path().string() + "/" + name; }

    vqtest::TempDir m_folder{"vq-compound"};
};

// Builds comma-separated JSON objects named S0, S1 and so on, without the enclosing brackets, so
// that callers can add members of their own around them. The seed is the index and thus differs
// from stream to stream.
std::string streamMembers(int count, int length)
{
    std::string members;
    for (int i = 0; i < count; ++i)
    {
        members += std::string(i ? "," : "") + "{\"kind\":\"stream\",\"name\":\"S" + std::to_string(i) +
                   "\",\"length\":" + std::to_string(length) + ",\"seed\":" + std::to_string(i) + "}";
    }
    return members;
}

TEST_F(CompoundFileReaderTest, ReadsWhatOlefileReads)
{
    // 4095 and 4096 bytes lie on either side of the cutoff: the first stream belongs in the mini
    // stream, the second in ordinary sectors. Deeper also makes the walk go down two levels and
    // come back.
    const std::string nested =
        "{\"kind\":\"storage\",\"name\":\"Sub\",\"members\":[{\"kind\":\"stream\",\"name\":\"Inner\",\"length\":4095},"
        "{\"kind\":\"storage\",\"name\":\"Deeper\",\"members\":[{\"kind\":\"stream\",\"name\":\"x\",\"length\":"
        "4096}]}]}";
    struct Case
    {
        const char* name;
        std::string layout;
    };
    // With 512-byte sectors, 40 streams and the root are 41 directory entries, four to a sector,
    // so 11 sectors. 130 bytes span three mini sectors of 64. The 7500000 bytes of Huge need 14649
    // sectors and, at 128 entries each, at least 115 FAT sectors, more than the 109 the header can
    // name.
    const std::vector<Case> cases = {
        {"small-512", "{\"members\":[" + streamMembers(3, 100) + "," + nested + "]}"},
        {"big-4096", "{\"sector_size\":4096,\"members\":[" + streamMembers(2, 70000) + "," + nested + "]}"},
        // Directory entries over several sectors, mini streams crossing mini sectors.
        {"many-members", "{\"members\":[" + streamMembers(40, 130) + "]}"},
        // More than 109 FAT sectors: the FAT is found through a DIFAT sector.
        // Lookups in a tree out of order fall back to a scan of the whole storage.
        {"unordered", "{\"unordered\":true,\"members\":[" + streamMembers(300, 20) + "," + nested + "]}"},
        {"difat-chain",
         "{\"members\":[{\"kind\":\"stream\",\"name\":\"Huge\",\"length\":7500000}," + streamMembers(2, 5) + "]}"},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        const std::string file = make(entry.name, entry.layout);
        OpenedCompound compound(file);
        ASSERT_EQ(compound.opened, 0);
        std::vector<std::string> lines;
        ASSERT_EQ(dumpTree(compound.reader, "", lines), 0);
        std::sort(lines.begin(), lines.end());
        const std::vector<std::string> expected = oleDump(file);
        // Two empty lists would compare equal, so the reference must contain something.
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(CompoundFileReaderTest, ReadsAnInstallerPackageFromMsibuild)
{
    // 70000 bytes go to ordinary sectors, while the few bytes of the other file stay in the mini
    // stream.
    corelib_test::writeText(path("big.bin"), std::string(70000, 'b'));
    corelib_test::writeText(path("small.bin"), "small stream");
    const std::string msi = path("package.msi");
    ASSERT_EQ(corelib_test::runStatus("msibuild " + msi + " -a Binary.big " + path("big.bin") + " -a Small " +
                                      path("small.bin") + " >/dev/null"),
              0);
    OpenedCompound compound(msi);
    ASSERT_EQ(compound.opened, 0);
    std::vector<std::string> lines;
    ASSERT_EQ(dumpTree(compound.reader, "", lines), 0);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, oleDump(msi));
    // The two added streams and at least one that msibuild writes itself.
    EXPECT_GE(lines.size(), 3U);
}

TEST_F(CompoundFileReaderTest, LooksUpNamesWithoutRegardToCaseAndRefusesLongOnes)
{
    // A name has 32 units including its terminating zero, so 31 letters is the longest that fits.
    const std::string file = make("names", "{\"members\":[" + streamMembers(5, 10) +
                                               ",{\"kind\":\"stream\",\"name\":\"File\",\"length\":3},"
                                               "{\"kind\":\"stream\",\"name\":\"" +
                                               std::string(31, 'L') + "\",\"length\":2}]}");
    OpenedCompound compound(file);
    ASSERT_EQ(compound.opened, 0);
    // Stored as "File". Besides the lookup itself, the size 3 shows that the right member was
    // found.
    std::unique_ptr<corelib::COle2Stream> upper(compound.reader.OpenStreamW(u"FILE"));
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->GetSize(), 3);
    // Seeking to the very end is allowed, one byte further is not.
    EXPECT_EQ(upper->Seek(3, 0), 3);
    EXPECT_EQ(upper->Seek(4, 0), -1);
    // 7 is not a valid origin for a seek.
    EXPECT_EQ(upper->Seek(0, 7), -1);
    std::unique_ptr<corelib::COle2Stream> longest(compound.reader.OpenStreamW(wideName(std::string(31, 'l')).c_str()));
    EXPECT_TRUE(longest);
    // One letter too many for the name field, so there is no stream to return.
    EXPECT_EQ(compound.reader.OpenStreamW(wideName(std::string(32, 'L')).c_str()), nullptr);
    EXPECT_EQ(compound.reader.OpenStreamW(u"Missing"), nullptr);
    // At the root there is no parent to go to.
    EXPECT_EQ(compound.reader.ChangeDirectoryW(u".."), -1);
}

TEST_F(CompoundFileReaderTest, StoragesNestedTooDeepAreRefused)
{
    // The layout grows from the inside out: the leaf is wrapped in D64 first and in D1 last, so D1
    // ends up directly below the root.
    std::string layout = "{\"kind\":\"stream\",\"name\":\"leaf\",\"length\":1}";
    for (int level = 64; level >= 1; --level)
        layout = "{\"kind\":\"storage\",\"name\":\"D" + std::to_string(level) + "\",\"members\":[" + layout + "]}";
    OpenedCompound compound(make("deep", "{\"members\":[" + layout + "]}"));
    ASSERT_EQ(compound.opened, 0);
    int code = 0;
    int level = 1;
    // The loop stops after the first failure, but level has been raised once more by then. Hence
    // level - 1 is the storage that was refused: 63 descents succeed and the 64th gives -11. Open
    // does not look that deep and succeeds.
    for (; level <= 64 && code == 0; ++level)
        code = compound.reader.ChangeDirectoryW(wideName("D" + std::to_string(level)).c_str());
    EXPECT_EQ(code, -11);
    EXPECT_EQ(level - 1, 64);
}

// Broken files: each gives its code from Open, or opens and then reads what can be read, and none hangs or
// reads outside the file.
TEST_F(CompoundFileReaderTest, HostileFilesAreRefusedOrReadShort)
{
    // 5000 bytes are above the cutoff, so each stream has a chain of ten 512-byte sectors in the
    // FAT, long enough for the loops below.
    const std::string two = streamMembers(2, 5000);
    struct Case
    {
        const char* name;
        std::string layout;
        int open;
        // After a successful Open: the result of dumping the whole tree, and a line it must contain.
        int dump;
        // Text to find within a line; empty where there is nothing to look for.
        const char* line;
    };
    // Twelve members and the root make 13 directory entries, so the directory chain has four
    // sectors to damage. Streams of 300 bytes take five mini sectors, enough for a loop in the
    // mini FAT. Huge at 16000000 bytes needs at least 245 FAT sectors, 136 beyond the header's
    // 109. One DIFAT sector names 127, so there is a chain of them that can loop. A dump of -9
    // comes from the reader's listing, while -1000 is dumpTree's own code for a storage that could
    // not be entered.
    const std::vector<Case> cases = {
        {"sector-shift-10",
         "{\"members\":[" + two + "],\"damage\":[{\"what\":\"header_u16\",\"offset\":30,\"value\":10}]}", -9, 0, ""},
        {"mini-shift-7", "{\"members\":[" + two + "],\"damage\":[{\"what\":\"header_u16\",\"offset\":32,\"value\":7}]}",
         -9, 0, ""},
        {"mini-shift-ffff",
         "{\"members\":[" + two + "],\"damage\":[{\"what\":\"header_u16\",\"offset\":32,\"value\":65535}]}", 0, 0,
         "S1 5000"},
        {"older-signature",
         "{\"members\":[" + two +
             "],\"damage\":[{\"what\":\"header_bytes\",\"offset\":0,\"hex\":\"0E11FC0DD0CF11E0\"}]}",
         0, 0, "S0 5000"},
        // The header's mini stream cutoff is not believed: streams below 4096 bytes stay in the mini stream.
        {"cutoff-8192",
         "{\"members\":[" + two +
             ",{\"kind\":\"stream\",\"name\":\"tiny\",\"length\":100}],"
             "\"damage\":[{\"what\":\"header_bytes\",\"offset\":56,\"hex\":\"00200000\"}]}",
         0, 0, "S1 5000"},
        {"bad-signature",
         "{\"members\":[" + two +
             "],\"damage\":[{\"what\":\"header_bytes\",\"offset\":0,\"hex\":\"D0CF11E0A1B11AE2\"}]}",
         -8, 0, ""},
        {"header-only", "{\"members\":[" + two + "],\"damage\":[{\"what\":\"truncate\",\"length\":512}]}", -9, 0, ""},
        // The writer puts the tables last: a cut file has lost its directory or FAT.
        {"cut-in-half", "{\"members\":[" + two + "],\"damage\":[{\"what\":\"truncate\",\"length\":6000}]}", -2, 0, ""},
        {"stream-chain-loop",
         "{\"members\":[" + two +
             "],\"damage\":[{\"what\":\"stream_chain_loop\",\"name\":\"S1\",\"from\":5,\"back_to\":2}]}",
         0, 0, "S1 short"},
        {"stream-chain-self-loop",
         "{\"members\":[" + two +
             "],\"damage\":[{\"what\":\"stream_chain_loop\",\"name\":\"S0\",\"from\":3,\"back_to\":3}]}",
         0, 0, "S0 short"},
        {"mini-chain-loop",
         "{\"members\":[" + streamMembers(2, 300) +
             "],\"damage\":[{\"what\":\"minifat_loop\",\"name\":\"S1\",\"from\":1,\"back_to\":0}]}",
         0, 0, "S1 short"},
        {"size-beyond-chain",
         "{\"members\":[" + two + "],\"damage\":[{\"what\":\"set_size\",\"name\":\"S0\",\"size\":900000000}]}", 0, 0,
         "S0 short"},
        {"directory-chain-loop",
         "{\"members\":[" + streamMembers(12, 10) + "],\"damage\":[{\"what\":\"directory_chain_loop\"}]}", 0, 0,
         "S11 10"},
        // Its FAT entry lies in a FAT sector the DIFAT does not name: the chain ends at the file's end.
        {"directory-chain-beyond-the-file",
         "{\"members\":[" + streamMembers(12, 10) + "],\"damage\":[{\"what\":\"directory_chain_to\",\"sector\":5000}]}",
         0, 0, "S11 10"},
        {"member-tree-loop",
         "{\"members\":[" + streamMembers(6, 10) + "],\"damage\":[{\"what\":\"tree_loop\",\"name\":\"S5\"}]}", 0, -9,
         ""},
        {"child-zero",
         "{\"members\":[{\"kind\":\"storage\",\"name\":\"Sub\",\"members\":[" + two +
             "]}],\"damage\":[{\"what\":\"child_zero\",\"name\":\"Sub\"}]}",
         0, -1000, ""},
        {"difat-loop",
         "{\"members\":[{\"kind\":\"stream\",\"name\":\"Huge\",\"length\":16000000}],"
         "\"damage\":[{\"what\":\"difat_loop\"}]}",
         -4, 0, ""},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        OpenedCompound compound(make(entry.name, entry.layout));
        // ASSERT ends the whole test at the first wrong code, and the trace names the case. A
        // refused file must not be dumped, hence the skip below.
        ASSERT_EQ(compound.opened, entry.open);
        if (entry.open != 0)
            continue;
        std::vector<std::string> lines;
        // EXPECT, so that the search for the line still runs and prints what was read.
        EXPECT_EQ(dumpTree(compound.reader, "", lines), entry.dump);
        if (entry.line[0] != 0)
        {
            const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
                // A part of the line is enough: "S1 short" leaves open how many bytes were read
                // before the chain broke, and "S1 5000" leaves out the hash.
                return line.find(entry.line) != std::string::npos;
            });
            EXPECT_TRUE(found) << ::testing::PrintToString(lines);
        }
    }
}

TEST_F(CompoundFileReaderTest, FilesOfFourGibibytesAndMoreAreRefused)
{
    const std::string file = make("large", "{\"members\":[" + streamMembers(2, 100) + "]}");
    {
        // Opens the file at its real size first, so that the later refusal can only come from the
        // size.
        OpenedCompound compound(file);
        ASSERT_EQ(compound.opened, 0);
    }
    // Sparse: the size is what matters, not the bytes.
    ASSERT_EQ(::truncate(file.c_str(), (std::int64_t{1} << 32)), 0);
    // 2^32 bytes is the first size refused. One byte less opens again with the same contents,
    // which fixes the limit from both sides.
    OpenedCompound compound(file);
    EXPECT_EQ(compound.opened, -9);
    ASSERT_EQ(::truncate(file.c_str(), (std::int64_t{1} << 32) - 1), 0);
    OpenedCompound below(file);
    EXPECT_EQ(below.opened, 0);
}

TEST(SectorBufferedStreamTest, SectorsOfAShortFileAndRefusedGeometries)
{
    // Declared first and so destroyed last, after the streams that have files open in it.
    const vqtest::TempDir folder("vq-sectors");
    const std::string file = folder.path().string() + "/thousand";
    std::string bytes(1000, '\0');
    // Neighbouring bytes differ, so a read that is off by a few bytes shows up.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7 + 1);
    corelib_test::writeText(file, bytes);
    std::unique_ptr<corelib::FileAuthStream> stream(corelib::FileAuthStream::open(file.c_str()));
    ASSERT_TRUE(stream);
    corelib::AuthStreamWrapper wrapper(stream.get());
    {
        // 0x40000 is the largest capacity accepted; the loop further down shows that one more is
        // refused, as is 0.
        corelib::streams::CSectorBufferedStream sectors(&wrapper, 0x40000);
        // The second argument is the base: sector n lies in block n + 1, because block 0 is the
        // header.
        ASSERT_TRUE(sectors.Configure(512, 1, 50));
        // The count covers the header block and the partly filled last one: 1000 bytes make two
        // blocks of 512.
        EXPECT_EQ(sectors.GetSectorCount(), 2U);
        // Sector 0 starts at byte 512 and has 1000 - 512 = 488 bytes in the file. Index 487 is
        // therefore the last real byte, and the rest must read as zeros, not as leftovers of the
        // buffer.
        const std::uint8_t* second = sectors.GetSector(0);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(second[0], static_cast<std::uint8_t>(bytes[512]));
        EXPECT_EQ(second[487], static_cast<std::uint8_t>(bytes[999]));
        EXPECT_EQ(second[488], 0);
        EXPECT_EQ(second[511], 0);
        // Would start at byte 1024, past the end of the file.
        EXPECT_EQ(sectors.GetSector(1), nullptr);
        // The header's place: with base 1, sector 0xFFFFFFFF is block 0.
        const std::uint8_t* first = sectors.GetSector(0xFFFFFFFF);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first[5], static_cast<std::uint8_t>(bytes[5]));
        EXPECT_FALSE(sectors.Configure(1000, 1, 1));
        // A read-only stream underneath: a change to a cached sector cannot be written back.
        const std::uint8_t changed = 0x5A;
        // The write reaches the cached sector and reports its one byte; the failure appears only
        // in Flush. That it works right after the refused Configure shows that the earlier
        // geometry is still in force.
        EXPECT_EQ(sectors.WriteSector(0, &changed, 3, 1), 1);
        EXPECT_EQ(sectors.GetSector(0)[3], 0x5A);
        EXPECT_FALSE(sectors.Flush());
    }
    for (const std::uint64_t capacity : {std::uint64_t{0}, std::uint64_t{0x40001}})
    {
        corelib::streams::CSectorBufferedStream sectors(&wrapper, capacity);
        // A constructor cannot return a failure, so the object keeps an error code and refuses the
        // calls that follow.
        EXPECT_EQ(sectors.GetError(), corelib::streams::kStreamErrorBufferSetup);
        EXPECT_FALSE(sectors.Configure(512, 1, 50));
        EXPECT_EQ(sectors.GetSector(0), nullptr);
    }
    const std::string exact = folder.path().string() + "/exact";
    corelib_test::writeText(exact, std::string(512, 'x'));
    std::unique_ptr<corelib::FileAuthStream> exactStream(corelib::FileAuthStream::open(exact.c_str()));
    corelib::AuthStreamWrapper exactWrapper(exactStream.get());
    corelib::streams::CSectorBufferedStream exactSectors(&exactWrapper, 0x40000);
    // A file of exactly one block holds a header and no sector after it, which is refused at
    // setup.
    EXPECT_FALSE(exactSectors.Configure(512, 1, 50));
}

}  // namespace
