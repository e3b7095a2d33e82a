#pragma once

#include <cstdint>
#include <string_view>

#include "rules/conditions/PropertyType.h"
#include "rules/providers/PropertyTypeView.h"

namespace rules
{

// Typed access to the properties of type N of one rule component. Every provider has all sixteen
// bases; a base of a type the component has no property of answers false to every getProperty.
template <EPropertyType N>
class IPropertiesProviderBase
{
public:
    virtual ~IPropertiesProviderBase() = default;

    // Fills the view with the property's value for the bound object; false when the property is not
    // of type N, the provider is not bound, or the value is absent.
    virtual bool getProperty(unsigned propertyIndex, PropertyTypeView<N>* view)
    {
        (void)propertyIndex;
        (void)view;
        return false;
    }

    // The property's symbolic names (severity words, account kinds, ...) as values; tried only when
    // parseValue refuses the text. The default knows no names.
    virtual bool parseNamedValue(unsigned propertyIndex, std::u16string_view text, PropertyTypeValue<N>& value)
    {
        (void)propertyIndex;
        (void)text;
        (void)value;
        return false;
    }

    // Converts a rule's value text into a value of type N; true when the text is a valid value. The
    // default is the type's generic conversion; a component may prepare particular properties.
    virtual bool parseValue(unsigned propertyIndex, std::u16string_view text, PropertyTypeValue<N>& value,
                            std::uint32_t platform)
    {
        (void)propertyIndex;
        return PropertyType<N>::parseValue(text, value.value, platform);
    }
};

// Derives from the typed bases in the given order.
template <int... Ns>
class IPropertiesProviderCombine : public IPropertiesProviderBase<static_cast<EPropertyType>(Ns)>...
{
};

}  // namespace rules
