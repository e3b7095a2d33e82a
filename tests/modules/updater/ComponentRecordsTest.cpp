#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/ComponentInfo.h"
#include "modules/updater/ComponentList.h"
#include "modules/updater/GroupList.h"
#include "modules/updater/ProfileCache.h"
#include "modules/updater/UpdateChannels.h"
#include "modules/updater/UpdaterEngineOptions.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using namespace updater;

TEST(ComponentRecordsTest, SectionsGiveRecordsOfTheirChannel)
{
    vqtest::TempDir temp("vq-upd-records");
    const auto path = temp / "upd.ver";
    updatertest::writeText(
        path, "[CONTINUOUS_abc]\r\ncategory=DLL\r\nplatform=X64\r\ntype=modtest\r\nbuild=12\r\nbase=7\r\n"
              "level=1\r\nsize=300\r\nfile=c.nup\r\n"
              "[component]\r\ncategory=component\r\nplatform=winnt64\r\nversion=2.1.7.3\r\n"
              "display_name=A%20b%u00e9\r\n"
              "[split]\r\ncategory=component\r\nplatform=arm64\r\nbuildMS=5\r\nbuildLS=9\r\n"
              "[ref]\r\nver=other/extra.ver\r\ncategory=nonsense\r\n"
              "[engine]\r\ncategory=engine\r\nplatform=winnt64\r\n"
              "[unknown]\r\ncategory=spreadsheet\r\nplatform=x64\r\n"
              "[tesk]\r\ncategory=tesk\r\nbuild=99\r\n"
              "[Reverse_m]\r\ncategory=dll\r\nplatform=x64\r\nbasepath=r.nup\r\nbaseindex=4\r\n"
              "[PRELIMINARY_m]\r\ncategory=dll\r\nplatform=x64\r\nname=\"modpre\"\r\nbuild=99999999999\r\n");
    ini::releaseAll();
    ComponentInfo record;
    ASSERT_TRUE(readComponent(path, "CONTINUOUS_abc", record));
    EXPECT_EQ(record.channel, record_channel::kContinuous);
    EXPECT_EQ(record.category, component_category::kModule);
    EXPECT_EQ(record.platform, 1);
    EXPECT_EQ(record.name, "CONTINUOUS_abc");
    EXPECT_EQ(record.build, 12u);
    EXPECT_EQ(record.base, 7);
    EXPECT_EQ(record.level, 1);
    EXPECT_EQ(record.size, 300);
    EXPECT_EQ(record.flags, component_flag::kHasBuild);

    ASSERT_TRUE(readComponent(path, "component", record));
    EXPECT_EQ(record.build, ((2ull * 65536 + 1) << 32) + 7 * 65536 + 3);
    EXPECT_EQ(record.type, "module");
    EXPECT_EQ(record.displayName, "A b\xC3\xA9");
    EXPECT_EQ(record.channel, record_channel::kRegular);
    ASSERT_TRUE(readComponent(path, "split", record));
    EXPECT_EQ(record.build, (5ull << 32) + 9);
    EXPECT_EQ(record.platform, 2);

    ASSERT_TRUE(readComponent(path, "ref", record));
    EXPECT_EQ(record.flags, component_flag::kReference);
    EXPECT_EQ(record.file, "other/extra.ver");
    EXPECT_EQ(record.category, component_category::kNone);

    // winnt64 is a platform of program components only.
    EXPECT_FALSE(readComponent(path, "engine", record));
    EXPECT_FALSE(readComponent(path, "unknown", record));
    ASSERT_TRUE(readComponent(path, "tesk", record));
    EXPECT_EQ(record.build, 0u);
    EXPECT_EQ(record.flags, 0u);

    ASSERT_TRUE(readComponent(path, "Reverse_m", record));
    EXPECT_EQ(record.channel, record_channel::kReverse);
    EXPECT_EQ(record.file, "r.nup");
    EXPECT_EQ(record.base, 4);
    ASSERT_TRUE(readComponent(path, "preliminary_m", record));
    EXPECT_EQ(record.channel, record_channel::kPreliminary);
    EXPECT_EQ(record.name, "modpre");
    EXPECT_EQ(record.build, 99999999999ull);
    EXPECT_EQ(withoutChannelPrefix("PRELIMINARY_m"), "m");
    EXPECT_FALSE(readComponent(temp / "missing.ver", "component", record));
    ini::releaseAll();
}

TEST(ComponentRecordsTest, DifferenceChainsLeadToTheirLastBuild)
{
    const auto package = [](std::int32_t level, std::int64_t base, std::uint64_t build) {
        ComponentInfo record;
        record.category = component_category::kModule;
        record.platform = 1;
        record.type = "modtest";
        record.level = level;
        record.base = base;
        record.build = build;
        return record;
    };
    ComponentList list;
    list.append(package(0, -1, 100));
    list.append(package(2, 101, 102));
    list.append(package(1, 100, 101));
    list.append(package(1, 99, 150));
    ComponentInfo otherPlatform = package(3, 102, 103);
    otherPlatform.platform = 0;
    list.append(otherPlatform);
    EXPECT_EQ(list.installedBuild("MODTEST", 1), 102u);
    EXPECT_EQ(list.chainBuild(0), std::make_pair(std::uint64_t{102}, std::ptrdiff_t{1}));
    EXPECT_EQ(list.chainBuild(2), std::make_pair(std::uint64_t{102}, std::ptrdiff_t{1}));
    list[1].flags |= component_flag::kRemoved;
    EXPECT_EQ(list.installedBuild("modtest", 1), 101u);
    EXPECT_EQ(list.installedBuild("modtest", 0), 0u);
    list.removeMatching(component_category::kModule, "modtest", 1, 0, record_channel::kRegular);
    EXPECT_EQ(list.installedBuild("modtest", 1), 0u);

    // A chain never goes past level 9.
    ComponentList deep;
    deep.append(package(0, -1, 1));
    for (std::int32_t level = 1; level <= 10; ++level)
        deep.append(package(level, level, static_cast<std::uint64_t>(level) + 1));
    EXPECT_EQ(deep.installedBuild("modtest", 1), 10u);

    deep[3].flags |= component_flag::kDownload;
    deep[4].flags |= component_flag::kDownload | component_flag::kLocal;
    deep[5].flags |= component_flag::kDownloadSecond;
    deep[3].size = 10;
    deep[5].size = 5;
    EXPECT_EQ(deep.firstToDownload(), 3);
    EXPECT_EQ(deep.firstToDownload(true), 5);
    EXPECT_EQ(deep.downloadSize(1), 16);
}

TEST(ComponentRecordsTest, ChannelsGroupsAndNames)
{
    struct Case
    {
        std::uint32_t channel;
        std::uint32_t devel;
        const char* name;
    };
    for (const Case& c : {Case{0, 0, "production"}, Case{1, 0, "pre-release"}, Case{2, 0, "deferred"},
                          Case{7, 0, "production"}, Case{2, 1, "devel"}})
    {
        UpdaterEngineOptions options;
        options.channel = c.channel;
        options.develChannel = c.devel;
        EXPECT_EQ(channelName(options), c.name);
    }
    UpdaterEngineOptions options;
    EXPECT_TRUE(spreadControlFlag(options, spread_kind::kRegular));
    options.spreadOffKind2 = 1;
    EXPECT_TRUE(spreadControlFlag(options, spread_kind::kRegular));
    EXPECT_FALSE(spreadControlFlag(options, spread_kind::kSecond));
    options.spreadOffRegular = 1;
    EXPECT_EQ(spreadControlHeader(options, spread_kind::kRegular), "no; domain=production; cdn=no");
    options.spreadOffRegular = 0;
    options.spreadOffKind2 = 0;
    options.spreadOffAll = 1;
    EXPECT_FALSE(spreadControlFlag(options, spread_kind::kSecond));

    EXPECT_TRUE(isAutoSelect(""));
    EXPECT_TRUE(isAutoSelect("autoSelect"));
    EXPECT_FALSE(isAutoSelect("http://upd/"));
    EXPECT_TRUE(isCoreComponent("000"));
    EXPECT_TRUE(isCoreComponent("Mobile_000"));
    EXPECT_FALSE(isCoreComponent("mobile_001"));
    EXPECT_FALSE(isCoreComponent("0000"));

    // The host answers a,b,a: two groups.
    options.callback = [](std::uint32_t message, void* argument, void*) -> std::uint32_t {
        if (message == message::kUpdateGroups)
            std::copy_n(u"a,b,a,", 7, static_cast<char16_t*>(argument));
        return 0;
    };
    GroupList groups;
    groups.loadFromHost(options);
    EXPECT_EQ(groups.size(), 2u);
    EXPECT_TRUE(groups.hasGroup("x,b"));
    EXPECT_FALSE(groups.hasGroup("x,A"));
    EXPECT_FALSE(groups.hasGroup(""));
}

}  // namespace
