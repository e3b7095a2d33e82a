#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace rules::xmlEditorUtils
{

using RuleSyntaxOperators = std::unordered_map<std::u16string, std::vector<std::u16string>>;

// The comparison operators the rule editor offers per value type; each list keeps its order.
const RuleSyntaxOperators& ruleSyntaxOperators();

// The rule XML elements whose content the editor indents, in the order the editor lists them.
const std::vector<std::u16string>& ruleSyntaxIndentTags();

}  // namespace rules::xmlEditorUtils
