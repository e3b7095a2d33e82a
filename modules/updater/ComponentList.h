#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "modules/updater/ComponentInfo.h"

namespace updater
{
// A list of package records with the searches the planning needs. Searches skip removed records unless said
// otherwise, compare texts without regard to case, and answer an index or kNone.
class ComponentList
{
public:
    static constexpr std::ptrdiff_t kNone = -1;
    static constexpr std::int32_t kMaxLevel = 9;

    std::vector<ComponentInfo> items;

    std::size_t size() const noexcept { return items.size(); }
    ComponentInfo& operator[](std::size_t index) { return items[index]; }
    const ComponentInfo& operator[](std::size_t index) const { return items[index]; }
    void append(ComponentInfo record) { items.push_back(std::move(record)); }

    // Category, channel, type, platform, level, base, build and language all equal.
    std::ptrdiff_t findExact(const ComponentInfo& record) const;
    std::ptrdiff_t findByName(std::string_view name, std::int32_t category, std::size_t start = 0) const;
    std::ptrdiff_t findByTypePlatformLevel(std::string_view type, std::int32_t platform, std::int32_t level) const;
    std::ptrdiff_t findByTypePlatformLevelChannel(std::string_view type, std::int32_t platform, std::int32_t level,
                                                  std::int32_t channel) const;
    std::ptrdiff_t findByCategoryNameBuildBase(std::int32_t category, std::string_view name, std::uint64_t build,
                                               std::int64_t base) const;
    // Of the category, type and platform, with one of the flags of mask set.
    std::ptrdiff_t findWithFlag(std::int32_t category, std::string_view type, std::int32_t platform,
                                std::uint32_t mask) const;
    std::ptrdiff_t findByTypePlatformBuild(std::string_view type, std::int32_t platform, std::uint64_t build) const;
    std::ptrdiff_t findByTypePlatformBuildBase(std::string_view type, std::int32_t platform, std::uint64_t build,
                                               std::int64_t base) const;
    // A module package (category 4) of the type, platform and level; removed ones too when includeRemoved.
    std::ptrdiff_t findModule(std::string_view type, std::int32_t platform, std::int32_t level,
                              bool includeRemoved = false) const;
    // From start, removed records included.
    std::ptrdiff_t findByCategoryTypePlatform(std::int32_t category, std::string_view type, std::int32_t platform,
                                              std::size_t start = 0) const;
    // A difference package of the level that applies to the base build.
    std::ptrdiff_t findNextLevel(const ComponentInfo& current, std::int32_t level) const;
    // Sets the removed flag on every record of the category, type, platform, level and channel.
    void removeMatching(std::int32_t category, std::string_view type, std::int32_t platform, std::int32_t level,
                        std::int32_t channel);
    // Clears the bits on every record of the type and platform, removed ones included; how many records there were.
    std::size_t clearFlags(std::string_view type, std::int32_t platform, std::uint32_t bits);
    // The first record to download: flags & 0x300 equal 0x100, or for the second kind flags & 0x1200 equal 0x1000.
    std::ptrdiff_t firstToDownload(bool secondKind = false) const;
    // start plus the size of every record of either download kind.
    std::int64_t downloadSize(std::int64_t start = 0) const;
    // The first reference entry, removed ones included.
    std::ptrdiff_t firstReference() const;

    // Follows the difference packages from the record at start (in other, when given): the build and index of the
    // last record reached, where each next level has the same type, platform and category and applies to the
    // build reached so far.
    std::pair<std::uint64_t, std::ptrdiff_t> chainBuild(std::size_t start, const ComponentList* other = nullptr) const;
    // The build a full package of the type and platform leads to through its difference packages (the low 32 bits);
    // 0 without a full package.
    std::uint32_t installedBuild(std::string_view type, std::int32_t platform) const;

private:
    // The first record from start that the test accepts, removed ones only when includeRemoved.
    template <typename Test>
    std::ptrdiff_t findFirst(Test&& test, std::size_t start = 0, bool includeRemoved = false) const
    {
        for (std::size_t i = start; i < items.size(); ++i)
            if ((includeRemoved || !items[i].removed()) && test(items[i]))
                return static_cast<std::ptrdiff_t>(i);
        return kNone;
    }
};

}  // namespace updater
