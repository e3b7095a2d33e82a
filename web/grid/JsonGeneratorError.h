#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace json_generator
{

// The grid query engine's own error: `queries.cfg`, the database or the engine at fault, answered 500.
// What the grid request itself gets wrong (its filters, sort orders or grouping) is a
// utils::JsonParserError instead, answered 400. It names, when known, the line and the member that the
// message is about.
class JsonGeneratorError : public std::runtime_error
{
public:
    explicit JsonGeneratorError(const std::string& message) : std::runtime_error(message) {}
    JsonGeneratorError(const std::string& message, std::uint64_t line, std::string property = {})
        : std::runtime_error(message), m_line(line), m_property(std::move(property))
    {
    }

    std::uint64_t line() const noexcept { return m_line; }
    const std::string& property() const noexcept { return m_property; }

    // The message alone without a line; otherwise the line, the property when known, and the message.
    std::string describe() const;

private:
    std::uint64_t m_line = 0;
    std::string m_property;
};

// Throws a JsonGeneratorError with the message formatted from the text and the argument unless the
// condition holds.
void throwUnless(bool condition, const char* format, const std::string& argument);

}  // namespace json_generator
