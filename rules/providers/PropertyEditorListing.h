#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rules/conditions/EPropertyType.h"

namespace rules
{

class PropertiesProviderSet;

// The value kind the rule editor shows for a property type: "string", "int", "bool", "value",
// "date" or "object"; empty for a number outside the types.
std::string_view propertyEditorKind(EPropertyType type) noexcept;

// One property the rule editor may offer.
struct EditorProperty
{
    std::u16string component;
    std::u16string property;
    std::string_view kind;
};

// Every component's properties for the rule editor, components in the set's order and properties
// in index order, typed for any target platform. For syntax version 2 the components and
// properties that ask not to be offered are left out.
std::vector<EditorProperty> listEditorProperties(const PropertiesProviderSet& providers, int syntaxVersion);

}  // namespace rules
