#include <algorithm>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "corelib/runtime/RegistryStore.h"
#include "modules/updater/ModuleSwapList.h"
#include "modules/updater/PackageApplication.h"
#include "modules/updater/PackageContainer.h"
#include "modules/updater/SigningKeyAge.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/VersionFileFetcher.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"
#include "tests/support/RealTime.h"

namespace
{
using namespace updater;
using updatertest::readText;
using updatertest::writeText;

std::string container(const std::string& header, const std::string& marker, const std::string& payload)
{
    return "lead bytes[update_info]\r\n" + header + marker + payload + "trailing";
}

TEST(PackageContainerTest, HeaderMarkerLengthAndCrcDecide)
{
    const std::string marker("[update_data]\r\n\x1A\0", 17);
    // CRC-32 of "123456789" is 0xCBF43926, written signed as -873187034.
    struct Case
    {
        std::string name;
        std::string bytes;
        std::uint32_t expected;
        std::string payload;
    };
    const std::vector<Case> cases = {
        {"valid", container("filesize=9\r\ncrc=-873187034\r\n", marker, "123456789"), 0, "123456789"},
        {"case of the marker",
         container("filesize=9\r\ncrc=-873187034\r\n", "[UPDATE_DATA]" + marker.substr(13), "123456789"), 0,
         "123456789"},
        {"unsigned crc", container("filesize=9\r\ncrc=3421780262\r\n", marker, "123456789"), container::kNoContainer,
         ""},
        {"missing crc", container("filesize=9\r\n", marker, "123456789"), container::kNoContainer, ""},
        {"short payload", container("filesize=20\r\ncrc=-873187034\r\n", marker, "123456789"), container::kNoContainer,
         ""},
        {"empty payload", container("filesize=0\r\ncrc=0\r\n", marker, ""), 0, ""},
        {"empty payload, other crc", container("filesize=0\r\ncrc=5\r\n", marker, ""), container::kNoContainer, ""},
        {"marker without 0x1A",
         container("filesize=9\r\ncrc=-873187034\r\n", std::string("[update_data]\r\n\0\0", 17), "123456789"),
         container::kNoContainer, ""},
        {"marker followed by 0x01",
         container("filesize=9\r\ncrc=-873187034\r\n", std::string("[update_data]\r\n\x1A\x01", 17), "123456789"),
         container::kNoContainer, ""},
        {"no header", "[other]\r\n" + marker + "123456789", container::kNoContainer, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PackageContainer package;
        EXPECT_EQ(readPackageContainer(c.bytes, package), c.expected);
        EXPECT_EQ(package.payload, c.payload);
        if (c.expected == 0)
            EXPECT_TRUE(package.header.value("update_info", "filesize"));
    }

    // Reading only the header looks at the first 4096 bytes.
    PackageContainer package;
    const std::string late = std::string(5000, ' ') + container("filesize=9\r\ncrc=1\r\n", marker, "123456789");
    EXPECT_EQ(readPackageContainer(late, package, true), container::kNoContainer);
    EXPECT_EQ(readPackageContainer(container("filesize=9\r\ncrc=1\r\n", marker, "123456789"), package, true), 0u);
}

TEST(ModuleSwapListTest, AFailedSwapIsUndoneAndWorkFoldersGoWithTheList)
{
    vqtest::TempDir temp("vq-upd-swap");
    const std::filesystem::path modules = temp / "modules";
    writeText(modules / "modalpha" / "5" / "modalpha.dll", "alpha build 5 as installed");
    writeText(temp / "made" / "alpha", "alpha new");
    writeText(temp / "made" / "beta", "beta new");
    {
        ModuleSwapList swaps(modules);
        ASSERT_EQ(swaps.stage(temp / "made" / "alpha", "modalpha.dll", 5), 0u);
        ASSERT_EQ(swaps.stage(temp / "made" / "beta", "modbeta.dll", 2), 0u);
        EXPECT_EQ(swaps.stage(temp / "made" / "alpha", "../evil.dll", 1), swap::kBadName);
        // The second staged file vanishing makes its move fail after the first was swapped.
        for (const auto& entry : std::filesystem::directory_iterator(modules / "modbeta" / "2"))
            std::filesystem::remove(entry.path() / "modbeta.dll");
        EXPECT_NE(swaps.apply(), 0u);
        EXPECT_EQ(readText(modules / "modalpha" / "5" / "modalpha.dll"), "alpha new");
        EXPECT_EQ(swaps.undo(), 0u);
        EXPECT_EQ(readText(modules / "modalpha" / "5" / "modalpha.dll"), "alpha build 5 as installed");
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(modules / "modalpha" / "5"))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, (std::vector<std::string>{"modalpha.dll"}));

    {
        std::filesystem::remove_all(modules / "modbeta");
        writeText(temp / "made" / "beta", "beta new");
        ModuleSwapList swaps(modules);
        ASSERT_EQ(swaps.stage(temp / "made" / "beta", "modbeta.dll", 2), 0u);
        EXPECT_EQ(swaps.apply(), 0u);
    }
    EXPECT_EQ(readText(modules / "modbeta" / "2" / "modbeta.dll"), "beta new");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(modules / "modbeta" / "2"),
                            std::filesystem::directory_iterator()),
              1);
}

// Keeps a file from being deleted while it lives: immutable for a privileged user (who may delete anything else),
// otherwise in a folder without write permission.
class UndeletableFile
{
public:
    explicit UndeletableFile(std::filesystem::path file) : m_file(std::move(file))
    {
        if (::geteuid() == 0)
            m_pinned = setImmutable(true);
        else
        {
            std::error_code error;
            std::filesystem::permissions(
                m_file.parent_path(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec, error);
            m_pinned = !error;
        }
    }
    ~UndeletableFile()
    {
        if (!m_pinned)
            return;
        if (::geteuid() == 0)
            setImmutable(false);
        else
        {
            std::error_code error;
            std::filesystem::permissions(m_file.parent_path(), std::filesystem::perms::owner_all, error);
        }
    }
    UndeletableFile(const UndeletableFile&) = delete;
    UndeletableFile& operator=(const UndeletableFile&) = delete;

    bool pinned() const noexcept { return m_pinned; }

private:
    bool setImmutable(bool on) const
    {
        const int fd = ::open(m_file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
    }

    std::filesystem::path m_file;
    bool m_pinned = false;
};

// A work folder that cannot be deleted stays and is named; the others go, and the list forgets its entries.
TEST(ModuleSwapListTest, WorkFoldersThatCannotBeDeletedAreNamed)
{
    vqtest::TempDir temp("vq-upd-swap-left");
    const std::filesystem::path modules = temp / "modules";
    writeText(modules / "modalpha" / "5" / "modalpha.dll", "alpha build 5 as installed");
    writeText(temp / "made" / "alpha", "alpha new");
    writeText(temp / "made" / "beta", "beta new");
    ModuleSwapList swaps(modules);
    ASSERT_EQ(swaps.stage(temp / "made" / "alpha", "modalpha.dll", 5), 0u);
    ASSERT_EQ(swaps.stage(temp / "made" / "beta", "modbeta.dll", 2), 0u);
    ASSERT_EQ(swaps.apply(), 0u);
    // The replaced build 5 waits in its old_ folder until the list goes.
    std::filesystem::path replaced;
    for (const auto& entry : std::filesystem::directory_iterator(modules / "modalpha" / "5"))
        if (entry.path().filename().string().rfind("old_", 0) == 0)
            replaced = entry.path();
    ASSERT_FALSE(replaced.empty());
    ASSERT_EQ(readText(replaced / "modalpha.dll"), "alpha build 5 as installed");
    const UndeletableFile pin(replaced / "modalpha.dll");
    if (!pin.pinned())
        GTEST_SKIP() << "this file system keeps no file from being deleted";

    EXPECT_EQ(swaps.removeWorkFolders(), std::vector<std::filesystem::path>{replaced});
    EXPECT_EQ(swaps.size(), 0u);
    EXPECT_EQ(readText(replaced / "modalpha.dll"), "alpha build 5 as installed");
    const auto left = [](const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(left(modules / "modalpha" / "5"),
              (std::vector<std::string>{"modalpha.dll", replaced.filename().string()}));
    EXPECT_EQ(left(modules / "modbeta" / "2"), std::vector<std::string>{"modbeta.dll"});
    EXPECT_TRUE(swaps.removeWorkFolders().empty());
}

class PackageApplicationTest : public ::testing::Test
{
protected:
    PackageApplicationTest()
        : signer(temp / "keys", std::string(kUpdateSignerName)),
          server(temp / "server", temp / "www"),
          verifier(signer.roots())
    {
        settings.allowPlainHttp = true;
        settings.timeoutSeconds = 20;
        writeText(modules / "modtest" / "6" / "modtest.dll", "installed build 6");
    }

    // A signed package of the module file for build, published at dll/<name>.
    void publishPackage(const std::string& name, std::uint64_t build, const std::string& content,
                        const std::string& by = "signer", const std::string& fileName = "modtest.dll")
    {
        writeText(temp / "payload", content);
        signer.pack(fileName, build, temp / "payload", temp / "container");
        signer.sign(by, temp / "container", temp / "www" / "dll" / name);
    }

    ApplicationResult apply(const std::string& versionText, SigningKeyAge* keyAge = nullptr)
    {
        writeText(temp / "plain.ver", versionText);
        signer.sign("signer", temp / "plain.ver", temp / "www" / "dll" / "update.ver.signed");
        UpdateDownloader downloader(temp / "cache", settings, vqtest::realTime());
        VersionFileFetcher fetcher(downloader, verifier, false);
        FetchedVersionFile file;
        EXPECT_EQ(fetcher.fetchFrom(server.url() + "dll/", file), 0u);
        return applyPackages(file, downloader, verifier, temp / "work", modules, keyAge);
    }

    vqtest::TempDir temp{"vq-upd-pkg"};
    updatertest::UpdateSigner signer;
    updatertest::UpdateServer server;
    UpdateFileVerifier verifier;
    UpdateDownloadSettings settings;
    std::filesystem::path modules = temp / "modules";
};

const std::string kOffer7 = "[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=modtest7.nup\r\n";

TEST_F(PackageApplicationTest, ASignedPackageOfTheOfferedBuildIsInstalledBesideTheOldOne)
{
    publishPackage("modtest7.nup", 7, "module build 7");
    const ApplicationResult result = apply(kOffer7);
    ASSERT_EQ(result.code, 0u);
    ASSERT_EQ(result.installed.size(), 1u);
    EXPECT_EQ(result.installed[0], modules / "modtest" / "7" / "modtest.dll");
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7");
    EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    EXPECT_TRUE(std::filesystem::is_empty(temp / "work"));

    // Installed already: nothing is fetched again.
    const std::size_t requests = server.requests().size();
    EXPECT_EQ(apply(kOffer7).code, 0u);
    EXPECT_EQ(server.requests().size(), requests + 1);
}

TEST_F(PackageApplicationTest, BadPackagesLeaveTheInstalledModulesAsTheyWere)
{
    struct Case
    {
        std::string name;
        std::string signerStem;
        std::uint64_t packedBuild;
        std::string packedFile;
        bool tamper;
        std::uint32_t expected;
    };
    const std::vector<Case> cases = {
        {"tampered", "signer", 7, "modtest.dll", true, package::kSignatureInvalid},
        {"wrong signer", "stranger", 7, "modtest.dll", false, package::kSignatureInvalid},
        {"other root", "outsider", 7, "modtest.dll", false, package::kSignatureInvalid},
        {"other build", "signer", 8, "modtest.dll", false, package::kWrongPackage},
        {"other module", "signer", 7, "modother.dll", false, package::kWrongPackage},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(temp / "cache");
        publishPackage("modtest7.nup", c.packedBuild, "module build 7", c.signerStem, c.packedFile);
        if (c.tamper)
        {
            std::string bytes = readText(temp / "www" / "dll" / "modtest7.nup");
            const std::size_t at = bytes.find("module build 7");
            ASSERT_NE(at, std::string::npos);
            bytes[at] = 'M';
            writeText(temp / "www" / "dll" / "modtest7.nup", bytes);
        }
        EXPECT_EQ(apply(kOffer7).code, c.expected);
        EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll"));
        EXPECT_EQ(readText(modules / "modtest" / "6" / "modtest.dll"), "installed build 6");
    }

    // A good package next to a missing one: neither is installed.
    publishPackage("modtest7.nup", 7, "module build 7");
    const std::string both = kOffer7 + "[modmore]\r\nbuild=3\r\nfilename=modmore.dll\r\nfile=missing.nup\r\n";
    EXPECT_EQ(apply(both).code, download::kNoSuchFile);
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll"));
    EXPECT_FALSE(std::filesystem::exists(modules / "modmore"));
}

TEST_F(PackageApplicationTest, PackagesSignedWithAKeyOlderThanTheNewestAcceptedAreRefused)
{
    corelib::RegistryStore registry(temp / "registry");
    SigningKeyAge age(&registry);
    EXPECT_EQ(age.minimum(), 0);

    // The older key is still fine while nothing newer was seen.
    publishPackage("modtest7.nup", 7, "module build 7", "oldsigner");
    ASSERT_EQ(apply(kOffer7, &age).code, 0u);
    const std::int64_t afterOld = age.minimum();
    EXPECT_GT(afterOld, 0);

    const std::string offer8 = "[modtest]\r\nbuild=8\r\nfilename=modtest.dll\r\nfile=modtest8.nup\r\n";
    publishPackage("modtest8.nup", 8, "module build 8", "signer");
    ASSERT_EQ(apply(offer8, &age).code, 0u);
    EXPECT_GT(age.minimum(), afterOld);

    const std::string offer9 = "[modtest]\r\nbuild=9\r\nfilename=modtest.dll\r\nfile=modtest9.nup\r\n";
    publishPackage("modtest9.nup", 9, "module build 9", "oldsigner");
    EXPECT_EQ(apply(offer9, &age).code, package::kSignatureInvalid);
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "9"));
    EXPECT_EQ(readText(modules / "modtest" / "8" / "modtest.dll"), "module build 8");
}

// A version file may carry a package itself: its "file" names a section whose data0000, data0001, ... values
// hold the package in Base64, 80 characters a value, and nothing is downloaded for it.
TEST_F(PackageApplicationTest, APackageTheVersionFileCarriesIsInstalledWithoutADownload)
{
    publishPackage("modtest7.nup", 7, "module build 7 carried inline");
    updatertest::runOrThrow("/usr/bin/python3 -c \"import base64, sys; d = base64.b64encode(open(sys.argv[1], 'rb')"
                            ".read()).decode(); open(sys.argv[2], 'w', newline='').write(''.join("
                            "'data%04d=%s\\r\\n' % (i // 80, d[i:i + 80]) for i in range(0, len(d), 80)))\" '" +
                            (temp / "www" / "dll" / "modtest7.nup").string() + "' '" + (temp / "lines").string() + "'");
    std::filesystem::remove(temp / "www" / "dll" / "modtest7.nup");
    const std::string lines = readText(temp / "lines");
    ASSERT_GT(std::count(lines.begin(), lines.end(), '\n'), 2);
    const std::string offer = "[modtest]\r\nbuild=7\r\nfilename=modtest.dll\r\nfile=DataModtest7\r\n";

    const std::size_t before = server.requests().size();
    const ApplicationResult result = apply(offer + "[DataModtest7]\r\n" + lines);
    ASSERT_EQ(result.code, 0u);
    EXPECT_EQ(readText(modules / "modtest" / "7" / "modtest.dll"), "module build 7 carried inline");
    EXPECT_EQ(server.requests().size(), before + 1) << "only the version file was fetched";

    // Text that is no Base64, and a section that is not there, install nothing.
    std::filesystem::remove_all(modules / "modtest" / "7");
    EXPECT_EQ(apply(offer + "[DataModtest7]\r\ndata0000=#not base64#\r\n").code, package::kBadInlineData);
    EXPECT_EQ(apply(offer).code, package::kWrongPackage);
    EXPECT_FALSE(std::filesystem::exists(modules / "modtest" / "7" / "modtest.dll"));
}

TEST_F(PackageApplicationTest, AnUnverifiedListInstallsNothing)
{
    FetchedVersionFile file;
    file.content = kOffer7;
    file.server = server.url() + "dll/";
    publishPackage("modtest7.nup", 7, "module build 7");
    UpdateDownloader downloader(temp / "cache", settings, vqtest::realTime());
    EXPECT_EQ(applyPackages(file, downloader, verifier, temp / "work", modules).code, package::kUnverifiedList);
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
