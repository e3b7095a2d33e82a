#include "cloud/modinfo/UuidSetting.h"

#include <stdexcept>
#include <string>

#include <boost/uuid/string_generator.hpp>

namespace cloudutils
{

std::optional<boost::uuids::uuid> parseUuidSetting(std::string_view text)
{
    try
    {
        return boost::uuids::string_generator()(text.begin(), text.end());
    }
    catch (const std::runtime_error&)
    {
        // The generator's way of saying the text is malformed.
        return std::nullopt;
    }
}

std::optional<boost::uuids::uuid> parseUuidSetting(std::u16string_view text)
{
    // Any unit beyond ASCII is malformed here anyway; it must not turn into an accepted character.
    std::string narrow;
    narrow.reserve(text.size());
    for (char16_t unit : text)
    {
        if (unit > 0x7F)
            return std::nullopt;
        narrow.push_back(static_cast<char>(unit));
    }
    return parseUuidSetting(std::string_view(narrow));
}

}  // namespace cloudutils
