#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

#include "common/localization/LocalizedString.h"
#include "rules/definitions/LocalizedException.h"

namespace utils::xml
{

// A rule or exclusion document that cannot be read, with the position of the offending element
// (UTF-16 units into the parsed text; 0 when not known).
class ParsingError : public rules::LocalizedExceptionBase<std::logic_error>
{
public:
    explicit ParsingError(LocalizedString message, std::int64_t offset = 0);
    explicit ParsingError(std::int32_t messageId);
    ParsingError(std::int32_t messageId, std::string argument);

    // A child of a container that is none of the two elements the container may hold.
    static ParsingError unknownTag(std::string container, std::string first, std::string second);

    std::int64_t offset = 0;
};

// Not an error: the element is not the structure a reader tries, so the caller tries the next one.
// It is never shown to anyone.
class NotForThisStructError : public ParsingError
{
public:
    NotForThisStructError();
};

}  // namespace utils::xml
