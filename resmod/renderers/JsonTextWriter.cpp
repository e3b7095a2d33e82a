/*
 * Builds a JSON object as UTF-16 text, piece by piece. The constructor opens the brace, each
 * writeMember call puts its value between beginMember and endMember, and finish closes what is
 * open and hands out the text. Output goes through append, whose failure flag sticks, so callers
 * only need to look at the result of finish.
 */
#include "resmod/renderers/JsonTextWriter.h"

#include "resmod/texts/CharacterEscapes.h"
#include "resmod/texts/TextEncoding.h"

namespace resmod
{
namespace
{
// The short escapes of JSON; any other control character takes the \u form.
constexpr CharacterEscape kJsonEscapes[] = {
    {u'\b', u"\\b"}, {u'\t', u"\\t"}, {u'\n', u"\\n"},  {u'\f', u"\\f"},
    {u'\r', u"\\r"}, {u'"', u"\\\""}, {u'\\', u"\\\\"},
};
}  // namespace

JsonTextWriter::JsonTextWriter()
{
    append(u"{");
    m_levels.push_back(kObject);
    m_indent.push_back(u' ');
}

void JsonTextWriter::append(std::u16string_view text)
{
    // Once a piece is lost, later pieces are dropped too, so finish cannot hand out a text with a
    // hole in it.
    if (m_failed)
        return;
    try
    {
        m_text.append(text);
    }
    catch (...)
    {
        m_failed = true;
    }
}

void JsonTextWriter::writeString(std::u16string_view text)
{
    static constexpr char16_t kHex[] = u"0123456789abcdef";
    append(u"\"");
    for (const char16_t unit : text)
    {
        if (const std::u16string_view* replacement = findEscape(kJsonEscapes, unit))
            append(*replacement);
        else if (unit < 0x20)
        {
            const char16_t escape[6] = {u'\\', u'u', u'0', u'0', kHex[(unit >> 4) & 0xF], kHex[unit & 0xF]};
            append(std::u16string_view(escape, 6));
        }
        else
            append(std::u16string_view(&unit, 1));
    }
    append(u"\"");
}

void JsonTextWriter::beginMember(std::string_view name)
{
    if (m_levels.empty())
    {
        // finish empties the levels, so a member written after it makes the next finish return
        // nullopt.
        m_failed = true;
        return;
    }
    std::uint16_t& level = m_levels.back();
    if ((level & kHasMember) != 0)
        append(u",");
    if ((level & 0xF) == kObject)
    {
        append(u"\n");
        append(m_indent);
        level |= kWritingName;
        writeString(utf8ToWide(name));
        level &= static_cast<std::uint16_t>(~kWritingName);
        append(u":");
    }
}

void JsonTextWriter::endMember()
{
    if (!m_levels.empty())
        m_levels.back() |= kHasMember;
}

void JsonTextWriter::writeMember(std::string_view name, bool value)
{
    beginMember(name);
    append(value ? u"true" : u"false");
    endMember();
}

void JsonTextWriter::writeMember(std::string_view name, std::u16string_view value)
{
    beginMember(name);
    writeString(value);
    endMember();
}

std::optional<std::u16string> JsonTextWriter::finish()
{
    while (!m_levels.empty())
    {
        m_levels.pop_back();
        // The indent loses its one space before the brace is written, so the brace stands at the
        // margin; a writer without members yields an opening brace, a newline and a closing brace.
        if (!m_indent.empty())
            m_indent.pop_back();
        append(u"\n");
        append(m_indent);
        append(u"}");
    }
    if (m_failed)
        return std::nullopt;
    return m_text;
}
}  // namespace resmod
