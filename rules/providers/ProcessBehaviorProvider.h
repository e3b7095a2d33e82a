#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "ProcessBehavior": the kind of a behavioural file-operation detection (write and
// rename barriers, blob detection). Only the operation itself has one: a condition in a process
// scope is refused, and every other event unbinds the component.
class ProcessBehaviorProvider final : public PropertiesProviderCRT<ProcessBehaviorProvider>
{
public:
    enum Property : unsigned
    {
        FileOperations = 0,
    };

    static constexpr std::u16string_view kComponentName = u"ProcessBehavior";
    static constexpr std::array<PropertyDescriptor, 1> kProperties{{
        {FileOperations, u"FileOperations", PT_Integer},
    }};

    ProcessBehaviorProvider() = default;
    ProcessBehaviorProvider(const ProcessBehaviorProvider&) = default;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

private:
    bool m_bound = false;
    std::int32_t m_value = 0;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createProcessBehaviorProvider();

}  // namespace rules
