#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>

namespace http
{

// A message that the HTTP parser refused.
class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A message larger than its reader allows: its header block or its body passed the limit.
class TooLarge : public Error
{
public:
    enum class Part
    {
        Head,
        Body,
    };

    TooLarge(Part part, std::size_t limit)
        : Error(std::string(part == Part::Head ? "HTTP header block" : "HTTP body") + " larger than " +
                std::to_string(limit) + " bytes"),
          m_part(part)
    {
    }

    Part part() const noexcept { return m_part; }

private:
    Part m_part;
};

}  // namespace http
