/*
 * Builds parse errors that carry a line, a column and up to two source lines, captured at
 * construction so that describe() can format them later without the parser.
 */
#include "common/json/JsonParserError.h"

#include <fmt/format.h>

namespace utils
{

JsonParserError::JsonParserError(std::uint64_t line, const std::string& message)
    : std::runtime_error(message), m_line(line), m_column(0)
{
}

JsonParserError::JsonParserError(const IParserPosition* parser, const std::string& message)
    : std::runtime_error(message), m_line(0), m_column(UnknownColumn)
{
    if (parser == nullptr)
        return;
    m_line = parser->line();
    if (m_line > 1)
    {
        auto previous = parser->lineText(m_line - 1);
        m_excerpt.push_back({m_line - 1, std::move(previous.first)});
    }
    auto current = parser->lineText(m_line);
    // The offset of the line start turns the overall position into a column: position 25 with
    // offset 20 gives 5.
    m_column = parser->position() - current.second;
    m_excerpt.push_back({m_line, std::move(current.first)});
}

std::string JsonParserError::describe(std::string_view sourceName, std::string_view jsonText) const
{
    std::string report = fmt::format("{}: an invalid JSON at ({},{}). {}.", sourceName, m_line, m_column, what());
    for (const auto& entry : m_excerpt)
        report += fmt::format("\r\n{:04d}:{}", entry.number, entry.text);
    // The four-digit number and colon take five characters, so column 3 pads to width 8, under the
    // third character.
    if (!m_excerpt.empty())
        report += fmt::format("\r\n{:>{}}", "^", m_column + 5);
    if (!jsonText.empty())
        report += fmt::format(" JSON:\"\r\n{}\"\r\n", jsonText);
    return report;
}

}  // namespace utils
