#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/OptionStore.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using updater::OptionStore;
using updatertest::readText;
using updatertest::writeText;

TEST(OptionStoreTest, NumbersAndTextsOfTheSettingsSection)
{
    vqtest::TempDir temp("vq-upd-store");
    const std::filesystem::path file = temp / "update.cfg";
    writeText(file, "; kept as it is\r\n[Other]\r\nLastUpdate=5\r\n[Settings]\r\nLastUpdate=1766100000\r\n"
                    "Mixed=42abc\r\nMarker=2147483647\r\nLetters=abc\r\nQuoted=\"a b\"\r\nNegative=-1\r\n");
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
        {"Negative", 0xFFFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(store->readNumber(c.name), c.expected) << c.name;
    EXPECT_EQ(store->readText("Quoted"), "a b");

    EXPECT_TRUE(store->writeNumber("LastUpdate", 7));
    EXPECT_TRUE(store->writeText("DefaultServer0", "https://upd.example/dll/"));
    EXPECT_TRUE(store->deleteValue("Mixed"));
    // A name or value that would change the file's structure is not written.
    EXPECT_FALSE(store->writeText("Bad=Name", "x"));
    EXPECT_FALSE(store->writeText("Name", "x\r\n[Settings]"));

    const auto reopened = OptionStore::open("file://" + file.string());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->readNumber("LastUpdate"), 7u);
    EXPECT_EQ(reopened->readText("DefaultServer0"), "https://upd.example/dll/");
    EXPECT_FALSE(reopened->readText("Mixed"));
    EXPECT_FALSE(reopened->readText("Name"));
    const std::string text = readText(file);
    EXPECT_NE(text.find("; kept as it is\r\n[Other]\r\nLastUpdate=5\r\n"), std::string::npos) << text;
}

TEST(OptionStoreTest, OnlyFileAddressesOpenAStore)
{
    vqtest::TempDir temp("vq-upd-store");
    EXPECT_FALSE(OptionStore::open("reg://HKEY_LOCAL_MACHINE\\Software"));
    EXPECT_FALSE(OptionStore::open("file://"));
    EXPECT_FALSE(OptionStore::open("file://" + temp.path().string()));
    // A store that does not exist yet is empty and made by the first write.
    const auto fresh = OptionStore::open("file://" + (temp / "sub" / "update.cfg").string());
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->readNumber("LastUpdate"));
    EXPECT_TRUE(fresh->writeNumber("LastUpdate", 3));
    EXPECT_EQ(readText(temp / "sub" / "update.cfg"), "[Settings]\r\nLastUpdate=3\r\n");
}

}  // namespace
