#pragma once

#include <string_view>

#include "web/handlers/IRuleBodyReader.h"

namespace application
{

// Reads a rule body with the rule language's own readers of descriptions, MITRE ids and malicious
// targets. The body is parsed with comments kept and its encoding detected.
class RuleBodyReader final : public web::IRuleBodyReader
{
public:
    web::RuleBodyTexts read(std::string_view body) const override;
};

}  // namespace application
