#pragma once

#include <string>
#include <variant>

#include <fmt/format.h>

#include "common/json/JsonEscape.h"

namespace utils
{

// One key and value of a request body the identity-server client builds: formatted "{}" or "{:f}" as
// key=value for forms, "{:j}" as a JSON member ("key":"escaped value", or "key":true for a bool).
struct FlatDocumentItem
{
    std::string key;
    std::variant<std::string, bool> value;
};

}  // namespace utils

template <>
struct fmt::formatter<utils::FlatDocumentItem>
{
    bool json = false;

    constexpr auto parse(fmt::format_parse_context& context) -> decltype(context.begin())
    {
        auto it = context.begin();
        if (it == context.end() || *it == '}')
            return it;
        if (*it == 'f' || *it == 'j')
        {
            json = *it == 'j';
            ++it;
            if (it != context.end() && *it == '}')
                return it;
        }
        throw fmt::format_error("FlatDocumentItem invalid format");
    }

    template <typename FormatContext>
    auto format(const utils::FlatDocumentItem& item, FormatContext& context) const -> decltype(context.out())
    {
        if (const auto* text = std::get_if<std::string>(&item.value))
        {
            if (json)
                return fmt::format_to(context.out(), "\"{}\":\"{}\"", item.key, utils::jsonEscaped(*text));
            return fmt::format_to(context.out(), "{}={}", item.key, *text);
        }
        const bool flag = std::get<bool>(item.value);
        if (json)
            return fmt::format_to(context.out(), "\"{}\":{}", item.key, flag ? "true" : "false");
        return fmt::format_to(context.out(), "{}={}", item.key, flag ? "true" : "false");
    }
};
