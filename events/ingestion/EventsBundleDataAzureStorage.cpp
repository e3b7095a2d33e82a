#include "events/ingestion/EventsBundleDataAzureStorage.h"

#include <ctime>
#include <deque>
#include <future>
#include <optional>
#include <utility>

#include "common/reporting/IReporting.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "events/ingestion/AzureBlobName.h"
#include "events/ingestion/AzureContainerWrapper.h"
#include "events/ingestion/IAzureBlobClient.h"

namespace events
{

namespace
{

constexpr const char* kStatusKey = "status";

bool hasTag(const AzureListedBlob& blob, std::string_view tag)
{
    for (const auto& [key, value] : blob.metadata)
        if (key == kStatusKey)
            return value == tag;
    return false;
}

std::optional<std::int64_t> lastModifiedTicks(const std::string& text)
{
    std::tm fields{};
    if (!utils::parseRfc2822Date(text, fields))
        return std::nullopt;
    return utils::utcSecondsFromTm(fields) * utils::kTicksPerSecond;
}

std::string blobNameOf(const std::u16string& name)
{
    return entryNameToBlobName(utils::toUtf8(name));
}

}  // namespace

EventsBundleDataAzureStorage::EventsBundleDataAzureStorage(IReporting& reporting,
                                                           std::unique_ptr<AzureContainerWrapper> container,
                                                           utils::ITimeSource& time)
    : m_reporting(reporting),
      m_container(std::move(container)),
      m_containerName(m_container->containerName()),
      m_time(time)
{
}

EventsBundleDataAzureStorage::~EventsBundleDataAzureStorage() = default;

void EventsBundleDataAzureStorage::save(const std::string& data, std::string_view tag, const std::u16string& name)
{
    const AzureMetadata metadata{{kStatusKey, std::string(tag)}};
    AzureContainerWrapper::check(
        m_container->client().uploadBlockBlob(m_containerName, blobNameOf(name), data, metadata).get(), "save");
}

void EventsBundleDataAzureStorage::remove(std::string_view /*tag*/, const std::u16string& name)
{
    AzureContainerWrapper::check(m_container->client().deleteBlob(m_containerName, blobNameOf(name), false).get(),
                                 "remove");
}

void EventsBundleDataAzureStorage::rename(const std::u16string& name, std::string_view /*fromTag*/,
                                          std::string_view toTag)
{
    const AzureMetadata metadata{{kStatusKey, std::string(toTag)}};
    AzureContainerWrapper::check(
        m_container->client().setBlobMetadata(m_containerName, blobNameOf(name), metadata).get(), "rename");
}

std::string EventsBundleDataAzureStorage::load(std::string_view /*tag*/, const std::u16string& name)
{
    auto outcome = m_container->client().downloadBlob(m_containerName, blobNameOf(name)).get();
    AzureContainerWrapper::check(outcome, "load");
    return std::move(outcome.response);
}

void EventsBundleDataAzureStorage::forEachListedBlob(const std::function<void(const AzureListedBlob&)>& visitor)
{
    m_reporting.debug("EventsBundleDataAzureStorage::forEachListedBlob enter");
    IAzureBlobClient& client = m_container->client();
    auto current = client.listBlobsSegmented(m_containerName, ":", "", "", kPageSize).get();
    while (current.success)
    {
        if (current.response.nextMarker.empty())
        {
            for (const auto& blob : current.response.blobs)
                visitor(blob);
            break;
        }
        // The next page is on its way while this one is visited.
        auto next = client.listBlobsSegmented(m_containerName, ":", current.response.nextMarker, "", kPageSize);
        for (const auto& blob : current.response.blobs)
            visitor(blob);
        current = next.get();
    }
    m_reporting.debug("EventsBundleDataAzureStorage::forEachListedBlob leave");
}

std::uint64_t EventsBundleDataAzureStorage::usedSpace(std::string_view tag)
{
    std::uint64_t total = 0;
    std::uint64_t count = 0;
    forEachListedBlob([&](const AzureListedBlob& blob) {
        if (!hasTag(blob, tag))
            return;
        total += blob.contentLength;
        ++count;
    });
    m_reporting.info("EventsBundleDataAzureStorage::usedSpace {} in {} blobs", total, count);
    return total;
}

std::vector<BundleListEntry> EventsBundleDataAzureStorage::list(std::string_view tag)
{
    std::vector<BundleListEntry> entries;
    forEachListedBlob([&](const AzureListedBlob& blob) {
        if (!hasTag(blob, tag))
            return;
        BundleListEntry entry;
        entry.name = utils::toWideReplacing(blobNameToEntryName(blob.name));
        entry.size = blob.contentLength;
        entry.lastModified = lastModifiedTicks(blob.lastModified).value_or(0);
        entries.push_back(std::move(entry));
    });
    return entries;
}

std::uint32_t EventsBundleDataAzureStorage::removeOlderThan(std::int64_t maxAge, std::string_view tag)
{
    const std::int64_t threshold = m_time.now().time_since_epoch().count() - maxAge;
    IAzureBlobClient& client = m_container->client();
    std::deque<std::future<AzureOutcome<>>> pending;
    std::uint32_t removed = 0;
    [[maybe_unused]] std::uint32_t failed = 0;  // counted, not reported: the next run tries again
    const auto settleOldest = [&] {
        if (pending.front().get().success)
            ++removed;
        else
            ++failed;
        pending.pop_front();
    };
    forEachListedBlob([&](const AzureListedBlob& blob) {
        if (!hasTag(blob, tag))
            return;
        const auto modified = lastModifiedTicks(blob.lastModified);
        if (!modified || *modified > threshold)
            return;
        if (pending.size() >= kDeletionsInFlight)
            settleOldest();
        // The listed name is the service's own: it is deleted as it is, not mapped again.
        pending.push_back(client.deleteBlob(m_containerName, blob.name, false));
    });
    while (!pending.empty())
        settleOldest();
    return removed;
}

std::unique_ptr<IEventsBundleDataStorage> createEventsBundleDataAzureStorage(const AzureBlobStorageConfig& settings,
                                                                             IReporting& reporting,
                                                                             utils::ITimeSource& time)
{
    return std::make_unique<EventsBundleDataAzureStorage>(
        reporting, std::make_unique<AzureContainerWrapper>(settings, reporting, time), time);
}

}  // namespace events
