#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "OpenProcess": the access a process asked for when it opened another process. It
// binds when the event is a process opening with at least one access bit.
class OpenProcessProvider final : public PropertiesProviderCRT<OpenProcessProvider>
{
public:
    enum Property : unsigned
    {
        AccessRight = 0,
    };

    static constexpr std::u16string_view kComponentName = u"OpenProcess";
    static constexpr std::array<PropertyDescriptor, 1> kProperties{{
        {AccessRight, u"AccessRight", PT_Integer},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    // The process access-right constants (PROCESS_ALL_ACCESS, PROCESS_VM_WRITE, SYNCHRONIZE, ...).
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

private:
    std::uint32_t m_accessRights = 0;
};

std::unique_ptr<IPropertiesProvider> createOpenProcessProvider();

}  // namespace rules
