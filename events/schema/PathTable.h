#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "events/model/PrefixedPath.h"

namespace pbEvents
{
class EventLog;
}

namespace bundle
{

class StringTable;

// A path id resolved to its location kind (the first half of a prefixed path) and the text below it, as the
// entries of the chain spell it from the root down.
struct ResolvedPath
{
    std::uint32_t locationKind = 0;
    std::u16string text;

    friend bool operator==(const ResolvedPath&, const ResolvedPath&) = default;
};

// Why a path table entry was not accepted (or, for ErrorText, accepted with a note).
enum class PathEntryNote
{
    InvalidEntry,     // parentId or stringId missing: rejected
    InvalidParent,    // parent is neither a location kind nor an entry accepted before: rejected
    UnknownStringId,  // stringId 0 or beyond the string table: rejected
    ErrorText,        // stringId 0xFFFFFFFF: accepted, its text is "#ERR"
    TextTooLong,      // accepted and keeps its id, but its text passes kMaxPathUnits: neither it nor any
                      // entry below it resolves (noted once, where the chain crosses the limit)
};

struct PathEntryReport
{
    std::size_t entryIndex = 0;  // position in the bundle's pathEntries
    PathEntryNote note = PathEntryNote::InvalidEntry;
};

// The path tree of one bundle. Path ids below minPathId are location kinds; accepted entries take
// consecutive ids from minPathId. Every parent has a smaller id than its child, so chains end at a
// location kind. A chain can be as long as the table, and a bundle can name its deepest entry in
// every record: so each entry learns its location kind, text length and nearest ancestor with text
// when it is added, and a lookup walks only the components that have text, at most kMaxPathUnits
// of them. A lookup costs the length of the text it returns; one that fails costs nothing.
class PathTable
{
public:
    static constexpr std::uint32_t kNoPath = 0xFFFFFFFF;
    static constexpr std::uint32_t kDefaultMinPathId = 64;
    // The longest assembled text, in UTF-16 units, that still resolves.
    static constexpr std::size_t kMaxPathUnits = 590;

    explicit PathTable(std::uint32_t minPathId = kDefaultMinPathId) : m_minPathId(minPathId) {}

    // minPathId (64 when absent) and every entry of pathEntries, checked against the string table.
    static PathTable fromBundle(const pbEvents::EventLog& bundle, const StringTable& strings);

    // Examines one entry; true when it was accepted and took the next path id. The string table
    // must be the one later lookups are given.
    bool add(std::optional<std::uint32_t> parentId, std::optional<std::uint32_t> stringId, const StringTable& strings);

    std::uint32_t minPathId() const noexcept { return m_minPathId; }
    std::size_t acceptedCount() const noexcept { return m_entries.size(); }
    const std::vector<PathEntryReport>& reports() const noexcept { return m_reports; }

    // nullopt means "no path": kNoPath, an id past the table, or a text longer than kMaxPathUnits.
    std::optional<ResolvedPath> resolve(std::uint32_t pathId, const StringTable& strings) const;

    // The same as a prefixed path, which drops one leading separator of prefixed kinds and
    // lower-cases as its kind asks.
    std::optional<events::PrefixedPath> resolvePrefixed(std::uint32_t pathId, const StringTable& strings) const;

    // How many texts a lookup of the id appends, which is the work it does: the components of its
    // chain that have text. 0 for ids that do not resolve or resolve to an empty text.
    std::size_t componentCount(std::uint32_t pathId) const noexcept;

private:
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFF;
    static constexpr std::uint32_t kTooLong = 0xFFFFFFFF;

    struct Entry
    {
        std::uint32_t parentId;
        std::uint32_t stringId;
        std::uint32_t locationKind;  // where the chain ends
        std::uint32_t textLength;    // of the assembled text; kTooLong past kMaxPathUnits
        std::uint32_t textEntry;     // index of the nearest entry of the chain, this one included,
                                     // whose own text is not empty; kNoEntry when there is none
        std::uint32_t components;    // entries with text in the chain
    };

    // The entry a path id names, or nullptr for a location kind or an id past the table.
    const Entry* find(std::uint32_t pathId) const noexcept;

    std::uint32_t m_minPathId;
    std::vector<Entry> m_entries;
    std::vector<PathEntryReport> m_reports;
    std::size_t m_examined = 0;
};

}  // namespace bundle
