#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "events/ingestion/IEventsBundleDataDiscStorage.h"

class IReporting;

namespace events
{

// Keeps each entry as a file below one directory per tag. A saved entry is written under a temporary
// name, flushed to disk and then renamed into place, so an entry that save() reported is complete after a
// crash, and a half-written one never shows under its real name.
class EventsBundleDataDiskStorage : public IEventsBundleDataDiscStorage
{
public:
    // {tag, trackVacatedDirectories}
    using TagDeclarations = std::vector<std::pair<std::string, bool>>;

    // removeWholeDirectories: removeOlderThan deletes the parent directories of old files (one item each)
    // instead of the files one by one. removeOlderThan measures the files' ages from time's wall clock.
    EventsBundleDataDiskStorage(const std::filesystem::path& baseDirectory, const TagDeclarations& tags,
                                IReporting& reporting, bool removeWholeDirectories, utils::ITimeSource& time);
    ~EventsBundleDataDiskStorage() override;

    std::uint64_t usedSpace(std::string_view tag) override;
    void save(const std::string& data, std::string_view tag, const std::u16string& name) override;
    void remove(std::string_view tag, const std::u16string& name) override;
    void rename(const std::u16string& name, std::string_view fromTag, std::string_view toTag) override;
    std::string load(std::string_view tag, const std::u16string& name) override;
    // Also removes the empty directories of the tag and the temporary files a crash left behind.
    std::vector<BundleListEntry> list(std::string_view tag) override;
    std::uint32_t removeOlderThan(std::int64_t maxAge, std::string_view tag) override;
    void removeEmptyDirectories(std::string_view tag) override;

    const std::filesystem::path& baseDirectory() const noexcept { return m_baseDirectory; }
    // The directory of a tag; std::invalid_argument for an unknown tag.
    std::filesystem::path tagDirectory(std::string_view tag) const;
    // The directories recorded for the next empty-directory clean-up of a tracking tag.
    std::vector<std::u16string> vacatedDirectories(std::string_view tag) const;

    // Temporary files end with this; list() removes the ones a crash left behind.
    static constexpr std::string_view kTemporarySuffix = ".partial";

private:
    struct VacatedDirectories
    {
        mutable std::mutex mutex;
        std::unordered_set<std::string> paths;  // relative, generic form
    };

    struct TagDirectory
    {
        std::shared_mutex lock;
        std::filesystem::path directory;
        std::string tag;
        std::unique_ptr<VacatedDirectories> vacated;
    };

    TagDirectory& find(std::string_view tag) const;
    void recordVacated(TagDirectory& tag, const std::filesystem::path& relativeName);
    // Creates the parent directories of `path` below `top`, making each new directory durable.
    void createParents(const std::filesystem::path& top, const std::filesystem::path& path);

    std::filesystem::path m_baseDirectory;
    IReporting& m_reporting;
    bool m_removeWholeDirectories;
    utils::ITimeSource& m_time;
    std::unordered_map<std::string, std::unique_ptr<TagDirectory>> m_tags;
};

}  // namespace events
