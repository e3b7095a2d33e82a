#include "common/serialization/JsonSerializer.h"

#include <sstream>

#include "common/json/JsonEscape.h"
#include "common/json/JsonValue.h"

namespace utils
{

JsonSerializer::JsonSerializer(bool compact, std::string indentation)
    : ISerializer(std::make_unique<std::ostringstream>(), std::nullopt),
      m_text(static_cast<std::ostringstream*>(&stream())),
      m_compact(compact),
      m_indentation(std::move(indentation))
{
}

JsonSerializer::JsonSerializer(Localization::Language language, std::string indentation)
    : ISerializer(std::make_unique<std::ostringstream>(), language),
      m_text(static_cast<std::ostringstream*>(&stream())),
      m_compact(false),
      m_indentation(std::move(indentation))
{
}

JsonSerializer::JsonSerializer(JsonSerializer&& other) noexcept
    : ISerializer(std::move(other)),
      m_text(other.m_text),
      m_compact(other.m_compact),
      m_indentation(std::move(other.m_indentation)),
      m_levels(std::move(other.m_levels))
{
    other.m_text = nullptr;
}

std::string JsonSerializer::takeText()
{
    std::string text = std::move(*m_text).str();
    m_text->str(std::string());
    return text;
}

std::string JsonSerializer::text() const
{
    return m_text->str();
}

void JsonSerializer::writeNewLine()
{
    if (m_compact)
        return;
    *m_text << "\r\n";
    for (std::size_t i = 0; i < m_levels.size(); ++i)
        *m_text << m_indentation;
}

ISerializer& JsonSerializer::beginObject()
{
    *m_text << '{';
    m_levels.push_back(true);
    return *this;
}

void JsonSerializer::close(char bracket)
{
    // An unbalanced close writes the bracket alone.
    if (!m_levels.empty())
    {
        bool empty = m_levels.back();
        m_levels.pop_back();
        if (!empty)
            writeNewLine();
    }
    *m_text << bracket;
}

ISerializer& JsonSerializer::endObject()
{
    close('}');
    return *this;
}

ISerializer& JsonSerializer::beginArray()
{
    *m_text << '[';
    m_levels.push_back(true);
    return *this;
}

ISerializer& JsonSerializer::endArray()
{
    close(']');
    return *this;
}

void JsonSerializer::nextElement()
{
    if (!m_levels.empty() && m_levels.back())
        m_levels.back() = false;
    else
        *m_text << ',';
    writeNewLine();
}

ISerializer& JsonSerializer::writeName(std::string_view name)
{
    nextElement();
    // Names are escaped like values, so a quote in a name cannot break the document.
    std::string quoted;
    quoted.reserve(name.size() + 4);
    quoted.push_back('"');
    appendJsonEscaped(quoted, name);
    quoted.append("\": ");
    *m_text << quoted;
    return *this;
}

void JsonSerializer::writeString(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    appendJsonEscaped(quoted, text);
    quoted.push_back('"');
    *m_text << quoted;
}

void JsonSerializer::writeJsonText(const std::string& text)
{
    JsonValuePtr document = JsonValue::parseTextShared(text, true);
    *m_text << JsonValue::write(document.get());
}

}  // namespace utils
