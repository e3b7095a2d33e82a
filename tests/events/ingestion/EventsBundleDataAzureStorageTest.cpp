#include "events/ingestion/EventsBundleDataAzureStorage.h"

#include <algorithm>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AzuriteTestSupport.h"
#include "IngestionTestSupport.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/Ticks.h"
#include "events/ingestion/AzureBlobClient.h"
#include "events/ingestion/AzureBlobStorageException.h"
#include "events/ingestion/AzureContainerWrapper.h"
#include "events/ingestion/EventsArchivePaths.h"
#include "events/ingestion/EventsUploadBundle.h"
#include "events/ingestion/IAzureBlobClient.h"
#include "events/ingestion/IBundleStorageManager.h"
#include "support/FakePeriodicScheduler.h"
#include "support/FakeTimeSource.h"
#include "support/FreePort.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"

using events::AzureBlobPage;
using events::AzureListedBlob;
using events::AzureMetadata;
using events::AzureOutcome;
using events::EventsBundleDataAzureStorage;

namespace azure_storage_test
{

template <typename T = std::monostate>
AzureOutcome<T> succeeded()
{
    AzureOutcome<T> outcome;
    outcome.success = true;
    return outcome;
}

template <typename T>
std::future<AzureOutcome<T>> ready(AzureOutcome<T> outcome)
{
    std::promise<AzureOutcome<T>> promise;
    promise.set_value(std::move(outcome));
    return promise.get_future();
}

// Listing pages and deletions as a test lays them out, to show what the service cannot be made to do on
// demand: a page that fails, dates it cannot parse, deletions still outstanding.
class ScriptedClient : public events::IAzureBlobClient
{
public:
    std::vector<AzureOutcome<AzureBlobPage>> pages;  // the marker of page i+1 is "m<i+1>"
    std::vector<std::string> deleted;
    std::size_t outstanding = 0;
    std::size_t mostOutstanding = 0;
    std::set<std::string> failingDeletions;

    std::future<AzureOutcome<>> createContainer(const std::string&) override { return ready(succeeded()); }
    std::future<AzureOutcome<>> uploadBlockBlob(const std::string&, const std::string&, std::string,
                                                const AzureMetadata&) override
    {
        return ready(succeeded());
    }
    std::future<AzureOutcome<>> deleteBlob(const std::string&, const std::string& blob, bool snapshots) override
    {
        EXPECT_FALSE(snapshots);
        mostOutstanding = std::max(mostOutstanding, ++outstanding);
        // Settled only when the storage waits for it.
        return std::async(std::launch::deferred, [this, blob] {
            --outstanding;
            deleted.push_back(blob);
            AzureOutcome<> outcome;
            outcome.success = failingDeletions.count(blob) == 0;
            if (!outcome.success)
                outcome.error = {"500", "InternalError", "scripted"};
            return outcome;
        });
    }
    std::future<AzureOutcome<>> setBlobMetadata(const std::string&, const std::string&, const AzureMetadata&) override
    {
        return ready(succeeded());
    }
    std::future<AzureOutcome<std::string>> downloadBlob(const std::string&, const std::string&) override
    {
        return ready(succeeded<std::string>());
    }
    std::future<AzureOutcome<AzureBlobPage>> listBlobsSegmented(const std::string&, const std::string& delimiter,
                                                                const std::string& marker, const std::string& prefix,
                                                                int maxResults) override
    {
        EXPECT_EQ(delimiter, ":");
        EXPECT_EQ(prefix, "");
        EXPECT_EQ(maxResults, 10000);
        const std::size_t index = marker.empty() ? 0 : std::stoul(marker.substr(1));
        return ready(pages.at(index));
    }

    static AzureListedBlob blob(const std::string& name, std::uint64_t size, const std::string& modified,
                                AzureMetadata metadata = {{"status", "EventsBackup"}})
    {
        return AzureListedBlob{name, size, modified, std::move(metadata)};
    }
    static AzureOutcome<AzureBlobPage> page(std::vector<AzureListedBlob> blobs, std::string next = {})
    {
        AzureOutcome<AzureBlobPage> outcome;
        outcome.success = true;
        outcome.response = {std::move(blobs), std::move(next)};
        return outcome;
    }
};

class ScriptedStorageTest : public ::testing::Test
{
protected:
    EventsBundleDataAzureStorage& storage()
    {
        if (!m_storage)
        {
            events::AzureBlobStorageConfig settings;
            settings.containerName = "bundles";
            m_storage = std::make_unique<EventsBundleDataAzureStorage>(
                reporter, std::make_unique<events::AzureContainerWrapper>(settings, reporter, client), time);
        }
        return *m_storage;
    }

    vqtest::RecordingReporter reporter;
    // 2024-03-05 14:00:00 UTC
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks(1'709'647'200LL * 10'000'000))};
    std::shared_ptr<ScriptedClient> client = std::make_shared<ScriptedClient>();

private:
    std::unique_ptr<EventsBundleDataAzureStorage> m_storage;
};

TEST_F(ScriptedStorageTest, TheTagIsTheFirstStatusPairAndBlobsWithoutOneAreInvisible)
{
    client->pages = {ScriptedClient::page({
        ScriptedClient::blob("a", 10, "Tue, 05 Mar 2024 13:00:00 GMT"),
        ScriptedClient::blob("foreign", 1000, "Tue, 05 Mar 2024 13:00:00 GMT", {}),
        ScriptedClient::blob("cased", 1000, "Tue, 05 Mar 2024 13:00:00 GMT", {{"Status", "EventsBackup"}}),
        ScriptedClient::blob("first-wins", 1000, "Tue, 05 Mar 2024 13:00:00 GMT",
                             {{"status", "UnprocessedEvents"}, {"status", "EventsBackup"}}),
        ScriptedClient::blob("bad-date", 7, "yesterday-ish"),
    })};
    EXPECT_EQ(storage().usedSpace("EventsBackup"), 17u);
    EXPECT_TRUE(reporter.contains("EventsBundleDataAzureStorage::usedSpace 17 in 2 blobs"));
    const auto entries = storage().list("EventsBackup");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, u"a");
    EXPECT_EQ(entries[0].lastModified, 1'709'643'600LL * 10'000'000);
    EXPECT_EQ(entries[1].name, u"bad-date");
    EXPECT_EQ(entries[1].lastModified, 0) << "an unreadable date lists as the zero time";

    EXPECT_EQ(storage().removeOlderThan(0, "EventsBackup"), 1u);
    EXPECT_EQ(client->deleted, std::vector<std::string>{"a"}) << "nothing without a readable date or the tag";
}

TEST_F(ScriptedStorageTest, AFailedPageEndsTheWalkWithWhatWasFound)
{
    client->pages = {ScriptedClient::page({ScriptedClient::blob("p1", 1, "Tue, 05 Mar 2024 13:00:00 GMT")}, "m1"),
                     AzureOutcome<AzureBlobPage>{false, {"500", "InternalError", "down"}, {}},
                     ScriptedClient::page({ScriptedClient::blob("p3", 1, "Tue, 05 Mar 2024 13:00:00 GMT")})};
    const auto entries = storage().list("EventsBackup");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, u"p1");

    client->pages[1] = ScriptedClient::page({ScriptedClient::blob("p2", 1, "Tue, 05 Mar 2024 13:00:00 GMT")}, "m2");
    EXPECT_EQ(storage().list("EventsBackup").size(), 3u) << "pages follow their markers";
}

TEST_F(ScriptedStorageTest, RemoveOlderThanKeepsEightDeletionsInFlightAndCountsOnlySuccesses)
{
    const std::int64_t maxAge = 36'000'000'000LL;  // one hour: the threshold is 13:00:00
    std::vector<AzureListedBlob> blobs;
    for (int i = 0; i < 20; ++i)
        blobs.push_back(ScriptedClient::blob("old" + std::to_string(i), 1, "Tue, 05 Mar 2024 12:59:59 GMT"));
    blobs.push_back(ScriptedClient::blob("at-threshold", 1, "Tue, 05 Mar 2024 13:00:00 GMT"));
    blobs.push_back(ScriptedClient::blob("a-second-younger", 1, "Tue, 05 Mar 2024 13:00:01 GMT"));
    client->pages = {ScriptedClient::page(std::move(blobs))};
    client->failingDeletions = {"old3", "old17"};

    EXPECT_EQ(storage().removeOlderThan(maxAge, "EventsBackup"), 19u);
    EXPECT_EQ(client->deleted.size(), 21u);
    EXPECT_LE(client->mostOutstanding, 8u);
    EXPECT_EQ(client->mostOutstanding, 8u);
    EXPECT_EQ(client->outstanding, 0u);
    EXPECT_NE(std::find(client->deleted.begin(), client->deleted.end(), "at-threshold"), client->deleted.end());
    EXPECT_EQ(std::find(client->deleted.begin(), client->deleted.end(), "a-second-younger"), client->deleted.end());
}

// The emulator stops while bundles are stored: what it had accepted is there when it is back, the save
// that failed raised an error its caller can answer with "busy, come back", and the same storage object
// serves again once the service is back.
TEST(AzureStorageLostConnectionTest, NothingAdmittedIsLostAndTheFailedBundleIsStoredOnRetry)
{
    const auto shared = ingestiontest::emulatorSettings();
    if (!shared || !ingestiontest::AzuriteProcess::program())
        GTEST_SKIP() << ingestiontest::kNoEmulator << " (or VQ_TEST_AZURITE_BIN)";
    vqtest::TempDir dir{"vq-azure-lost"};
    ingestiontest::AzuriteProcess emulator(dir.path() / "azurite", vqtest::freeLocalPort(), shared->accountName,
                                           shared->accountKey);
    emulator.start();

    const std::string appData = (dir.path() / "appdata").string();
    vqtest::RecordingReporter reporter;
    ingestiontest::TestConfiguration configuration(
        dir.path() / "config",
        "[Server]\nAppDataDir=" + appData + "\n[AzureBlobCloud]\naccountName=" + shared->accountName +
            "\naccountKey=" + shared->accountKey + "\ncontainerName=bundles\nblobEndpoint=" + emulator.endpoint() +
            "\nuseHttps=0\nmaxConcurrency=2\n",
        reporter);
    vqtest::FakePeriodicScheduler scheduler;
    utils::SystemTimeSource systemTime;
    events::EventsArchivePaths::Options options;
    options.physicalMemoryMb = [] { return std::uint64_t{4096}; };
    auto paths = std::make_unique<events::EventsArchivePaths>(reporter, *configuration.manager, scheduler, systemTime,
                                                              std::nullopt, options);
    EXPECT_EQ(scheduler.count(events::EventsArchivePaths::kEmptyDirectoryCleaningTask), 0u) << "blob storage chosen";

    const utils::MachineKey pc17{u"pc17", {}};
    std::vector<std::unique_ptr<events::EventsUploadBundle>> bundles;
    const auto admit = [&](const std::string& body) {
        auto bundle = std::make_unique<events::EventsUploadBundle>(pc17, &paths->storage(), body.data(), body.size(),
                                                                   systemTime.now());
        paths->storeBundle(*bundle, events::EventsArchivePaths::kUnprocessedTag);
        bundles.push_back(std::move(bundle));
    };
    admit("first");
    admit("second");

    emulator.stop();
    const std::string third = "third";
    events::EventsUploadBundle failed(pc17, &paths->storage(), third.data(), third.size(), systemTime.now());
    EXPECT_THROW(paths->storeBundle(failed, events::EventsArchivePaths::kUnprocessedTag),
                 events::AzureBlobStorageException);
    EXPECT_TRUE(failed.name().empty()) << "a bundle whose save failed is not taken for stored";
    EXPECT_THROW(paths->storage().load(events::EventsArchivePaths::kUnprocessedTag, bundles[0]->name()),
                 events::AzureBlobStorageException);
    EXPECT_TRUE(paths->storage().list(events::EventsArchivePaths::kUnprocessedTag).empty())
        << "a failed listing yields nothing and raises nothing";

    emulator.start();
    paths->storeBundle(failed, events::EventsArchivePaths::kUnprocessedTag);
    EXPECT_FALSE(failed.name().empty());

    // A restart finds all three.
    paths.reset();
    paths = std::make_unique<events::EventsArchivePaths>(reporter, *configuration.manager, scheduler, systemTime,
                                                         std::nullopt, options);
    auto restored = paths->readUnprocessedBundles();
    ASSERT_EQ(restored.size(), 1u);
    std::vector<std::string> bodies;
    for (const auto& bundle : restored.begin()->second)
        bodies.push_back(paths->storage().load(events::EventsArchivePaths::kUnprocessedTag, bundle->name()));
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(restored.begin()->first.name, u"pc17");
}

}  // namespace azure_storage_test
