#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "events/ingestion/AzureBlobListing.h"
#include "events/ingestion/AzureBlobStorageConfig.h"
#include "events/ingestion/IEventsBundleDataStorage.h"

class IReporting;

namespace events
{

class AzureContainerWrapper;

// Keeps every entry as a blob of one container. A blob's name comes from the entry's name alone (see
// AzureBlobName.h) and its tag is the metadata value "status", so moving an entry to another tag rewrites
// its metadata and never its content. Blobs without that value belong to no tag and are never counted,
// listed or removed. Failures of save, remove, rename and load throw the Azure exceptions; listing
// failures end the listing quietly with what was found.
class EventsBundleDataAzureStorage : public IEventsBundleDataStorage
{
public:
    // removeOlderThan measures the blobs' ages from time's wall clock.
    EventsBundleDataAzureStorage(IReporting& reporting, std::unique_ptr<AzureContainerWrapper> container,
                                 utils::ITimeSource& time);
    ~EventsBundleDataAzureStorage() override;

    std::uint64_t usedSpace(std::string_view tag) override;
    void save(const std::string& data, std::string_view tag, const std::u16string& name) override;
    // The tag is not needed: a name has one blob whatever its tag.
    void remove(std::string_view tag, const std::u16string& name) override;
    void rename(const std::u16string& name, std::string_view fromTag, std::string_view toTag) override;
    std::string load(std::string_view tag, const std::u16string& name) override;
    // In listing order, names as they were saved.
    std::vector<BundleListEntry> list(std::string_view tag) override;
    // Counts each blob deleted.
    std::uint32_t removeOlderThan(std::int64_t maxAge, std::string_view tag) override;

    // Hands every blob of the container to the visitor, page by page; a page that fails ends the walk.
    void forEachListedBlob(const std::function<void(const AzureListedBlob&)>& visitor);

    static constexpr int kPageSize = 10000;
    static constexpr std::size_t kDeletionsInFlight = 8;

private:
    IReporting& m_reporting;
    std::unique_ptr<AzureContainerWrapper> m_container;
    std::string m_containerName;
    utils::ITimeSource& m_time;
};

// The storage over the settings' container; throws as the container wrapper does when it cannot connect.
std::unique_ptr<IEventsBundleDataStorage> createEventsBundleDataAzureStorage(const AzureBlobStorageConfig& settings,
                                                                             IReporting& reporting,
                                                                             utils::ITimeSource& time);

}  // namespace events
