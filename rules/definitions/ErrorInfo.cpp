/*
 * Builds localized messages and error records for the rule readers, and folds a list of such
 * records into one. The makeErrorInfo variants differ in their message arguments: they build a
 * one-message list and end in the overload that takes a ready list, which is where the node's
 * offset is looked up.
 */
#include "rules/definitions/ErrorInfo.h"

#include <utility>

#include <pugixml.hpp>

#include "common/localization/LocalizedStringContent.h"
#include "rules/definitions/RuleMessages.h"
#include "rules/definitions/XmlHelpers.h"

namespace rulez
{

utils::LocalizedString makeLocalizedMessageList(std::int32_t messageId, std::string first, std::string second)
{
    utils::LocalizedString message;
    utils::addLocalizedMessageWith(message, messageId, std::move(first), std::move(second));
    return message;
}

utils::LocalizedString makeLocalizedMessageListWithNumber(std::int32_t messageId, std::string text,
                                                          std::uint64_t number)
{
    utils::LocalizedString message;
    // std::uint64_t is unsigned long on some platforms; the cast gives the message argument one
    // type everywhere.
    utils::addLocalizedMessageWith(message, messageId, std::move(text), static_cast<unsigned long long>(number));
    return message;
}

utils::LocalizedString makeLocalizedMessageListFromNumber(std::int32_t messageId, std::uint64_t number)
{
    utils::LocalizedString message;
    utils::addLocalizedMessageWith(message, messageId, static_cast<unsigned long long>(number));
    return message;
}

utils::LocalizedString makeLocalizedMessageListWithoutArguments(std::int32_t messageId)
{
    utils::LocalizedString message;
    utils::addLocalizedMessage(message, messageId);
    return message;
}

utils::ErrorInfo makeErrorInfo(const pugi::xml_node& node, utils::LocalizedString messages, std::uint32_t code)
{
    return utils::ErrorInfo{utils::xml::nodeOffset(node), std::move(messages), code};
}

utils::ErrorInfo makeErrorInfo(const pugi::xml_node& node, std::int32_t messageId)
{
    return makeErrorInfo(node, makeLocalizedMessageListWithoutArguments(messageId));
}

utils::ErrorInfo makeErrorInfo(const pugi::xml_node& node, std::int32_t messageId, std::string text)
{
    return makeErrorInfo(node, utils::makeLocalizedMessageList(messageId, std::move(text)));
}

utils::ErrorInfo makeErrorInfo(const pugi::xml_node& node, std::int32_t messageId, std::string first,
                               std::string second)
{
    return makeErrorInfo(node, makeLocalizedMessageList(messageId, std::move(first), std::move(second)));
}

utils::ErrorInfo makeErrorInfoWithNumber(const pugi::xml_node& node, std::int32_t messageId, std::string text,
                                         std::uint64_t number)
{
    return makeErrorInfo(node, makeLocalizedMessageListWithNumber(messageId, std::move(text), number));
}

utils::ErrorInfo makeErrorInfoFromNumber(const pugi::xml_node& node, std::int32_t messageId, std::uint64_t number)
{
    return makeErrorInfo(node, makeLocalizedMessageListFromNumber(messageId, number));
}

bool combineParseErrors(const utils::ErrorInfoList& errors, utils::ErrorInfo& merged)
{
    // merged is left untouched here, so the caller must go by the return value.
    if (errors.empty())
        return true;
    utils::LocalizedString message;
    if (errors.size() == 1)
    {
        // The error's own messages go in as the argument, nested inside the outer message.
        utils::addLocalizedMessageWith(message, rulez::msg::oneError, errors.front().messages);
        merged.offset = errors.front().offset;
    }
    else
    {
        // No single position fits several errors, so merged.offset is not written; a fresh record
        // keeps 0, which means no element is named.
        utils::addLocalizedMessageWith(message, rulez::msg::errorCount, static_cast<unsigned long long>(errors.size()));
        unsigned long long position = 0;
        // Numbering starts at 1 since position is raised before use: three errors give the count
        // line with 3, then items 1, 2 and 3 in list order.
        for (const auto& error : errors)
            utils::addLocalizedMessageWith(message, rulez::msg::errorItem, ++position, error.messages);
    }
    merged.messages = std::move(message);
    return false;
}

}  // namespace rulez
