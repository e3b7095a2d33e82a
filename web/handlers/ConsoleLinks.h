#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace web
{

// One parameter of a link; one without a value is left out.
struct NamedQueryParameter
{
    std::string_view name;
    std::optional<std::string> value;
};

// Percent-encodes everything but the unreserved characters (letters, digits, '-', '.', '_', '~'), so
// that a value can hold '&', '=', '#' or line breaks and still reach the reader as the same text.
std::string percentEncodeQueryComponent(std::string_view text);

// base, then "?name=value" pairs joined by '&' for the parameters that have a value, names and values
// percent-encoded; base alone when none has one.
std::string buildQueryString(std::string base, std::span<const NamedQueryParameter> parameters);

// A link to a page of the web console: baseUrl "/console/" page, with the query "filters" (when not
// empty), "ott" and "locale" (when given). Line feeds and carriage returns never reach the link: a
// header line built from it cannot be split.
std::string buildConsoleLink(std::string_view filters, const std::optional<std::string>& ott,
                             const std::optional<std::string>& locale, std::string_view pageName,
                             std::string_view baseUrl);

// baseUrl "/console", then "/" and each segment, then the parameters as buildQueryString writes them.
// Segments and values are percent-encoded and lose their line breaks first, so no text that a link
// carries can add a path, a parameter or a header line.
std::string buildConsolePageLink(std::string_view baseUrl, std::initializer_list<std::string_view> segments,
                                 std::span<const NamedQueryParameter> parameters);

}  // namespace web
