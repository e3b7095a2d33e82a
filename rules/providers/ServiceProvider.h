#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "Service": a Windows service installed or started. Every bind looks at the event
// anew (also from a process of a chain); the name is lower-cased when captured.
class ServiceProvider final : public PropertiesProviderCRT<ServiceProvider>
{
public:
    enum Property : unsigned
    {
        Name = 0,
        Type = 1,
        LoadType = 2,
    };

    static constexpr std::u16string_view kComponentName = u"Service";
    static constexpr std::array<PropertyDescriptor, 3> kProperties{{
        {Name, u"Name", PT_String},
        {Type, u"Type", PT_Integer},
        {LoadType, u"LoadType", PT_Integer},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    // Type: the service type names (DriverType 1 ... InteractiveShareProcess 288); LoadType: the start
    // kinds (BootLoad 0 ... DisabledLoad 4).
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    bool bind(IConditionEvaluationCtx& context) override;

private:
    bool m_captured = false;  // some service event was captured since construction
    std::u16string m_name;
    std::int32_t m_type = 0;
    std::int32_t m_loadType = 0;
};

std::unique_ptr<IPropertiesProvider> createServiceProvider();

}  // namespace rules
