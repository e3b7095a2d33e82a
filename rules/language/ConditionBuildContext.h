#pragma once

#include <cstdint>

#include "rules/definitions/ErrorInfo.h"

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

}  // namespace rules
