/*
 * Builds links to the web console from a base address, a page or path segments, and query
 * parameters. Both link builders first strip line breaks from the text they are given and then
 * leave the query to buildQueryString, which percent-encodes names and values. Stripping has to
 * come before encoding, because an encoded line break is no longer a line break character and
 * would stay in the link.
 */
#include "web/handlers/ConsoleLinks.h"

#include <algorithm>
#include <array>
#include <vector>

namespace web::console_links_detail
{

bool isUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

std::string withoutLineBreaks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n')
            out.push_back(c);
    return out;
}

}  // namespace web::console_links_detail

namespace web
{

std::string percentEncodeQueryComponent(std::string_view text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The loop variable is unsigned so that c >> 4 stays within 0 to 15 for bytes above 0x7F; a
    // negative char would index outside digits. For example '&' is 0x26 and becomes "%26".
    // Multi-byte characters are encoded byte by byte.
    for (unsigned char c : text)
    {
        if (console_links_detail::isUnreserved(c))
        {
            out.push_back(static_cast<char>(c));
            continue;
        }
        out.push_back('%');
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0x0F]);
    }
    return out;
}

std::string buildQueryString(std::string base, std::span<const NamedQueryParameter> parameters)
{
    // Tracks the first parameter written, not the first in the list: if the first of three has no
    // value, the second still gets the '?' and the third the '&'.
    bool first = true;
    for (const auto& parameter : parameters)
    {
        if (!parameter.value)
            continue;
        base += first ? '?' : '&';
        first = false;
        base += percentEncodeQueryComponent(parameter.name);
        base += '=';
        base += percentEncodeQueryComponent(*parameter.value);
    }
    return base;
}

std::string buildConsoleLink(std::string_view filters, const std::optional<std::string>& ott,
                             const std::optional<std::string>& locale, std::string_view pageName,
                             std::string_view baseUrl)
{
    std::string path = console_links_detail::withoutLineBreaks(baseUrl);
    path += "/console/";
    // The page name is not percent-encoded, so a '/' in it remains a path separator;
    // buildConsolePageLink encodes its segments instead.
    path += console_links_detail::withoutLineBreaks(pageName);
    // The filter JSON may come with line breaks between its members; the console reads it without them.
    const std::array<NamedQueryParameter, 3> parameters{
        NamedQueryParameter{
            "filters", filters.empty() ? std::nullopt
                                       : std::optional<std::string>(console_links_detail::withoutLineBreaks(filters))},
        NamedQueryParameter{"ott", ott},
        NamedQueryParameter{"locale", locale},
    };
    return buildQueryString(std::move(path), parameters);
}

std::string buildConsolePageLink(std::string_view baseUrl, std::initializer_list<std::string_view> segments,
                                 std::span<const NamedQueryParameter> parameters)
{
    std::string link = console_links_detail::withoutLineBreaks(baseUrl);
    link += "/console";
    for (std::string_view segment : segments)
    {
        link += '/';
        link += percentEncodeQueryComponent(console_links_detail::withoutLineBreaks(segment));
    }
    // The copies hold views of the callers' names but own their cleaned values.
    std::vector<NamedQueryParameter> cleaned;
    cleaned.reserve(parameters.size());
    for (const NamedQueryParameter& parameter : parameters)
        cleaned.push_back(NamedQueryParameter{
            parameter.name,
            parameter.value ? std::optional(console_links_detail::withoutLineBreaks(*parameter.value)) : std::nullopt});
    return buildQueryString(std::move(link), cleaned);
}

}  // namespace web
