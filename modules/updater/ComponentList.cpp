/*
 * Keeps package records in one vector and answers questions about them by linear scans, so among
 * several matches the first in list order wins. Removal only sets a flag and no method here erases
 * a record, so an index stays good until the caller erases or reorders items. findNextLevel finds
 * the one difference package that continues a given build, chainBuild repeats it level by level,
 * and installedBuild starts that walk at a full package.
 */
#include "modules/updater/ComponentList.h"

#include <algorithm>

#include <boost/algorithm/string/predicate.hpp>

namespace updater
{
namespace
{
// The name takes no part, so records with different names can still be of one kind. findExact and
// findNextLevel both build on this test.
bool sameKind(const ComponentInfo& a, const ComponentInfo& b)
{
    return a.category == b.category && a.platform == b.platform && boost::algorithm::iequals(a.type, b.type);
}
}  // namespace

// Name, version, size and file are not compared, so a record read again with another address still
// finds its earlier entry.
std::ptrdiff_t ComponentList::findExact(const ComponentInfo& record) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const ComponentInfo& item = items[i];
        if (!item.removed() && sameKind(item, record) && item.channel == record.channel && item.level == record.level &&
            item.base == record.base && item.build == record.build && item.language == record.language)
            return static_cast<std::ptrdiff_t>(i);
    }
    return kNone;
}

// To walk through several matches, call again with the last index plus 1. A start at or past the
// end answers kNone.
std::ptrdiff_t ComponentList::findByName(std::string_view name, std::int32_t category, std::size_t start) const
{
    for (std::size_t i = start; i < items.size(); ++i)
        if (!items[i].removed() && items[i].category == category && boost::algorithm::iequals(items[i].name, name))
            return static_cast<std::ptrdiff_t>(i);
    return kNone;
}

// The category is not compared, so a type that occurs in two categories answers whichever record
// comes first.
std::ptrdiff_t ComponentList::findByTypePlatformLevel(std::string_view type, std::int32_t platform,
                                                      std::int32_t level) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!items[i].removed() && items[i].platform == platform && items[i].level == level &&
            boost::algorithm::iequals(items[i].type, type))
            return static_cast<std::ptrdiff_t>(i);
    return kNone;
}

// Tells apart records that differ only in channel, where findByTypePlatformLevel would answer the
// first of them.
std::ptrdiff_t ComponentList::findByTypePlatformLevelChannel(std::string_view type, std::int32_t platform,
                                                             std::int32_t level, std::int32_t channel) const
{
    return findFirst([&](const ComponentInfo& item) {
        return item.platform == platform && item.level == level && item.channel == channel &&
               boost::algorithm::iequals(item.type, type);
    });
}

// The base is compared as a plain number, so passing -1 finds records whose base was left at its
// default.
std::ptrdiff_t ComponentList::findByCategoryNameBuildBase(std::int32_t category, std::string_view name,
                                                          std::uint64_t build, std::int64_t base) const
{
    return findFirst([&](const ComponentInfo& item) {
        return item.category == category && item.build == build && item.base == base &&
               boost::algorithm::iequals(item.name, name);
    });
}

// One shared bit is enough: with a mask of 0x300 a record flagged 0x100 matches. A mask of 0
// matches nothing.
std::ptrdiff_t ComponentList::findWithFlag(std::int32_t category, std::string_view type, std::int32_t platform,
                                           std::uint32_t mask) const
{
    return findFirst([&](const ComponentInfo& item) {
        return item.category == category && item.platform == platform && (item.flags & mask) != 0 &&
               boost::algorithm::iequals(item.type, type);
    });
}

// The level is not compared, so a full package and a difference package leading to the same build
// compete by list order. The variant with a base separates them.
std::ptrdiff_t ComponentList::findByTypePlatformBuild(std::string_view type, std::int32_t platform,
                                                      std::uint64_t build) const
{
    return findFirst([&](const ComponentInfo& item) {
        return item.platform == platform && item.build == build && boost::algorithm::iequals(item.type, type);
    });
}

std::ptrdiff_t ComponentList::findByTypePlatformBuildBase(std::string_view type, std::int32_t platform,
                                                          std::uint64_t build, std::int64_t base) const
{
    return findFirst([&](const ComponentInfo& item) {
        return item.platform == platform && item.build == build && item.base == base &&
               boost::algorithm::iequals(item.type, type);
    });
}

std::ptrdiff_t ComponentList::findModule(std::string_view type, std::int32_t platform, std::int32_t level,
                                         bool includeRemoved) const
{
    return findFirst(
        [&](const ComponentInfo& item) {
            return item.category == component_category::kModule && item.platform == platform && item.level == level &&
                   boost::algorithm::iequals(item.type, type);
        },
        0, includeRemoved);
}

// A caller that wants live records must test removed() on the answer and go on from the next
// index.
std::ptrdiff_t ComponentList::findByCategoryTypePlatform(std::int32_t category, std::string_view type,
                                                         std::int32_t platform, std::size_t start) const
{
    return findFirst(
        [&](const ComponentInfo& item) {
            return item.category == category && item.platform == platform && boost::algorithm::iequals(item.type, type);
        },
        start, true);
}

// The count is of matching records, whether or not they had one of the bits set, so a nonzero
// answer does not prove that anything changed.
std::size_t ComponentList::clearFlags(std::string_view type, std::int32_t platform, std::uint32_t bits)
{
    std::size_t count = 0;
    for (ComponentInfo& item : items)
        if (item.platform == platform && boost::algorithm::iequals(item.type, type))
        {
            item.flags &= ~bits;
            ++count;
        }
    return count;
}

std::ptrdiff_t ComponentList::findNextLevel(const ComponentInfo& current, std::int32_t level) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const ComponentInfo& item = items[i];
        // An unknown base is -1, and the cast alone would turn it into the largest 64-bit value,
        // so it is ruled out before the comparison with the unsigned build.
        if (!item.removed() && item.level == level && sameKind(item, current) && item.base >= 0 &&
            static_cast<std::uint64_t>(item.base) == current.build)
            return static_cast<std::ptrdiff_t>(i);
    }
    return kNone;
}

// Build and base are not compared, so every package of that level and channel is marked at once.
// Repeating the call changes nothing.
void ComponentList::removeMatching(std::int32_t category, std::string_view type, std::int32_t platform,
                                   std::int32_t level, std::int32_t channel)
{
    for (ComponentInfo& item : items)
        if (item.category == category && item.platform == platform && item.level == level && item.channel == channel &&
            boost::algorithm::iequals(item.type, type))
            item.flags |= component_flag::kRemoved;
}

std::ptrdiff_t ComponentList::firstToDownload(bool secondKind) const
{
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const std::uint32_t flags = items[i].flags;
        // The masks pair a download flag with kLocal, so a match needs the download flag set and
        // kLocal clear. Flags of 0x101 give 0x100 and match; 0x301 gives 0x300 and is passed over.
        if (secondKind ? (flags & 0x1200u) == component_flag::kDownloadSecond
                       : (flags & 0x300u) == component_flag::kDownload)
            return static_cast<std::ptrdiff_t>(i);
    }
    return kNone;
}

std::int64_t ComponentList::downloadSize(std::int64_t start) const
{
    // A record with both download flags counts once, and an unknown size of -1 adds nothing: from
    // 100, sizes 50 and -1 give 150.
    for (const ComponentInfo& item : items)
        if ((item.flags & (component_flag::kDownload | component_flag::kDownloadSecond)) != 0 && item.size > 0)
            start += item.size;
    return start;
}

// Looks at kReference alone and from index 0 each time, so a loop over the references has to clear
// that bit in an entry to get past it.
std::ptrdiff_t ComponentList::firstReference() const
{
    for (std::size_t i = 0; i < items.size(); ++i)
        if ((items[i].flags & component_flag::kReference) != 0)
            return static_cast<std::ptrdiff_t>(i);
    return kNone;
}

// With a full package of build 100, a level 1 package from 100 to 120 and a level 2 package from
// 120 to 130, the answer is 130 and the index of the level 2 record. A missing level ends the
// chain, even if a higher one would fit.
std::pair<std::uint64_t, std::ptrdiff_t> ComponentList::chainBuild(std::size_t start, const ComponentList* other) const
{
    // Only the starting record comes from other; the following levels are always searched in this
    // list.
    const ComponentList& origin = other != nullptr ? *other : *this;
    if (start >= origin.size())
        return {0, kNone};
    ComponentInfo current = origin[start];
    // Until a first step succeeds this index belongs to the origin list, afterwards to this one. A
    // caller that passes other must keep the two apart.
    std::ptrdiff_t index = static_cast<std::ptrdiff_t>(start);
    // A chain entered on a difference package goes on from that package's level.
    for (std::int32_t level = std::max(current.level, 0) + 1; level <= kMaxLevel; ++level)
    {
        const std::ptrdiff_t next = findNextLevel(current, level);
        if (next == kNone)
            break;
        current = items[static_cast<std::size_t>(next)];
        index = next;
    }
    return {current.build, index};
}

// The full package may be of any category, but the chain then stays within the category of the one
// found.
std::uint32_t ComponentList::installedBuild(std::string_view type, std::int32_t platform) const
{
    const std::ptrdiff_t full = findByTypePlatformLevel(type, platform, 0);
    if (full == kNone)
        return 0;
    return static_cast<std::uint32_t>(chainBuild(static_cast<std::size_t>(full)).first);
}

}  // namespace updater
