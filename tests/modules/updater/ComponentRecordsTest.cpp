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

TEST(ComponentRecordsTest, ListSearchesMatchTheirKeysAndSkipRemovedRecordsUnlessTheySayOtherwise)
{
    const auto record = [](std::int32_t category, std::string type, std::int32_t platform, std::int32_t level,
                           std::uint64_t build, std::int64_t base, std::int32_t channel, std::uint32_t flags,
                           std::string name) {
        ComponentInfo info;
        info.category = category;
        info.type = std::move(type);
        info.platform = platform;
        info.level = level;
        info.build = build;
        info.base = base;
        info.channel = channel;
        info.flags = flags;
        info.name = std::move(name);
        return info;
    };
    constexpr std::int32_t kModule = component_category::kModule;
    constexpr std::uint32_t kRemoved = component_flag::kRemoved;
    ComponentList list;
    // 0: removed, otherwise the first match of almost every search.
    list.append(record(kModule, "modtest", 1, 0, 7, -1, 0, kRemoved | component_flag::kLocal, "modtest"));
    // 1: an engine of the same type.
    list.append(record(component_category::kEngine, "modtest", 1, 0, 7, -1, 0, 0, "engine"));
    // 2: the module package.
    list.append(record(kModule, "MODTEST", 1, 0, 7, -1, 0, component_flag::kFromHeader, "ModTest"));
    // 3: its difference package on the continuous channel.
    list.append(record(kModule, "modtest", 1, 1, 8, 7, 1, component_flag::kLocal, "modtest"));
    // 4: another platform.
    list.append(record(kModule, "modtest", 3, 0, 7, -1, 0, component_flag::kLocal, "modtest"));

    struct Case
    {
        const char* search;
        std::ptrdiff_t found;
        std::ptrdiff_t expected;
    };
    const std::vector<Case> cases = {
        {"type, platform, level, channel", list.findByTypePlatformLevelChannel("modTEST", 1, 1, 1), 3},
        {"... on another channel", list.findByTypePlatformLevelChannel("modtest", 1, 1, 0), -1},
        {"category, name, build, base", list.findByCategoryNameBuildBase(kModule, "MODTEST", 7, -1), 2},
        {"... another base", list.findByCategoryNameBuildBase(kModule, "modtest", 8, 6), -1},
        {"... the difference", list.findByCategoryNameBuildBase(kModule, "modtest", 8, 7), 3},
        {"with flag", list.findWithFlag(kModule, "modtest", 1, component_flag::kLocal), 3},
        {"with one of the flags", list.findWithFlag(kModule, "modtest", 1, 0x4000 | 0x2000), 2},
        {"with a flag none has", list.findWithFlag(kModule, "modtest", 1, component_flag::kDownload), -1},
        {"type, platform, build", list.findByTypePlatformBuild("modtest", 1, 7), 1},
        {"... another platform", list.findByTypePlatformBuild("modtest", 3, 7), 4},
        {"type, platform, build, base", list.findByTypePlatformBuildBase("modtest", 1, 8, 7), 3},
        {"... a full package has no base", list.findByTypePlatformBuildBase("modtest", 1, 7, 7), -1},
        {"module", list.findModule("modtest", 1, 0), 2},
        {"module, removed ones too", list.findModule("modtest", 1, 0, true), 0},
        {"module of no such level", list.findModule("modtest", 1, 2, true), -1},
        {"category, type, platform (removed count)", list.findByCategoryTypePlatform(kModule, "modtest", 1), 0},
        {"... from index 1", list.findByCategoryTypePlatform(kModule, "modtest", 1, 1), 2},
        {"... from index 4", list.findByCategoryTypePlatform(kModule, "modtest", 1, 4), -1},
        {"... from past the end", list.findByCategoryTypePlatform(kModule, "modtest", 1, 9), -1},
        {"type, platform, level", list.findByTypePlatformLevel("modtest", 1, 0), 1},
        {"name from 0", list.findByName("modtest", kModule), 2},
        {"name from 3", list.findByName("modtest", kModule, 3), 3},
        {"exact", list.findExact(list[3]), 3},
    };
    for (const Case& check : cases)
        EXPECT_EQ(check.found, check.expected) << check.search;

    // Clearing reaches removed records too and counts every record of the type and platform.
    EXPECT_EQ(list.clearFlags("ModTest", 1, component_flag::kLocal | component_flag::kRemoved), 4u);
    EXPECT_EQ(list[0].flags, 0u);
    EXPECT_EQ(list[2].flags, component_flag::kFromHeader);
    EXPECT_EQ(list[3].flags, 0u);
    EXPECT_EQ(list[4].flags, component_flag::kLocal);
    EXPECT_EQ(list.findModule("modtest", 1, 0), 0);
    EXPECT_EQ(list.clearFlags("other", 1, ~0u), 0u);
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
