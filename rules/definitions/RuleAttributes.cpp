/*
 * Reads typed values from the attributes of rule elements and ties failures to the element's
 * position. readRequiredAttribute reports through an ErrorInfo and its result, while the number
 * and duration readers throw a ParsingError, so a caller that must not throw has to catch it.
 * readCount builds on readUnsignedAttribute and adds the ban on 0.
 */
#include "rules/definitions/RuleAttributes.h"

#include <cwctype>
#include <limits>
#include <optional>

#include "common/utils/DurationText.h"
#include "common/utils/TextConversion.h"
#include "rules/definitions/ParsingError.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/XmlHelpers.h"

namespace rulez
{

namespace
{

[[noreturn]] void throwAt(const pugi::xml_node& node, utils::LocalizedString message)
{
    throw utils::xml::ParsingError(std::move(message), utils::xml::nodeOffset(node));
}

std::optional<std::uint32_t> parseUnsigned(std::u16string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i])) != 0)
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    const std::size_t firstDigit = i;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
    {
        // The range is checked after each digit, so value is at most 4294967295 before the next
        // step and the 64-bit product cannot wrap: 4294967296 is refused at its last digit.
        value = value * 10 + static_cast<std::uint64_t>(text[i] - u'0');
        if (value > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    // Rejects empty text and a lone sign; "12abc" gives 12, since what follows the digits is not
    // looked at.
    if (i == firstDigit)
        return std::nullopt;
    // strtoul negates in the unsigned type.
    const auto result = static_cast<std::uint32_t>(value);
    // "-1" becomes 4294967295, so a minus sign is not an error and such a value also passes a
    // check for 0.
    return negative ? static_cast<std::uint32_t>(0u - result) : result;
}

}  // namespace

bool readRequiredAttribute(std::u16string& value, const pugi::xml_node& node, const char* attributeName,
                           utils::ErrorInfo& error)
{
    value = utils::xml::wideAttribute(node, attributeName);
    if (!value.empty())
        return true;
    error = makeErrorInfo(node, msg::missingAttribute, std::string(attributeName));
    // Overwrites the code that makeErrorInfo may have set, so this error goes out with code 0.
    error.code = 0;
    return false;
}

std::uint32_t readUnsignedAttribute(const pugi::xml_node& node, const char* attributeName)
{
    const pugi::xml_attribute attribute = node.attribute(attributeName);
    if (!attribute)
        throwAt(node, utils::makeLocalizedMessageList(msg::missingAttribute, std::string(attributeName)));
    const auto value = parseUnsigned(utils::toWideReplacing(attribute.value()));
    if (!value)
        throwAt(node, makeLocalizedMessageList(msg::invalidValue, std::string(attribute.value()),
                                               std::string(attributeName)));
    return *value;
}

utils::Ticks readDurationAttribute(const pugi::xml_node& node, const char* attributeName)
{
    // An absent attribute reads as empty text and is left to parseDuration to judge.
    const std::string text = node.attribute(attributeName).value();
    utils::Ticks duration{};
    if (!utils::parseDuration(text, duration))
        throwAt(node, utils::makeLocalizedMessageList(msg::invalidDuration, text));
    return duration;
}

std::uint32_t readCount(const pugi::xml_node& node)
{
    const std::uint32_t count = readUnsignedAttribute(node, "count");
    if (count == 0)
        throwAt(node, makeLocalizedMessageList(msg::invalidValue, std::string("0"), std::string("count")));
    return count;
}

}  // namespace rulez
