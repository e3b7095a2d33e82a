// The behaviour every bundle storage owes its callers, run against the disk storage and the blob
// storage (the latter on the blob emulator that scripts/test starts).
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AzuriteTestSupport.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "events/ingestion/AzureContainerWrapper.h"
#include "events/ingestion/BundleName.h"
#include "events/ingestion/EventsBundleDataAzureStorage.h"
#include "events/ingestion/EventsBundleDataDiskStorage.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::BundleListEntry;
using events::IEventsBundleDataStorage;

namespace bundle_storage_contract_test
{

enum class Kind
{
    Disk,
    Blob,
};

constexpr const char* kUnprocessed = "UnprocessedEvents";
constexpr const char* kBackup = "EventsBackup";
constexpr const char* kCorrupted = "CorruptedPackages";
constexpr std::int64_t kHour = 36'000'000'000LL;

std::vector<std::u16string> namesOf(const std::vector<BundleListEntry>& entries)
{
    std::vector<std::u16string> names;
    for (const auto& entry : entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    return names;
}

class BundleStorageContractTest : public ::testing::TestWithParam<Kind>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Kind::Disk)
        {
            storage = std::make_unique<events::EventsBundleDataDiskStorage>(
                dir.path() / "data",
                events::EventsBundleDataDiskStorage::TagDeclarations{
                    {kBackup, false}, {kCorrupted, false}, {kUnprocessed, true}},
                reporter, false, time);
            return;
        }
        auto settings = ingestiontest::emulatorSettings();
        if (!settings)
            GTEST_SKIP() << ingestiontest::kNoEmulator;
        settings->containerName = ingestiontest::uniqueContainerName("contract");
        storage = std::make_unique<events::EventsBundleDataAzureStorage>(
            reporter, std::make_unique<events::AzureContainerWrapper>(*settings, reporter, requestDates), time);
    }

    vqtest::TempDir dir{"vq-storage-contract"};
    vqtest::RecordingReporter reporter;
    vqtest::FakeTimeSource time{utils::nowTicks()};
    // The emulator refuses requests dated far from its own clock, which the ages here move away from.
    utils::SystemTimeSource requestDates;
    std::unique_ptr<IEventsBundleDataStorage> storage;
};

TEST_P(BundleStorageContractTest, SavedEntriesLoadAndListAndTheLastSaveWins)
{
    storage->save("first", kUnprocessed, u"pc17/2024-03-05_14/a.pbd");
    storage->save("second, longer", kUnprocessed, u"pc17/2024-03-05_14/a.pbd");
    storage->save("", kUnprocessed, u"pc17/2024-03-05_14/empty.pbd");
    storage->save("other", kBackup, u"pc18/b.pbd");

    EXPECT_EQ(storage->load(kUnprocessed, u"pc17/2024-03-05_14/a.pbd"), "second, longer");
    EXPECT_EQ(storage->load(kUnprocessed, u"pc17/2024-03-05_14/empty.pbd"), "");
    const auto entries = storage->list(kUnprocessed);
    EXPECT_EQ(namesOf(entries),
              (std::vector<std::u16string>{u"pc17/2024-03-05_14/a.pbd", u"pc17/2024-03-05_14/empty.pbd"}));
    for (const auto& entry : entries)
    {
        EXPECT_EQ(entry.size, entry.name.ends_with(u"a.pbd") ? 14u : 0u);
        EXPECT_GT(entry.lastModified, 0);
        EXPECT_EQ(entry.lastModified % 10'000'000, 0) << "whole seconds";
    }
    EXPECT_EQ(storage->usedSpace(kUnprocessed), 14u);
    EXPECT_EQ(storage->usedSpace(kBackup), 5u);
    EXPECT_EQ(storage->usedSpace(kCorrupted), 0u);
    EXPECT_TRUE(storage->list(kCorrupted).empty());
}

TEST_P(BundleStorageContractTest, RenameMovesTheEntryToTheOtherTagWithItsNameAndContent)
{
    const std::u16string name = u"pc17/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/2024-03-05_14/pc17_x.pbd";
    storage->save("bundle bytes", kUnprocessed, name);
    storage->rename(name, kUnprocessed, kBackup);

    EXPECT_TRUE(storage->list(kUnprocessed).empty());
    EXPECT_EQ(namesOf(storage->list(kBackup)), std::vector<std::u16string>{name});
    EXPECT_EQ(storage->usedSpace(kUnprocessed), 0u);
    EXPECT_EQ(storage->usedSpace(kBackup), 12u);
    EXPECT_EQ(storage->load(kBackup, name), "bundle bytes");

    storage->remove(kBackup, name);
    EXPECT_TRUE(storage->list(kBackup).empty());
    EXPECT_ANY_THROW(storage->load(kBackup, name));
}

// Names hold what agents choose: every one of these is its own entry, comes back from the listing as it
// was saved, and can be given back to load, rename and remove.
TEST_P(BundleStorageContractTest, AwkwardNamesAreEntriesOfTheirOwn)
{
    const std::vector<std::u16string> names{
        u"plain/a.pbd",
        u"with space/a b.pbd",
        u"query?x=1/a.pbd",
        u"fragment#top/a#b.pbd",
        u"percent%41/a%2Fb.pbd",
        u"back\\slash/a\\b.pbd",
        u"colon:1/a:b.pbd",
        u"trailing./a.",
        u"\u017c\u00f3\u0142w/\u65e5\u672c.pbd",
        u"ctl\u0001\u001f\u007f/a\tb.pbd",
        u"plus+&=;,'!*()/$@[].pbd",
    };
    for (std::size_t i = 0; i < names.size(); ++i)
        storage->save("content " + std::to_string(i), kUnprocessed, names[i]);

    auto expected = names;
    std::sort(expected.begin(), expected.end());
    ASSERT_EQ(namesOf(storage->list(kUnprocessed)), expected);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(storage->load(kUnprocessed, names[i]), "content " + std::to_string(i)) << utils::toUtf8(names[i]);

    for (const auto& entry : storage->list(kUnprocessed))
        storage->rename(entry.name, kUnprocessed, kCorrupted);
    EXPECT_EQ(namesOf(storage->list(kCorrupted)), expected);
    for (const auto& entry : storage->list(kCorrupted))
        storage->remove(kCorrupted, entry.name);
    EXPECT_TRUE(storage->list(kCorrupted).empty());
}

TEST_P(BundleStorageContractTest, NamesThatLeaveTheirPlaceAreRefused)
{
    for (const std::u16string& name : std::initializer_list<std::u16string>{
             u"", u"/abs/a.pbd", u"../a.pbd", u"a/../../b.pbd", u"a/./b.pbd", u"a/", std::u16string(u"a\0b", 3)})
    {
        EXPECT_THROW(storage->save("x", kUnprocessed, name), std::invalid_argument) << utils::toUtf8(name);
        EXPECT_THROW(storage->load(kUnprocessed, name), std::invalid_argument) << utils::toUtf8(name);
    }
    EXPECT_TRUE(storage->list(kUnprocessed).empty());
}

// Computer names reach the storage through the bundle name: whatever an agent calls itself, its bundles
// stay below its own level and come back to it at start-up.
TEST_P(BundleStorageContractTest, BundlesOfAnyComputerNameComeBackToThatComputer)
{
    const auto uuid = boost::uuids::uuid{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
    const std::vector<std::u16string> computers{u"pc17", u"..",   u".",        u"../up", u"a/b",
                                                u"a\\b", u"pc:1", u"pc\u0001", u"pc.",   u"?#%"};
    for (const auto& computer : computers)
    {
        const auto name = events::makeBundleName(utils::MachineKey{computer, uuid}, time.now());
        storage->save(utils::toUtf8(computer), kUnprocessed, name);
    }
    const auto entries = storage->list(kUnprocessed);
    ASSERT_EQ(entries.size(), computers.size());
    for (const auto& entry : entries)
    {
        const auto machine = events::machineFromBundleName(entry.name);
        ASSERT_TRUE(machine.has_value()) << utils::toUtf8(entry.name);
        EXPECT_EQ(machine->uuid, uuid);
        const std::string body = storage->load(kUnprocessed, entry.name);
        EXPECT_EQ(machine->name, events::bundlePathLevel(utils::toWide(body))) << body;
    }
}

TEST_P(BundleStorageContractTest, RemoveOlderThanTakesOnlyWhatIsOldEnough)
{
    storage->save("a", kBackup, u"pc17/2024-03-05_14/a.pbd");
    storage->save("b", kBackup, u"pc18/2024-03-05_15/b.pbd");
    storage->save("c", kUnprocessed, u"pc17/2024-03-05_14/c.pbd");

    // The entries were written just now by the real clock; the fake one started a moment before.
    EXPECT_EQ(storage->removeOlderThan(kHour, kBackup), 0u);
    EXPECT_EQ(storage->list(kBackup).size(), 2u);

    time.advance(utils::Ticks(2 * kHour));
    EXPECT_EQ(storage->removeOlderThan(kHour, kBackup), 2u);
    EXPECT_TRUE(storage->list(kBackup).empty());
    EXPECT_EQ(storage->list(kUnprocessed).size(), 1u) << "other tags keep their entries";
}

INSTANTIATE_TEST_SUITE_P(Storages, BundleStorageContractTest, ::testing::Values(Kind::Disk, Kind::Blob),
                         [](const auto& info) { return info.param == Kind::Disk ? "Disk" : "Blob"; });

}  // namespace bundle_storage_contract_test
