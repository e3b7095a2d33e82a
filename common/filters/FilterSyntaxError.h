#pragma once

#include <stdexcept>
#include <string>

namespace filter_parsers
{

// A "$filter" text that is not a valid filter. what() is the text the API answers with; detail()
// says what was wrong, for the log. unknownField() names the field of a comparison the list does not
// have when that is the refusal (empty otherwise): a well-formed filter over a column the list lacks.
class FilterSyntaxError : public std::runtime_error
{
public:
    explicit FilterSyntaxError(std::string detail, std::string unknownField = {})
        : std::runtime_error("Filter is invalid"), m_detail(std::move(detail)), m_unknownField(std::move(unknownField))
    {
    }

    const std::string& detail() const { return m_detail; }
    const std::string& unknownField() const { return m_unknownField; }

private:
    std::string m_detail;
    std::string m_unknownField;
};

}  // namespace filter_parsers
