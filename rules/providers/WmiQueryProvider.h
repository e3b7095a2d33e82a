#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "WmiQueryInfo": a WMI query that was run. Texts are lower-cased when captured; a
// context that examines a process of a chain is refused.
class WmiQueryProvider final : public PropertiesProviderCRT<WmiQueryProvider>
{
public:
    enum Property : unsigned
    {
        Query = 0,
        IsLocal = 1,
        ClientMachineFQDN = 2,
    };

    static constexpr std::u16string_view kComponentName = u"WmiQueryInfo";
    static constexpr std::array<PropertyDescriptor, 3> kProperties{{
        {Query, u"Query", PT_String},
        {IsLocal, u"IsLocal", PT_Bool},
        {ClientMachineFQDN, u"ClientMachineFQDN", PT_String},
    }};

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

private:
    bool m_bound = false;
    std::u16string m_query;
    bool m_local = false;
    std::u16string m_clientMachine;
};

std::unique_ptr<IPropertiesProvider> createWmiQueryProvider();

}  // namespace rules
