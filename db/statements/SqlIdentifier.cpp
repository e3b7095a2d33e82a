/*
 * Checks a dotted name part by part when the object is made and quotes each part separately on
 * output. Quoting does no escaping; it relies on the constructor having refused brackets,
 * backticks and spaces.
 */
#include "db/statements/SqlIdentifier.h"

#include <stdexcept>

namespace dbc
{
namespace
{

constexpr std::size_t kMaxPart = 64;

bool validPart(std::string_view part, bool first) noexcept
{
    // The "#" is taken off before the length check, so it does not count towards the 64; "#" alone
    // fails as empty.
    if (first && !part.empty() && part.front() == '#')
        part.remove_prefix(1);
    if (part.empty() || part.size() > kMaxPart)
        return false;
    for (char c : part)
    {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok)
            return false;
    }
    return true;
}

}  // namespace

bool SqlIdentifier::isValid(std::string_view name) noexcept
{
    bool first = true;
    for (;;)
    {
        const auto dot = name.find('.');
        // An empty part fails, so "", "a..b" and "a." are refused; "a.#b" fails because only the
        // first part may carry "#".
        if (!validPart(name.substr(0, dot), first))
            return false;
        if (dot == std::string_view::npos)
            return true;
        name.remove_prefix(dot + 1);
        first = false;
    }
}

SqlIdentifier::SqlIdentifier(std::string_view name) : m_name(name)
{
    if (!isValid(name))
        throw std::invalid_argument("Invalid SQL identifier");
}

std::string SqlIdentifier::quoted(EDbmsType dbms) const
{
    const char open = dbms == EDbmsType_MicrosoftSQL ? '[' : '`';
    const char close = dbms == EDbmsType_MicrosoftSQL ? ']' : '`';
    std::string result;
    // Four extra characters fit a two-part name exactly: "a.b" becomes "[a].[b]".
    result.reserve(m_name.size() + 4);
    result.push_back(open);
    for (char c : m_name)
    {
        if (c == '.')
        {
            result.push_back(close);
            result.push_back('.');
            result.push_back(open);
        }
        else
            result.push_back(c);
    }
    result.push_back(close);
    return result;
}

}  // namespace dbc
