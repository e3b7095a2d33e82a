/*
 * Builds password-protected zip archives from files on disk and checks them in two ways:
 * independent readers (Python's zipfile and unzip) must open them, and the raw bytes must sit at
 * the expected offsets. An archive is made by opening an output stream, adding input streams to a
 * creator bound to it, then calling finish once, after which the creator accepts nothing more.
 * Other tests force failures and watch the output's size to see that nothing partial is left
 * behind. The last two work on single entries and on the cipher directly, without an archive.
 */
#include "corelib/pki/HashOracle.h"
#include "corelib/runtime/CFileStream.h"
#include "corelib/runtime/RuntimeStatus.h"
#include "corelib/runtime/StreamZipCreator.h"
#include "corelib/runtime/ZipCipher.h"
#include "corelib/runtime/ZipEntry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/FileText.h"
#include "support/ScopedTimeZone.h"
#include "support/TempDir.h"

namespace
{

using vqtest::readFile;
using vqtest::writeFile;

using corelib_test::runCommand;

// The standard fixes the sequence of mt19937, so a given seed yields the same bytes on each run.
// The cast keeps the low 8 bits of each number.
std::string randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(generator());
    return bytes;
}

// Returns the error from opening the file, or else the status of adding it, so callers see both
// kinds of failure as one number. The input stream lives only as long as this call, so the creator
// has to be done with it when addStream returns.
int addFile(corelib::StreamZipCreator& zip, const std::filesystem::path& path)
{
    corelib::CFileStream input;
    const int opened = input.open(path.c_str(), nullptr, corelib::kStreamRead);
    if (opened != 0)
        return opened;
    return zip.addStream(input);
}

// Python's zipfile over the archive: "name method compressed-size size flags ok" per entry, where ok says that
// the decrypted content equals the file of the same name in the folder.
std::string pythonListing(const std::filesystem::path& archive, const std::filesystem::path& folder,
                          const std::string& password)
{
    // The script stands inside single quotes on the shell's command line, so its own strings must
    // use double quotes.
    const std::string script =
        "import sys, zipfile, os\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    data = z.read(i, pwd=sys.argv[3].encode())\n"
        "    ok = data == open(os.path.join(sys.argv[2], i.filename), \"rb\").read()\n"
        "    print(i.filename, i.compress_type, i.compress_size, i.file_size, i.flag_bits, ok)\n";
    // The password may not hold a single quote, and the paths, which are unquoted, may not hold
    // spaces. Error output is merged into the listing, so a Python failure shows up in the
    // caller's checks instead of vanishing.
    return runCommand("/usr/bin/python3 -c '" + script + "' " + archive.string() + " " + folder.string() + " '" +
                      password + "' 2>&1");
}

TEST(RuntimeZipWriter, ArchivesOpenWithPythonAndUnzip)
{
    vqtest::TempDir dir("vq-zip");
    const auto inputs = dir.path() / "in";
    std::filesystem::create_directory(inputs);
    std::string text;
    // The 4000 lines come to 87,200 bytes, enough for the cuts at 65,535 and 65,536 below to have
    // their full length, and repetitive enough to compress well.
    for (int i = 0; i < 4000; ++i)
        text += "line " + std::to_string(i % 50) + " of the report\n";
    writeFile(inputs / "small.txt", "a small report\n");
    writeFile(inputs / "noise.bin", randomBytes(70000, 1));  // incompressible: stored
    writeFile(inputs / "exact.txt", text.substr(0, 65535));  // one chunk
    writeFile(inputs / "over.txt", text.substr(0, 65536));   // two chunks on each pass
    writeFile(inputs / "empty.txt", "");
    writeFile(inputs / "long.txt", text + text + text);

    const auto archive = dir.path() / "out.zip";
    corelib::CFileStream output;
    ASSERT_EQ(output.open(archive.c_str(), nullptr, corelib::kStreamWrite | corelib::kStreamCreateNew), 0);
    {
        // The creator works on the output through a pointer, so this block ends its life before
        // the stream is closed.
        corelib::StreamZipCreator zip(&output, u"s3cret pass", corelib::kZipDeflated);
        for (const char* name : {"small.txt", "noise.bin", "exact.txt", "over.txt", "empty.txt", "long.txt"})
            ASSERT_EQ(addFile(zip, inputs / name), 0) << name;
        ASSERT_EQ(zip.finish(), 0);
        EXPECT_EQ(zip.entries().size(), 6u);
    }
    output.close();

    std::istringstream listing(pythonListing(archive, inputs, "s3cret pass"));
    std::map<std::string, std::vector<std::string>> entries;
    std::string line;
    while (std::getline(listing, line))
    {
        std::istringstream fields(line);
        std::vector<std::string> values;
        std::string value;
        while (fields >> value)
            values.push_back(value);
        // Splitting at white space gives six fields only because the file names contain no spaces.
        // The whole line is printed on a mismatch, which shows a Python error message if there was
        // one.
        ASSERT_EQ(values.size(), 6u) << line;
        entries[values[0]] = values;
    }
    ASSERT_EQ(entries.size(), 6u);
    for (const auto& [name, values] : entries)
    {
        EXPECT_EQ(values[5], "True") << name;
        EXPECT_EQ(std::stoi(values[4]) & 0x801, 0x801) << name;  // encrypted, UTF-8 names
    }
    EXPECT_EQ(entries["noise.bin"][1], "0");
    // 70,000 stored bytes plus the 12-byte encryption header. The empty file below consists of
    // that header alone, hence 12.
    EXPECT_EQ(entries["noise.bin"][2], "70012");
    EXPECT_EQ(entries["empty.txt"][1], "0");
    EXPECT_EQ(entries["empty.txt"][2], "12");
    EXPECT_EQ(entries["long.txt"][1], "8");
    // The input is three times 87,200, or 261,600 bytes, so this bound fails if the text was not
    // really compressed.
    EXPECT_LT(std::stoul(entries["long.txt"][2]), 20000u);

    // Info-ZIP's unzip tests every entry with the password.
    const std::string tested = runCommand("cd " + dir.path().string() + " && unzip -P 's3cret pass' -t out.zip 2>&1");
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
    // The wrong password has to fail, otherwise the successful run above would not show that the
    // content is encrypted.
    const std::string wrong = runCommand("cd " + dir.path().string() + " && unzip -P wrong -t out.zip 2>&1");
    EXPECT_EQ(wrong.find("No errors detected"), std::string::npos) << wrong;
}

// Walks through the archive by offset. The sizes and the offset are held in 64-bit extra fields
// even for this tiny file, and the 32-bit fields carry 0xFFFFFFFF to point there.
TEST(RuntimeZipWriter, LayoutOfAOneEntryArchive)
{
    vqtest::TempDir dir("vq-zip");
    writeFile(dir / "a.txt", "hello hello hello hello hello\n");
    const auto archive = dir.path() / "one.zip";
    corelib::CFileStream output;
    ASSERT_EQ(output.open(archive.c_str(), nullptr, corelib::kStreamWrite | corelib::kStreamCreateNew), 0);
    corelib::StreamZipCreator zip(&output, u"pw", corelib::kZipDeflated);
    ASSERT_EQ(addFile(zip, dir / "a.txt"), 0);
    ASSERT_EQ(zip.finish(), 0);
    output.close();
    const std::string bytes = readFile(archive);
    // Reads little-endian numbers. The cast to an unsigned byte keeps bytes of 0x80 and above from
    // being sign-extended into the upper bits.
    const auto u16 = [&](std::size_t at) {
        return std::uint32_t(std::uint8_t(bytes[at]) | std::uint8_t(bytes[at + 1]) << 8);
    };
    const auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    ASSERT_GT(bytes.size(), 200u);
    EXPECT_EQ(u32(0), 0x04034B50u);
    EXPECT_EQ(u16(4), 45u);
    EXPECT_EQ(u16(6), 0x0801u);
    EXPECT_EQ(u16(8), 8u);
    EXPECT_EQ(u32(18), 0xFFFFFFFFu);
    EXPECT_EQ(u16(26), 5u);
    EXPECT_EQ(u16(28), 20u);
    EXPECT_EQ(bytes.substr(30, 5), "a.txt");
    // The extra field starts at 30 + 5 = 35 with its tag and length, 4 bytes together. The
    // original size follows at 39 and the compressed size at 47, each 8 bytes long; the low half
    // is enough for this file.
    EXPECT_EQ(u16(35), 1u);
    EXPECT_EQ(u16(37), 16u);
    const std::uint32_t compressed = u32(47);
    const std::size_t directory = 30 + 5 + 20 + compressed;  // the compressed size holds the 12-byte header
    EXPECT_EQ(u32(directory), 0x02014B50u);
    // 28 is a 4-byte tag and length plus three 8-byte values: both sizes and the entry's offset.
    // The local header has no offset, so its extra field is 20.
    EXPECT_EQ(u16(directory + 30), 28u);
    EXPECT_EQ(u32(directory + 42), 0xFFFFFFFFu);
    // The directory entry is 46 fixed bytes, the 5-byte name and the 28-byte extra field. After it
    // come the 64-bit end record (56 bytes), its locator (20) and the classic end record (22), and
    // the size check below allows nothing beyond them.
    const std::size_t record = directory + 46 + 5 + 28;
    EXPECT_EQ(u32(record), 0x06064B50u);
    EXPECT_EQ(u32(record + 56), 0x07064B50u);
    EXPECT_EQ(u32(record + 76), 0x06054B50u);
    EXPECT_EQ(bytes.size(), record + 56 + 20 + 22);
}

// Stands in for a random generator that fails, and leaves the buffer untouched.
bool noRandomSource(std::uint8_t*, std::size_t)
{
    return false;
}

// Three creators write to the same path in turn, each in its own block with a freshly created
// file. Only the last one finishes its archive, and that is the one unzip tests at the end.
TEST(RuntimeZipWriter, FailuresLeaveNoTrace)
{
    vqtest::TempDir dir("vq-zip");
    writeFile(dir / "a.txt", "content");
    const auto archive = dir.path() / "out.zip";

    {
        // Without random bytes no entry is written encrypted with a predictable header.
        corelib::CFileStream output;
        ASSERT_EQ(output.open(archive.c_str(), nullptr, corelib::kStreamWrite | corelib::kStreamCreateAlways), 0);
        corelib::StreamZipCreator zip(&output, u"pw", corelib::kZipDeflated, noRandomSource);
        EXPECT_EQ(addFile(zip, dir / "a.txt"), corelib::kStatusFailure);
        EXPECT_EQ(output.size(), 0);
        EXPECT_EQ(zip.finish(), corelib::kStatusFailure);  // no entries
        EXPECT_EQ(output.size(), 0);
    }
    {
        // A password beyond ASCII counts as none: entries go in, the archive cannot be finished.
        corelib::CFileStream output;
        ASSERT_EQ(output.open(archive.c_str(), nullptr, corelib::kStreamWrite | corelib::kStreamCreateAlways), 0);
        corelib::StreamZipCreator zip(&output, u"pässword", corelib::kZipDeflated);
        EXPECT_EQ(addFile(zip, dir / "a.txt"), 0);
        EXPECT_GT(output.size(), 0);
        // The unusable password is reported only here, and finish also empties the output, so the
        // entry added above does not remain on disk unencrypted.
        EXPECT_EQ(zip.finish(), corelib::kStatusInvalidArgument);
        EXPECT_EQ(output.size(), 0);
    }
    {
        corelib::CFileStream output;
        ASSERT_EQ(output.open(archive.c_str(), nullptr, corelib::kStreamWrite | corelib::kStreamCreateAlways), 0);
        corelib::StreamZipCreator zip(&output, u"pw", corelib::kZipDeflated);
        // A name cut to nothing by its path fails the entry and leaves the output as it was.
        writeFile(dir / "folder\\", "x");
        // A backslash is an ordinary character in a Linux file name, but the entry name is what
        // follows the last one, which is nothing here. The creator stays usable after this
        // failure, as the next file shows.
        EXPECT_EQ(addFile(zip, dir / "folder\\"), corelib::kStatusInvalidArgument);
        EXPECT_EQ(output.size(), 0);
        writeFile(dir / "report\\b.txt", "named after the backslash");
        EXPECT_EQ(addFile(zip, dir / "report\\b.txt"), 0);
        EXPECT_EQ(zip.entries().back().name, "b.txt");
        ASSERT_EQ(zip.finish(), 0);
        const auto size = output.size();
        // A finished archive is closed to changes: a second finish and a later entry both fail,
        // with different codes, and neither alters the size.
        EXPECT_EQ(zip.finish(), corelib::kStatusInvalidArgument);
        EXPECT_EQ(output.size(), size);
        EXPECT_EQ(addFile(zip, dir / "a.txt"), corelib::kStatusFailure);
        EXPECT_EQ(output.size(), size);
    }
    const std::string tested = runCommand("cd " + dir.path().string() + " && unzip -P pw -t out.zip 2>&1");
    EXPECT_NE(tested.find("No errors detected"), std::string::npos) << tested;
}

TEST(RuntimeZipEntry, HeadersNamesAndTimes)
{
    // An encrypted entry counts the 12-byte header in its compressed size: 100 becomes 112, and
    // setting 40 gives 52.
    corelib::ZipEntry stored(0, corelib::kZipStored, 0, true, 0x12345678u, 100);
    EXPECT_EQ(stored.compressedSize(), 112u);
    corelib::zipEntrySetCompressedSize(stored, 40);
    EXPECT_EQ(stored.compressedSize(), 52u);
    corelib::ZipEntry plain(0, corelib::kZipDeflated, 0, false, 0, 100);
    EXPECT_EQ(plain.flags(), 0x0800u);
    EXPECT_FALSE(corelib::zipEntryIsStored(plain));
    corelib::zipEntryMakeStored(plain);
    EXPECT_TRUE(corelib::zipEntryIsStored(plain));

    EXPECT_FALSE(corelib::zipEntrySetName(plain, ""));
    // Names may have 1 to 65,534 bytes; both neighbours of that range are refused.
    EXPECT_FALSE(corelib::zipEntrySetName(plain, std::string(65535, 'n')));
    EXPECT_TRUE(corelib::zipEntrySetName(plain, std::string(65534, 'n')));
    corelib::CStream pathless;
    ASSERT_TRUE(corelib::zipEntrySetNameFromStream(plain, pathless));
    EXPECT_EQ(plain.name, "file.bin");
    // Offset 26 of the prepared header holds the low byte of the name's length, so renaming must
    // update the header too: "file.bin" has 8 characters.
    EXPECT_EQ(plain.header[26], 8);

    // DOS times are local times, so the zone is pinned to make the expected values independent of
    // the machine.
    vqtest::ScopedTimeZone zone("UTC");
    // 2024-02-29 13:45:31 UTC in 100-ns units since 1601.
    const std::uint64_t fileTime = (1709214331ull + 11644473600ull) * 10000000ull;
    std::uint16_t date = 0;
    std::uint16_t time = 0;
    corelib::dosDateTime(fileTime, date, time);
    // The date packs (2024 - 1980) << 9 | 2 << 5 | 29 = 0x585D. The time packs 13 << 11 | 45 << 5
    // | 31 / 2 = 0x6DAF, so the odd second is lost.
    EXPECT_EQ(date, 0x585Du);
    EXPECT_EQ(time, 0x6DAFu);
    corelib::ZipEntry dated(0, corelib::kZipDeflated, fileTime, true, 0, 0);
    EXPECT_EQ(dated.dosDate(), 0x585Du);
    EXPECT_EQ(dated.dosTime(), 0x6DAFu);

    EXPECT_TRUE(corelib::isAsciiText(u"plain"));
    EXPECT_FALSE(corelib::isAsciiText(u"pässword"));
    // The character takes two UTF-16 units, which must be joined into one four-byte sequence
    // rather than converted one at a time.
    EXPECT_EQ(corelib::toUtf8String(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(corelib::toWideString("\xC3\xA9"), u"\u00e9");
    // 0xFF can't occur in UTF-8, and such input gives an empty string.
    EXPECT_EQ(corelib::toWideString("\xFF"), u"");
}

TEST(RuntimeZipCipher, UnusablePasswordsLeaveDataPlain)
{
    corelib::ZipCipher cipher(std::string(128, 'p'));
    EXPECT_FALSE(cipher.passwordUsable());
    std::array<std::uint8_t, 12> header{};
    // The filler of 7 shows that the header is really cleared. Starting the entry still succeeds
    // with a password that is too long, so a caller has to ask passwordUsable to learn that the
    // data stays plain.
    header.fill(7);
    EXPECT_TRUE(cipher.startEntry(0xAB000000u, header));
    EXPECT_EQ(header, (std::array<std::uint8_t, 12>{}));
    std::uint8_t data[3] = {1, 2, 3};
    cipher.encrypt(data, 3);
    EXPECT_EQ(data[0], 1);
    EXPECT_EQ(data[2], 3);

    corelib::ZipCipher usable(std::string(127, 'p'));
    EXPECT_TRUE(usable.passwordUsable());
    EXPECT_TRUE(usable.startEntry(0xAB000000u, header));
    EXPECT_NE(header, (std::array<std::uint8_t, 12>{}));
    // With a good password but no random bytes the start fails, and the header left over from the
    // cipher above is wiped to zeros.
    corelib::ZipCipher starved("pw", noRandomSource);
    EXPECT_FALSE(starved.startEntry(0, header));
    EXPECT_EQ(header, (std::array<std::uint8_t, 12>{}));
}

}  // namespace
