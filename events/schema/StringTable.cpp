#include "events/schema/StringTable.h"

#include "proto/pbEvents/pbEvents.pb.h"

namespace bundle
{

namespace
{

const std::u16string kEmpty;
const std::u16string kErrorText = u"#ERR";

}  // namespace

StringTable StringTable::fromBundle(const pbEvents::EventLog& bundle)
{
    StringTable table;
    table.m_entries.reserve(static_cast<std::size_t>(bundle.strings_size()));
    for (const std::string& entry : bundle.strings())
        table.add(entry);
    return table;
}

void StringTable::add(std::string_view utf8)
{
    std::u16string text = strictUtf16(utf8).value_or(std::u16string());
    while (!text.empty() && text.back() == u'\0')
        text.pop_back();
    if (text.empty())
        m_failedIds.push_back(static_cast<std::uint32_t>(m_entries.size() + 1));
    m_entries.push_back(std::move(text));
}

const std::u16string& StringTable::text(std::uint32_t id) const
{
    if (id == kErrorId)
        return kErrorText;
    if (!namesEntry(id))
        return kEmpty;
    return m_entries[id - 1];
}

std::optional<std::u16string> StringTable::strictUtf16(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size())
    {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        if (lead < 0x80)
        {
            out.push_back(static_cast<char16_t>(lead));
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t codePoint = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0)
        {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        }
        else
        {
            return std::nullopt;
        }
        if (utf8.size() - i < length)
            return std::nullopt;
        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char>(utf8[i + k]);
            if ((next & 0xC0) != 0x80)
                return std::nullopt;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return std::nullopt;
        if (codePoint >= 0x10000)
        {
            codePoint -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (codePoint >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF)));
        }
        else
        {
            out.push_back(static_cast<char16_t>(codePoint));
        }
        i += length;
    }
    return out;
}

}  // namespace bundle
