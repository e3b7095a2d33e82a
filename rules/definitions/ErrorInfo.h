#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/localization/LocalizedString.h"

namespace pugi
{
class xml_node;
}

namespace utils
{

// One problem found while reading a rule: a localized message and where the offending element
// stands in the rule text, in UTF-16 units (0: no element named; -1: position unknown).
struct ErrorInfo
{
    std::int64_t offset = 0;
    LocalizedString messages;
    std::uint32_t code = 0;
};

using ErrorInfoList = std::vector<ErrorInfo>;

}  // namespace utils

namespace rulez
{

// One-message lists with the argument kinds the rule readers need.
utils::LocalizedString makeLocalizedMessageList(std::int32_t messageId, std::string first, std::string second);
utils::LocalizedString makeLocalizedMessageListWithNumber(std::int32_t messageId, std::string text,
                                                          std::uint64_t number);
utils::LocalizedString makeLocalizedMessageListFromNumber(std::int32_t messageId, std::uint64_t number);
utils::LocalizedString makeLocalizedMessageListWithoutArguments(std::int32_t messageId);

// Error records at the position of a node.
utils::ErrorInfo makeErrorInfo(const pugi::xml_node& node, utils::LocalizedString messages, std::uint32_t code = 0);
utils::ErrorInfo makeErrorInfo(const pugi::xml_node& node, std::int32_t messageId);
utils::ErrorInfo makeErrorInfo(const pugi::xml_node& node, std::int32_t messageId, std::string text);
utils::ErrorInfo makeErrorInfo(const pugi::xml_node& node, std::int32_t messageId, std::string first,
                               std::string second);
utils::ErrorInfo makeErrorInfoWithNumber(const pugi::xml_node& node, std::int32_t messageId, std::string text,
                                         std::uint64_t number);
utils::ErrorInfo makeErrorInfoFromNumber(const pugi::xml_node& node, std::int32_t messageId, std::uint64_t number);

// Folds the errors of one read into one record for the user: nothing to do and true without
// errors; otherwise "Found error: ..." for one error (at its position) or "Found N errors." with
// a numbered line per error, and false.
bool combineParseErrors(const utils::ErrorInfoList& errors, utils::ErrorInfo& merged);

}  // namespace rulez
