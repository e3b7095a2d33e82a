/*
 * Checks that sealed secrets open only with the key that sealed them, and that registry values
 * survive in their file. The tests work in temporary folders of their own and reach past the
 * tested objects to the files on disk, to check modes or to change them. Steps build on each
 * other, as later ones use the blob or file left by earlier ones.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace std::string_literals;
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/CredentialsSeal.h"
#include "platform/Registry.h"

namespace
{
class PlatformTempDir
{
public:
    PlatformTempDir()
    {
        static std::atomic<int> counter{0};
        // The process id keeps parallel test runs apart, and the counter keeps folders within one
        // run apart.
        m_path = std::filesystem::temp_directory_path() /
                 ("vq-platform-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        // An earlier process with the same id may have left a folder of this name behind.
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~PlatformTempDir() { std::filesystem::remove_all(m_path); }
    std::filesystem::path operator/(const std::string& name) const { return m_path / name; }

private:
    std::filesystem::path m_path;
};
}  // namespace

TEST(CredentialsSeal, SealsForThisMachineKeyOnly)
{
    PlatformTempDir dir;
    platform::CredentialsSeal seal(dir / "keys" / "machine.key");
    const std::string secret = "pa55\0word"s;
    auto blob = seal.seal(secret);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->find("pa55"), std::string::npos);
    // The secret is 9 bytes, its embedded zero included, so the blob is 1 + 12 + 9 + 16 = 38
    // bytes.
    EXPECT_EQ(blob->size(), 1 + 12 + secret.size() + 16);
    EXPECT_EQ(seal.unseal(*blob), secret);
    EXPECT_NE(seal.seal(secret), blob) << "a fresh nonce every time";
    EXPECT_EQ(seal.unseal(*seal.seal("")), "");

    struct stat info
    {
    };
    ASSERT_EQ(::stat((dir / "keys" / "machine.key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_size, 32);

    // Any changed byte, or another machine's key, and the blob does not open.
    for (std::size_t i : {std::size_t{0}, std::size_t{5}, std::size_t{14}, blob->size() - 1})
    {
        // With 38 bytes the offsets are 0, 5, 14 and 37, one in each of the four parts of the size
        // sum.
        std::string changed = *blob;
        changed[i] ^= 0x01;
        EXPECT_FALSE(seal.unseal(changed)) << i;
    }
    // Twenty bytes is less than the 29 that even an empty secret takes.
    EXPECT_FALSE(seal.unseal(blob->substr(0, 20)));
    platform::CredentialsSeal otherMachine(dir / "other.key");
    EXPECT_FALSE(otherMachine.unseal(*blob));
}

TEST(CredentialsSeal, RefusesAKeyFileOthersCanRead)
{
    PlatformTempDir dir;
    const auto keyFile = dir / "machine.key";
    platform::CredentialsSeal seal(keyFile);
    auto blob = seal.seal("secret");
    ASSERT_TRUE(blob);
    ::chmod(keyFile.c_str(), 0644);
    EXPECT_FALSE(seal.unseal(*blob));
    EXPECT_FALSE(seal.seal("secret"));
    ::chmod(keyFile.c_str(), 0600);
    // The refusals must leave the key file as it was: with a new key in it, the old blob would no
    // longer open.
    EXPECT_EQ(seal.unseal(*blob), "secret");
}

TEST(Registry, StringValuesByKeyAndName)
{
    PlatformTempDir dir;
    const auto file = dir / "data" / "registry.dat";
    const std::string key = "Software\\Korvan\\Sentivar\\Server\\CurrentVersion\\Info";
    {
        // The scope ends this object before the file is reopened, so the later reads show what
        // reached the disk.
        platform::Registry registry(file);
        EXPECT_FALSE(registry.readString(key, "AppDataDir"));
        EXPECT_FALSE(registry.keyExists(key));
        EXPECT_TRUE(registry.deleteValue(key, "Missing")) << "a missing value counts as deleted";
        EXPECT_TRUE(registry.writeString(key, "AppDataDir", "/srv/vq"));
        EXPECT_TRUE(registry.writeString(key, "Odd", "tab\there\nline\\back\r"));
        EXPECT_TRUE(registry.writeString(key, "Empty", ""));
    }
    platform::Registry reopened(file);
    EXPECT_EQ(reopened.readString(key, "appdatadir"), "/srv/vq");
    EXPECT_EQ(reopened.readString("SOFTWARE\\korvan\\sentivar\\server\\currentversion\\info", "Odd"),
              "tab\there\nline\\back\r");
    EXPECT_EQ(reopened.readString(key, "Empty"), "");
    EXPECT_TRUE(reopened.keyExists(key));
    EXPECT_TRUE(reopened.deleteValue(key, "Odd"));
    EXPECT_FALSE(reopened.readString(key, "Odd"));
    struct stat info
    {
    };
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // A damaged file is not taken for an empty one, so writes do not wipe what it held.
    std::ofstream(file, std::ios::app) << "no tabs here\n";
    // The line was appended behind the open object's back, so it must look at the file again to
    // refuse.
    EXPECT_FALSE(reopened.writeString(key, "New", "x"));
    EXPECT_FALSE(reopened.readString(key, "AppDataDir"));
}
