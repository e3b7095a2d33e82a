/*
 * Checks encrypted ZIP archives, temporary files and folders, and the choice of the archive
 * password, all with real files in a temporary directory. Archives are filled, closed and then
 * read back by a Python script in a child process, so the writer is not judged by its own reader.
 * The script's listing is compared with text built from the expected bytes in hex. The password
 * test opens credential stores on the same folder and on another one to show what persists.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/config/CredentialsStore.h"
#include "common/utils/TemporaryFiles.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/util/DiagnosticArchivePassword.h"
#include "web/util/ZipArchiveFile.h"

namespace
{

// Runs a command and gives its standard output; the exit status goes to status.
std::string runCommand(const std::string& command, int& status)
{
    // The deleter closes the pipe if appending throws. On the normal path release() gives it up
    // first, so pclose runs exactly once and its status can be handed to the caller.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe)
        throw std::runtime_error("popen failed");
    std::string output;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe.get()))
        output.append(buffer, n);
    status = ::pclose(pipe.release());
    return output;
}

// Python's own zipfile reads the archive: each entry as "name|encrypted|method|hex of the content".
std::string readWithPython(const std::filesystem::path& archive, const std::string& password)
{
    // A wrong password makes z.read raise, which ends Python with a non-zero status and turns the
    // result into "failed". Bit 0 of the flags marks an encrypted entry; method 0 is stored and 8
    // is deflated.
    const std::string script =
        "import sys, zipfile\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "    data = z.read(i, pwd=sys.argv[2].encode())\n"
        "    print('%s|%d|%d|%s' % (i.filename, i.flag_bits & 1, i.compress_type, data.hex()))\n";
    const auto scriptPath = archive.parent_path() / "read_zip.py";
    // The unnamed stream is destroyed at the end of the statement, so the script is flushed and
    // closed before Python opens it.
    std::ofstream(scriptPath) << script;
    int status = 0;
    // The shell gets each argument in single quotes, so blanks are fine, but no path or password
    // may itself hold a single quote.
    std::string output = runCommand("/usr/bin/python3 '" + scriptPath.string() + "' '" + archive.string() + "' '" +
                                        password + "' 2>/dev/null",
                                    status);
    if (status != 0)
        return "failed";
    return output;
}

std::string hexOf(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // The unsigned type keeps bytes from 0x80 up from becoming negative indexes. 0xE9 gives "e9",
    // the same lower-case form that Python's hex() prints.
    for (unsigned char c : bytes)
    {
        hex.push_back(digits[c >> 4]);
        hex.push_back(digits[c & 15]);
    }
    return hex;
}

void expectRefused(const std::function<void()>& make)
{
    try
    {
        make();
        ADD_FAILURE() << "the archive was made";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "Failed creating archive");
    }
}

TEST(ZipArchiveFileTest, AnIndependentReaderOpensTheEncryptedEntries)
{
    vqtest::TempDir dir("vq-zipfile");
    const auto archivePath = dir / "report.zip";
    std::string binary;
    // 7919 is odd, so the low bytes run through all 256 values and then repeat. The data is binary
    // yet still shrinks, which is why the listing expects method 8 for it.
    for (int i = 0; i < 5000; ++i)
        binary.push_back(static_cast<char>((i * 7919) & 0xff));
    const std::string text(20000, 'a');
    const auto fragment = utils::createTemporaryFile(dir / "fragment.txt", "Write-Host 'fragment'\r\n");

    web::ZipArchiveFile archive(archivePath, std::u16string_view(u"S3cret-pass"));
    archive.addEntry("text.txt", text);
    archive.addEntry("bin/data.bin", binary, 1700000000);
    archive.addEntry("empty.txt", "");
    archive.addFile("scripts/fragment.ps1", fragment);
    // The source is removed before close(), so addFile must have no further need of its path.
    utils::removeIfExists(fragment);
    archive.close();

    struct stat info
    {
    };
    ASSERT_EQ(::stat(archivePath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Entries that deflating would not make smaller are stored.
    EXPECT_EQ(readWithPython(archivePath, "S3cret-pass"),
              "text.txt|1|8|" + hexOf(text) + "\nbin/data.bin|1|8|" + hexOf(binary) + "\nempty.txt|1|0|\n" +
                  "scripts/fragment.ps1|1|0|" + hexOf("Write-Host 'fragment'\r\n") + "\n");
    EXPECT_EQ(readWithPython(archivePath, "wrong-pass"), "failed");
    EXPECT_FALSE(std::filesystem::exists(fragment));
}

TEST(ZipArchiveFileTest, PasswordsOutsideOneTo127AsciiCharactersAreRefused)
{
    vqtest::TempDir dir("vq-zipfile");
    const auto path = dir / "a.zip";

    expectRefused([&] { web::ZipArchiveFile(path, std::u16string_view(u"")); });
    EXPECT_TRUE(std::filesystem::exists(path)) << "the file is made before the password is checked";
    expectRefused([&] { web::ZipArchiveFile(path, std::u16string_view(u"pass\u00e9")); });
    // The narrow overload is held to ASCII too; the accented letter arrives here as two bytes
    // above 0x7F.
    expectRefused([&] { web::ZipArchiveFile(path, std::string_view("p\xc3\xa9")); });
    // 127 characters are the longest password accepted, and a single one more is refused.
    const std::u16string longest(127, u'x');
    expectRefused([&] { web::ZipArchiveFile(path, std::u16string_view(longest + u"x")); });

    web::ZipArchiveFile accepted(path, std::u16string_view(longest));
    accepted.addEntry("a.txt", "alpha");
    accepted.close();
    EXPECT_EQ(readWithPython(path, std::string(127, 'x')), "a.txt|1|0|" + hexOf("alpha") + "\n");

    // The password is valid here, so the missing folder is the cause: the constructor does not
    // create it and reports the same error text.
    expectRefused([&] { web::ZipArchiveFile(dir / "missing" / "a.zip", std::u16string_view(u"pw")); });
}

TEST(ZipArchiveFileTest, EntryNamesThatLeaveTheArchiveAreRefused)
{
    vqtest::TempDir dir("vq-zipfile");
    web::ZipArchiveFile archive(dir / "names.zip", std::string_view("pw"));
    // Refused are empty and absolute names, drive letters, backslashes and ".." components, even
    // in "a/..", which would not climb above the root.
    for (const char* name : {"", "/etc/passwd", "../up.txt", "a/../../b", "a\\b", "C:/x", "..", "a/.."})
        EXPECT_THROW(archive.addEntry(name, "x"), std::invalid_argument) << name;
    // Dots within a longer component are ordinary characters, so the check has to compare whole
    // components rather than search for "..".
    archive.addEntry("a/..b/c..", "kept");
    EXPECT_THROW(archive.addEntry("a/..b/c..", "again"), std::invalid_argument);
    archive.close();
    EXPECT_THROW(archive.addEntry("late.txt", "x"), std::logic_error);
}

TEST(ZipArchiveFileTest, TemporaryFilesAndFolders)
{
    vqtest::TempDir dir("vq-zipfile");
    const auto file = dir / "t.bin";
    // The earlier content is longer than the new one, so a write that did not truncate would leave
    // a tail behind.
    std::ofstream(file) << "a much longer earlier content";
    EXPECT_EQ(utils::createTemporaryFile(file, std::string("x\0y", 3)), file);
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("x\0y", 3));

    const auto missing = dir / "no-such-folder" / "t.txt";
    try
    {
        utils::createTemporaryFile(missing, "x");
        ADD_FAILURE();
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_EQ(std::string(error.what()), "Failed creating temporary file: " + missing.string());
    }

    // A link planted at the path is not followed.
    const auto target = dir / "target.txt";
    std::ofstream(target) << "untouched";
    std::filesystem::create_symlink(target, dir / "link.txt");
    EXPECT_THROW(utils::createTemporaryFile(dir / "link.txt", "overwritten"), std::runtime_error);
    std::ifstream targetIn(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(targetIn), {}), "untouched");

    utils::removeIfExists(dir / "nothing-here");
    utils::removeIfExists(dir / "link.txt");
    // symlink_status looks at the link itself, while a plain exists() would follow it and answer
    // for the target.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir / "link.txt")));
    EXPECT_TRUE(std::filesystem::exists(target));
    std::filesystem::create_directories(dir / "full" / "inner");
    utils::removeIfExists(dir / "full");
    EXPECT_TRUE(std::filesystem::exists(dir / "full")) << "a folder with content stays";

    // Declared outside the block so that the path can still be checked after the
    // TemporaryDirectory destructors have run.
    std::filesystem::path made;
    {
        utils::TemporaryDirectory work(dir / "server-temp", "report");
        made = work.path();
        struct stat info
        {
        };
        ASSERT_EQ(::stat(made.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        ASSERT_EQ(::stat((dir / "server-temp").c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0077, 0u);
        utils::createTemporaryFile(made / "a.txt", "a");
        // The nested content shows that the destructor removes a whole tree, unlike
        // removeIfExists, which leaves a filled folder alone.
        std::filesystem::create_directories(made / "sub");
        utils::createTemporaryFile(made / "sub" / "b.txt", "b");
        utils::TemporaryDirectory second(dir / "server-temp", "report");
        EXPECT_NE(second.path(), made);
    }
    EXPECT_FALSE(std::filesystem::exists(made));
}

TEST(ZipArchiveFileTest, ArchivePasswordIsASettingOrTheInstallsOwnSecret)
{
    vqtest::TempDir dir("vq-zipfile");
    vqtest::RecordingReporter log;
    const auto ini = dir / "server.ini";
    std::ofstream(ini) << "[Server]\n";
    auto configuration =
        std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);

    utils::RegistryCredentialsStore store(dir / "install");
    const std::string first = web::loadDiagnosticArchivePassword(*configuration, store, log);
    EXPECT_EQ(first.size(), 24u);
    EXPECT_EQ(first.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
              std::string::npos);

    // The next start of the same install finds it again; another install has its own.
    utils::RegistryCredentialsStore restarted(dir / "install");
    EXPECT_EQ(web::loadDiagnosticArchivePassword(*configuration, restarted, log), first);
    utils::RegistryCredentialsStore other(dir / "other-install");
    const std::string second = web::loadDiagnosticArchivePassword(*configuration, other, log);
    EXPECT_NE(second, first);

    // Kept sealed, and shown in no log line.
    std::ifstream stored(dir / "install" / "registry.dat", std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stored), std::istreambuf_iterator<char>()};
    // Finding the name proves that the right file was read; the next check alone would also pass
    // on an empty one.
    EXPECT_NE(bytes.find("DiagnosticArchivePassword"), std::string::npos);
    EXPECT_EQ(bytes.find(first), std::string::npos);
    for (const auto& line : log.lines())
        EXPECT_EQ(line.second.find(first), std::string::npos) << line.second;

    // A configured password wins.
    std::ofstream(ini) << "[Server]\nDiagnosticArchivePassword=configured-pw\n";
    // A new manager reads the rewritten file. The restarted store still holds the generated
    // password, so the result shows that the setting comes first.
    configuration = std::make_unique<utils::ConfigurationManager>(log, ini, utils::ConfigurationManager::Role::Server);
    EXPECT_EQ(web::loadDiagnosticArchivePassword(*configuration, restarted, log), "configured-pw");
}

}  // namespace
