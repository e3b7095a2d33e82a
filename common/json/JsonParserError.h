#pragma once

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace utils
{

// Error of reading or interpreting JSON. what() is the bare message; the position and up to two
// source lines travel beside it so that the caller can log a readable report (describe()).
class JsonParserError : public std::runtime_error
{
public:
    static constexpr std::uint64_t UnknownColumn = std::numeric_limits<std::uint64_t>::max();

    struct SourceLine
    {
        std::uint64_t number = 0;
        std::string text;  // without trailing spaces, CR and LF
    };

    // What the error needs to know of the parser that found it.
    class IParserPosition
    {
    public:
        virtual ~IParserPosition() = default;
        // Characters read so far.
        virtual std::uint64_t position() const = 0;
        // Current line, counted from 1.
        virtual std::uint64_t line() const = 0;
        // Text of the given line and the offset of its first character.
        virtual std::pair<std::string, std::uint64_t> lineText(std::uint64_t line) const = 0;
    };

    // Semantic errors about a value: column 0, no excerpt.
    JsonParserError(std::uint64_t line, const std::string& message);
    // Keeps JsonParserError(0, message) from reading 0 as an absent parser.
    JsonParserError(int line, const std::string& message) : JsonParserError(static_cast<std::uint64_t>(line), message)
    {
    }
    // Errors found while parsing. Without a parser the line is 0 and the column unknown.
    JsonParserError(const IParserPosition* parser, const std::string& message);

    std::uint64_t line() const noexcept { return m_line; }
    std::uint64_t column() const noexcept { return m_column; }
    const std::vector<SourceLine>& excerpt() const noexcept { return m_excerpt; }

    // The report that callers log: position, message, excerpt with a caret under the column and
    // the whole JSON text when given.
    std::string describe(std::string_view sourceName, std::string_view jsonText) const;

private:
    std::uint64_t m_line = 0;
    std::uint64_t m_column = 0;
    std::vector<SourceLine> m_excerpt;
};

}  // namespace utils
