#include "common/http/RequestHeader.h"

#include <fmt/format.h>

namespace http
{

std::string RequestHeader::toString() const
{
    std::string text = fmt::format("{} {} HTTP/{}.{}\r\n", methodName(method), target, versionMajor, versionMinor);
    for (const auto& [name, value] : fields)
    {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    text += "\r\n";
    return text;
}

void setHeader(HeaderFields& fields, std::string_view name, std::string_view value)
{
    const auto found = fields.find(std::string(name));
    if (found != fields.end())
        found->second.assign(value);
    else
        fields.emplace(std::string(name), std::string(value));
}

void addCookieHeader(HeaderFields& fields, const std::vector<std::string>& cookies)
{
    if (cookies.empty())
        return;
    // A multimap inserts an equal name after those already there.
    fields.emplace("Cookie", fmt::format("{}", fmt::join(cookies, "; ")));
}

}  // namespace http
