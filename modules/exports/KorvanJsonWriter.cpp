/*
 * Builds indented JSON by appending to a single string. A stack of open containers decides where
 * commas go and which close is accepted, while the indent string gains or loses one space with
 * each level. The root object opens at construction, and finish closes whatever is still open,
 * innermost first.
 */
#include "modules/exports/KorvanJsonWriter.h"

#include "common/json/JsonEscape.h"

namespace korvanjson
{

Writer::Writer()
{
    m_text = "{";
    m_open.push_back({true, false});
    m_indent = " ";
}

void Writer::appendString(std::string& out, std::string_view text)
{
    out += '"';
    utils::appendJsonEscaped(out, text);
    out += '"';
}

void Writer::separate()
{
    if (m_open.empty())
        return;
    if (m_open.back().hasMembers)
        m_text += ',';
    // Set even when no comma was written, so the next sibling gets one.
    m_open.back().hasMembers = true;
}

void Writer::key(std::string_view name)
{
    separate();
    m_text += '\n';
    m_text += m_indent;
    appendString(m_text, name);
    m_text += ':';
}

void Writer::member(std::string_view name, std::string_view value)
{
    key(name);
    appendString(m_text, value);
}

void Writer::member(std::string_view name, std::uint64_t value)
{
    key(name);
    m_text += std::to_string(value);
}

void Writer::member(std::string_view name, std::int64_t value)
{
    key(name);
    m_text += std::to_string(value);
}

void Writer::beginObject(std::string_view name)
{
    key(name);
    m_text += '{';
    m_open.push_back({true, false});
    m_indent += ' ';
}

void Writer::beginArray(std::string_view name)
{
    key(name);
    m_text += '[';
    m_open.push_back({false, false});
    m_indent += ' ';
}

void Writer::element(std::string_view value)
{
    separate();
    appendString(m_text, value);
}

void Writer::element(std::int64_t value)
{
    separate();
    m_text += std::to_string(value);
}

void Writer::endObject()
{
    // A close that does not match the innermost container leaves text and stack unchanged.
    if (m_open.empty() || !m_open.back().isObject)
        return;
    m_open.pop_back();
    // Shrinks before the brace is written, which lines it up with the key that opened the object:
    // one member a of 1 gives {, then a space and "a":1, then } at column 0.
    if (!m_indent.empty())
        m_indent.pop_back();
    m_text += '\n';
    m_text += m_indent;
    m_text += '}';
}

void Writer::endArray()
{
    if (m_open.empty() || m_open.back().isObject)
        return;
    m_open.pop_back();
    if (!m_indent.empty())
        m_indent.pop_back();
    m_text += ']';
}

std::string Writer::finish()
{
    // Each pass pops one level because the close matches its kind; a second call finds nothing
    // open and returns the same text.
    while (!m_open.empty())
    {
        if (m_open.back().isObject)
            endObject();
        else
            endArray();
    }
    return m_text;
}

}  // namespace korvanjson
