#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

namespace web
{

// An object named by one UUID, or by a second UUID that qualifies it. Text form: "MAIN" or
// "SECOND--MAIN".
struct CompositeUuid
{
    boost::uuids::uuid main{};
    std::optional<boost::uuids::uuid> second;

    bool operator==(const CompositeUuid&) const = default;
};

// Splits at the first "--". Each part must be a whole UUID (utils::parseUuid's forms); anything else
// throws std::runtime_error. A nil main UUID throws HttpError 400.
CompositeUuid parseCompositeUuid(std::string_view text);
CompositeUuid parseCompositeUuid(std::u16string_view text);

// The same, with nothing instead of any of those errors.
std::optional<CompositeUuid> tryParseCompositeUuid(std::u16string_view text);

// The text form, each UUID as 8-4-4-4-12 lower-case hexadecimal digits.
std::string formatCompositeUuid(const CompositeUuid& value);

}  // namespace web
