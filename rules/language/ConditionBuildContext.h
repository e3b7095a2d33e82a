#pragma once

#include <cstdint>
#include <utility>

#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/RuleMessages.h"

namespace rules
{

class IExpressionParserSite;

// What the condition builders share with the definition parser while one expression compiles:
// the engine's site, the caller's error record (the first error replaces what it held) and the
// rule's target platform (0 Windows, 1 OSX, 2 Linux, 3 Any).
struct ConditionBuildContext
{
    IExpressionParserSite& site;
    utils::ErrorInfo& error;
    std::uint32_t targetPlatform = 3;
};

// The builders' failure: the messages, placed at the node, replace what the caller's error record held.
inline void recordConditionError(const ConditionBuildContext& context, const pugi::xml_node& node,
                                 utils::LocalizedString messages)
{
    context.error = rulez::makeErrorInfo(node, std::move(messages), 0);
}

}  // namespace rules
