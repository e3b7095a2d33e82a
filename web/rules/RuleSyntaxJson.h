#pragma once

#include <string>

namespace rules::xmlEditorUtils
{
struct RuleSyntax;
}

namespace web
{

// The reply of the rule editor's syntax route: {"syntax": {"tags", "properties", "types", "indentTags"}}.
std::string ruleSyntaxReplyJson(const rules::xmlEditorUtils::RuleSyntax& syntax);

}  // namespace web
