#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "ApiCall": the watched system function an event reports. It binds to every event;
// an event that is no API call (or one seen from a process of a chain) reads kNoApiCall.
class SystemApiCallProvider final : public PropertiesProviderCRT<SystemApiCallProvider>
{
public:
    enum Property : unsigned
    {
        ApiName = 0,
    };

    // No named function has this number.
    static constexpr std::uint16_t kNoApiCall = 16;

    static constexpr std::u16string_view kComponentName = u"ApiCall";
    static constexpr std::array<PropertyDescriptor, 1> kProperties{{
        {ApiName, u"ApiName", PT_Integer},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    // The function names, matched exactly (case included), then a few alternative spellings.
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

private:
    std::uint16_t m_apiCall = kNoApiCall;
};

std::unique_ptr<IPropertiesProvider> createSystemApiCallProvider();

}  // namespace rules
