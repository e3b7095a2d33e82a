#pragma once

#include <string_view>

#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>
#include <fmt/xchar.h>

#include "common/utils/TypedUuid.h"
#include "common/utils/UuidText.h"

// A UUID prints as its 36-character lower-case text; fill, alignment, width and precision then apply
// to that text as to any string. Narrow and UTF-16 format strings alike.
template <>
struct fmt::formatter<boost::uuids::uuid, char> : fmt::formatter<std::string_view, char>
{
    template <typename FormatContext>
    auto format(const boost::uuids::uuid& uuid, FormatContext& ctx) const
    {
        return fmt::formatter<std::string_view, char>::format(utils::toUuidString(uuid), ctx);
    }
};

template <>
struct fmt::formatter<boost::uuids::uuid, char16_t> : fmt::formatter<std::u16string_view, char16_t>
{
    template <typename FormatContext>
    auto format(const boost::uuids::uuid& uuid, FormatContext& ctx) const
    {
        return fmt::formatter<std::u16string_view, char16_t>::format(utils::toUuidWString(uuid), ctx);
    }
};

// Typed UUIDs print as their plain UUID.
template <typename Tag, typename Char>
struct fmt::formatter<utils::uuidtags::TypedUuid<Tag>, Char> : fmt::formatter<boost::uuids::uuid, Char>
{
};
