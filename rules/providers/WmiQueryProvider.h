#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "rules/providers/SingleEventProvider.h"

namespace rules
{

// The component "WmiQueryInfo": a WMI query that was run. Texts are lower-cased when captured; a
// context that examines a process of a chain is refused.
class WmiQueryProvider final : public SingleEventProvider<WmiQueryProvider, events::WmiQueryEvent>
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

    // Keeps what the properties read of the event.
    void capture(const events::WmiQueryEvent& event);

private:
    std::u16string m_query;
    bool m_local = false;
    std::u16string m_clientMachine;
};

std::unique_ptr<IPropertiesProvider> createWmiQueryProvider();

}  // namespace rules
