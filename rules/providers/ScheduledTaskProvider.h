#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "ScheduledTask": a scheduled task that was added. Every bind looks at the event
// anew (also from a process of a chain); the texts are lower-cased when captured.
class ScheduledTaskProvider final : public PropertiesProviderCRT<ScheduledTaskProvider>
{
public:
    enum Property : unsigned
    {
        Name = 0,
        Location = 1,
        Enabled = 2,
        Type = 3,
        Boundary = 4,
    };

    static constexpr std::u16string_view kComponentName = u"ScheduledTask";
    static constexpr std::array<PropertyDescriptor, 5> kProperties{{
        {Name, u"Name", PT_String},
        {Location, u"Location", PT_String},
        {Enabled, u"Enabled", PT_Bool},
        {Type, u"Type", PT_Integer},
        {Boundary, u"Boundary", PT_DateTime},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_DateTime>* view) override;
    // Type: "Unknown" 1, "Create" 0.
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    bool bind(IConditionEvaluationCtx& context) override;

private:
    bool m_captured = false;  // some task event was captured since construction
    std::u16string m_name;
    std::u16string m_location;
    bool m_enabled = false;
    std::int32_t m_type = 0;
    std::optional<std::int64_t> m_boundary;  // 100 ns ticks since 1970 UTC
};

std::unique_ptr<IPropertiesProvider> createScheduledTaskProvider();

}  // namespace rules
