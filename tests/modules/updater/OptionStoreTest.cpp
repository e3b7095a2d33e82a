#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corelib/runtime/RegistryStore.h"
#include "modules/updater/BackupSettings.h"
#include "modules/updater/OptionStore.h"
#include "modules/updater/RegistryOptionStore.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using updater::OptionStore;
using updater::RegistryOptionStore;
using updatertest::readText;
using updatertest::writeText;

TEST(OptionStoreTest, AProfileStoreReadsAndRewritesTheSettingsSection)
{
    vqtest::TempDir temp("vq-upd-store");
    const std::filesystem::path file = temp / "update.cfg";
    // As earlier versions of the server left it.
    writeText(file, "[Other]\r\nLastUpdate=5\r\n[Settings]\r\nLastUpdate=1766100000\r\nMixed=42abc\r\n"
                    "Marker=2147483647\r\nLetters=abc\r\nQuoted=\"a b\"\r\nNegative=-1\r\nLate=4100000000\r\n"
                    "DefaultServerCount=1\r\nDefaultServer0=https://upd.example/dll/\r\n");
    const auto store = OptionStore::open("file://" + file.string());
    ASSERT_TRUE(store);
    struct Case
    {
        std::string name;
        std::optional<std::uint32_t> expected;
    };
    const std::vector<Case> cases = {
        {"LastUpdate", 1766100000u}, {"lastupdate", 1766100000u}, {"Mixed", 42u},
        {"Marker", std::nullopt},    {"Letters", std::nullopt},   {"Missing", std::nullopt},
        {"Negative", 0xFFFFFFFFu},   {"Late", 4100000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store->readNumber(c.name), c.expected) << c.name;
    EXPECT_EQ(store->readText("Quoted"), "a b");
    EXPECT_EQ(store->readText("defaultserver0"), "https://upd.example/dll/");
    std::string binary;
    EXPECT_FALSE(store->readBinary("Quoted", binary));
    EXPECT_FALSE(store->writeQword("Q", 1));
    EXPECT_FALSE(store->deleteTree());

    EXPECT_TRUE(store->writeNumber("LastUpdate", 7));
    EXPECT_TRUE(store->writeText("Added", "x y"));
    EXPECT_TRUE(store->deleteValue("Mixed"));
    EXPECT_TRUE(store->deleteValue("NeverThere"));
    // A name or value that would change the file's structure is not written.
    EXPECT_FALSE(store->writeText("Bad=Name", "x"));
    EXPECT_FALSE(store->writeText("Name", "x\r\n[Settings]"));

    const auto reopened = OptionStore::open("file://" + file.string());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->readNumber("LastUpdate"), 7u);
    EXPECT_EQ(reopened->readText("Added"), "x y");
    EXPECT_FALSE(reopened->readText("Mixed"));
    EXPECT_FALSE(reopened->readText("Name"));
    EXPECT_EQ(readText(file).rfind("[Other]\r\nLastUpdate=5\r\n[Settings]\r\nLastUpdate=7\r\n", 0), 0u)
        << readText(file);
}

TEST(OptionStoreTest, AddressesThatOpenNoStore)
{
    vqtest::TempDir temp("vq-upd-store");
    corelib::RegistryStore registry(temp / "registry");
    EXPECT_FALSE(OptionStore::open("ftp://somewhere", {}, OptionStore::Kind::Settings, &registry));
    EXPECT_FALSE(OptionStore::open("file://"));
    EXPECT_FALSE(OptionStore::open("file://" + temp.path().string()));
    EXPECT_FALSE(OptionStore::open("file://" + (temp / "a.cfg").string(), {}, OptionStore::Kind::RootKey));
    EXPECT_FALSE(OptionStore::open("reg://HKEY_LOCAL_MACHINE\\Software"));
    EXPECT_FALSE(OptionStore::open("reg://HKEY_NOWHERE\\Software", {}, OptionStore::Kind::RootKey, &registry));
    // A store that does not exist yet is empty and made by the first write.
    const auto fresh = OptionStore::open("file://" + (temp / "sub" / "update.cfg").string());
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->readNumber("LastUpdate"));
    EXPECT_TRUE(fresh->writeNumber("LastUpdate", 3));
    EXPECT_EQ(readText(temp / "sub" / "update.cfg"), "[Settings]\r\nLastUpdate=3\r\n");
}

TEST(OptionStoreTest, RegistryStoresOpenTheKeyTheirAddressNames)
{
    struct Case
    {
        std::string path;
        std::string section;
        OptionStore::Kind kind;
        std::string key;
    };
    const std::vector<Case> cases = {
        // No separator goes between the extra text and "Settings".
        {"Software\\Upd", "Extra\\", OptionStore::Kind::Settings, "HKEY_LOCAL_MACHINE\\Software\\Upd\\Extra\\Settings"},
        {"Software\\Upd", "", OptionStore::Kind::Settings, "HKEY_LOCAL_MACHINE\\Software\\Upd\\Settings"},
        {"HKEY_CURRENT_USER\\Software\\Upd", "", OptionStore::Kind::RootKey, "HKEY_CURRENT_USER\\Software\\Upd\\"},
        {"HKEY_CURRENT_USER_LOCAL_SETTINGS\\Software", "", OptionStore::Kind::RootKey,
         "HKEY_CURRENT_USER_LOCAL_SETTINGS\\Software\\"},
        {"hkey_users\\S-1", "", OptionStore::Kind::RootKey, "HKEY_USERS\\S-1\\"},
        {"HKEY_NOWHERE\\Software", "", OptionStore::Kind::RootKey, ""},
        {std::string(300, 'k'), "", OptionStore::Kind::Settings, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegistryOptionStore::keyPathOf(c.path, c.section, c.kind), c.key) << c.path;

    vqtest::TempDir temp("vq-upd-store");
    {
        corelib::RegistryStore registry(temp / "registry");
        const auto store = OptionStore::open("REG://Software\\Upd", "Extra\\", OptionStore::Kind::Settings, &registry);
        ASSERT_TRUE(store);
        EXPECT_TRUE(store->writeDword("LastUpdate", 4100000000u));
        EXPECT_TRUE(store->writeString("DefaultServer0", "https://upd.example/dll/ \xC3\xA9"));
        EXPECT_TRUE(store->writeQword("Big", 0x123456789ull));
        EXPECT_TRUE(store->writeBinary("Blob", std::string("\0\x01\x02", 3)));
        EXPECT_TRUE(store->writeString("Long", std::string(600, 'x')));
        EXPECT_TRUE(store->deleteValue("Missing"));
    }
    corelib::RegistryStore registry(temp / "registry");
    const auto store = OptionStore::open("reg://Software\\Upd", "Extra\\", OptionStore::Kind::Settings, &registry);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->readNumber("lastupdate"), 4100000000u);
    EXPECT_EQ(store->readText("DefaultServer0"), "https://upd.example/dll/ \xC3\xA9");
    EXPECT_EQ(store->readText("Long"), std::string(600, 'x'));
    std::uint64_t big = 0;
    EXPECT_TRUE(store->readQword("Big", big));
    EXPECT_EQ(big, 0x123456789ull);
    std::string blob;
    EXPECT_TRUE(store->readBinary("Blob", blob));
    EXPECT_EQ(blob, std::string("\0\x01\x02", 3));
    EXPECT_FALSE(store->readText("Missing"));

    // The tree below the key goes, values and subkeys; the key stays usable.
    corelib::RegistryKey child;
    ASSERT_TRUE(registry.openKey(nullptr, "HKEY_LOCAL_MACHINE\\Software\\Upd\\Extra\\Settings\\Child\\Deeper", child,
                                 corelib::kKeyRead | corelib::kKeyWrite));
    ASSERT_TRUE(registry.writeDword(child, "v", 1));
    EXPECT_TRUE(store->deleteTree());
    EXPECT_FALSE(store->readNumber("LastUpdate"));
    EXPECT_FALSE(registry.openKeyEx(nullptr, "HKEY_LOCAL_MACHINE\\Software\\Upd\\Extra\\Settings\\Child", child,
                                    corelib::kKeyRead, true));
    EXPECT_TRUE(store->writeDword("Again", 2));
    EXPECT_EQ(store->readNumber("Again"), 2u);
}

TEST(OptionStoreTest, BackupSettingsAreStoredAgainstTheirDefaults)
{
    vqtest::TempDir temp("vq-upd-store");
    corelib::RegistryStore registry(temp / "registry");
    const std::string key = "HKEY_LOCAL_MACHINE\\Software\\Korvan\\Korvan Security\\CurrentVersion\\Plugins\\01000400\\"
                            "settings";
    EXPECT_EQ(updater::settingsRecordSize(updater::backupSettingsTable()), sizeof(updater::BackupSettings));

    // A record equal to the defaults writes no value, but the key is made.
    const updater::BackupSettings defaults = updater::loadBackupSettings(registry);
    EXPECT_EQ(defaults.snapshotCount, 1u);
    EXPECT_EQ(defaults.backupEnabled, 1u);
    EXPECT_EQ(defaults.reenableUpdateTime, 0u);
    ASSERT_TRUE(updater::storeBackupSettings(registry, defaults));
    corelib::RegistryKey opened;
    ASSERT_TRUE(registry.openKeyEx(nullptr, key, opened, corelib::kKeyRead, true));
    EXPECT_FALSE(registry.valueExists(opened, "SnapshotCount"));
    EXPECT_FALSE(registry.valueExists(opened, "ReenableUpdateTime"));

    updater::BackupSettings changed = defaults;
    changed.reenableUpdateTime = 1900000000u;
    changed.snapshotCount = 3;
    ASSERT_TRUE(updater::storeBackupSettings(registry, changed));
    EXPECT_FALSE(registry.valueExists(opened, "BackupEnabled"));
    const updater::BackupSettings loaded = updater::loadBackupSettings(registry);
    EXPECT_EQ(loaded.reenableUpdateTime, 1900000000u);
    EXPECT_EQ(loaded.snapshotCount, 3u);
    EXPECT_EQ(loaded.backupEnabled, 1u);

    // A value back at its default is still written, since the key holds it.
    changed.snapshotCount = 1;
    ASSERT_TRUE(updater::storeBackupSettings(registry, changed));
    EXPECT_EQ(updater::loadBackupSettings(registry).snapshotCount, 1u);
}

}  // namespace
