#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pbEvents
{
class EventLog;
}

namespace bundle
{

// The string table of one bundle, converted to UTF-16 once. Records name texts by string id: id n is
// the n-th entry (ids start at 1), 0 and unknown ids give the empty text, 0xFFFFFFFF gives "#ERR".
class StringTable
{
public:
    static constexpr std::uint32_t kErrorId = 0xFFFFFFFF;

    StringTable() = default;

    static StringTable fromBundle(const pbEvents::EventLog& bundle);

    // Appends one entry. Invalid UTF-8 becomes the empty text; trailing NULs are dropped. An entry
    // that ends up empty is noted as a failed conversion and keeps its place, so later ids hold.
    void add(std::string_view utf8);

    std::uint32_t size() const noexcept { return static_cast<std::uint32_t>(m_entries.size()); }

    // True for the ids 1..size(), the ones that name an entry.
    bool namesEntry(std::uint32_t id) const noexcept { return id >= 1 && id <= size(); }

    const std::u16string& text(std::uint32_t id) const;

    // Ids of the entries that were empty after conversion, in table order.
    const std::vector<std::uint32_t>& failedIds() const noexcept { return m_failedIds; }

private:
    std::vector<std::u16string> m_entries;
    std::vector<std::uint32_t> m_failedIds;
};

}  // namespace bundle
