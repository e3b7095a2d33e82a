#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "rules/providers/IPropertiesProvider.h"
#include "rules/providers/PropertyDescriptor.h"
#include "rules/providers/PropertyNameMap.h"

namespace rules
{

// The common half of every concrete provider, built from the final class's static description:
//   static constexpr std::u16string_view kComponentName;           the component value of rules
//   static constexpr std::array<PropertyDescriptor, N> kProperties;  the property table, in index order
//   static constexpr std::array<EOperationType, M> kAllowedOperationTypes;  optional; absent: anywhere
// It answers clone (a copy of the final class, captured state and `bound` included), findProperty
// through the case-insensitive name map, propertyName, propertyType, propertyCount, componentName,
// isPropertyCacheable and allowedOperationTypes. bind stays for the final class; reset does nothing
// unless the final class says otherwise. `Base` lets a component family put its own level between.
template <class Final, class Base = IPropertiesProvider>
class PropertiesProviderCRT : public Base
{
public:
    PropertiesProviderCRT()
    {
        static_assert(isWellFormedPropertyTable(Final::kProperties),
                      "each property row must carry its own position as index and a name");
    }
    PropertiesProviderCRT(const PropertiesProviderCRT&) = default;
    PropertiesProviderCRT& operator=(const PropertiesProviderCRT&) = default;

    std::unique_ptr<IPropertiesProvider> clone() const override
    {
        return std::make_unique<Final>(static_cast<const Final&>(*this));
    }

    bool findProperty(std::u16string_view name, unsigned& propertyIndex) const override
    {
        return nameMap().find(name, propertyIndex);
    }

    EPropertyType propertyType(unsigned propertyIndex, std::uint32_t platform) const override
    {
        (void)platform;
        return propertyIndex < Final::kProperties.size() ? Final::kProperties[propertyIndex].type : PT_String;
    }

    const char16_t* propertyName(unsigned propertyIndex) const override
    {
        return propertyIndex < Final::kProperties.size() ? Final::kProperties[propertyIndex].name : nullptr;
    }

    unsigned propertyCount() const override { return static_cast<unsigned>(Final::kProperties.size()); }

    bool isPropertyCacheable(unsigned propertyIndex) const override
    {
        return propertyIndex < Final::kProperties.size() ? Final::kProperties[propertyIndex].cacheable : true;
    }

    std::u16string_view componentName() const override { return Final::kComponentName; }

    std::span<const EOperationType> allowedOperationTypes() const override
    {
        if constexpr (requires { Final::kAllowedOperationTypes; })
            return std::span<const EOperationType>(Final::kAllowedOperationTypes);
        else
            return {};
    }

protected:
    // Built on first use (thread-safe) and only read afterwards.
    static const PropertyNameMap& nameMap()
    {
        static const PropertyNameMap map(std::span<const PropertyDescriptor>(Final::kProperties));
        return map;
    }
};

}  // namespace rules
