#include "modules/updater/IniSection.h"

#include <algorithm>
#include <limits>

namespace ini
{
namespace
{
char16_t upperAscii(char16_t unit) noexcept
{
    return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

// The name as it is compared: one leading quote skipped, cut at the next quote or terminator.
std::u16string_view comparedPart(std::u16string_view name) noexcept
{
    if (!name.empty() && name.front() == u'"')
        name.remove_prefix(1);
    const std::size_t end = name.find_first_of(std::u16string_view(u"\"\0", 2));
    return end == std::u16string_view::npos ? name : name.substr(0, end);
}
}  // namespace

std::uint32_t nameHash(std::u16string_view name) noexcept
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char16_t unit : name)
    {
        auto byte = static_cast<std::uint8_t>(unit & 0xFF);
        if (byte == 0)
            break;
        if (byte == '"')
            continue;
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<std::uint8_t>(byte - 'a' + 'A');
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

bool namesMatch(std::u16string_view a, std::uint32_t aHash, std::u16string_view b, std::uint32_t bHash) noexcept
{
    if (aHash != bHash)
        return false;
    a = comparedPart(a);
    b = comparedPart(b);
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

std::int32_t parseInteger(std::u16string_view text) noexcept
{
    std::size_t at = 0;
    while (at < text.size() && (text[at] == u' ' || (text[at] >= u'\t' && text[at] <= u'\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    // Out of range saturates, as the C library's conversion does.
    std::int64_t value = 0;
    for (; at < text.size() && text[at] >= u'0' && text[at] <= u'9'; ++at)
        value = std::min<std::int64_t>(value * 10 + (text[at] - u'0'), std::int64_t{1} << 32);
    value = negative ? -value : value;
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min())
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

IniSection::IniSection(std::u16string_view name) : m_name(name), m_nameHash(ini::nameHash(name)) {}

std::size_t IniSection::find(std::u16string_view key) const noexcept
{
    const std::uint32_t hash = ini::nameHash(key);
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (namesMatch(m_entries[i]->key, m_entries[i]->keyHash, key, hash))
            return i;
    return kNotFound;
}

const char16_t* IniSection::keyAt(std::size_t index) const noexcept
{
    return index < m_entries.size() ? m_entries[index]->key.c_str() : nullptr;
}

const char16_t* IniSection::valueAt(std::size_t index) const noexcept
{
    return index < m_entries.size() ? m_entries[index]->value.c_str() : nullptr;
}

const char16_t* IniSection::getString(std::u16string_view key, const char16_t* defaultValue) const noexcept
{
    const std::size_t index = find(key);
    return index == kNotFound ? defaultValue : m_entries[index]->value.c_str();
}

std::int32_t IniSection::getInt(std::u16string_view key, std::int32_t defaultValue) const noexcept
{
    const std::size_t index = find(key);
    return index == kNotFound ? defaultValue : parseInteger(m_entries[index]->value);
}

bool IniSection::remove(std::u16string_view key)
{
    const std::size_t index = find(key);
    if (index == kNotFound)
        return false;
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(index));
    return true;
}

bool IniSection::set(std::u16string_view key, std::u16string_view value)
{
    const std::size_t index = find(key);
    if (index != kNotFound)
    {
        if (m_entries[index]->value != value)
            m_entries[index]->value.assign(value);
        return true;
    }
    auto entry = std::make_unique<IniEntry>();
    entry->key.assign(key);
    entry->value.assign(value);
    entry->keyHash = ini::nameHash(key);
    m_entries.push_back(std::move(entry));
    return true;
}

}  // namespace ini
