#pragma once

#include <stdexcept>
#include <string>

namespace filter_parsers
{

// A "$filter" text that is not a valid filter. what() is the text the API answers with; detail()
// says what was wrong, for the log.
class FilterSyntaxError : public std::runtime_error
{
public:
    explicit FilterSyntaxError(std::string detail)
        : std::runtime_error("Filter is invalid"), m_detail(std::move(detail))
    {
    }

    const std::string& detail() const { return m_detail; }

private:
    std::string m_detail;
};

}  // namespace filter_parsers
