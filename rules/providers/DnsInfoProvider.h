#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "rules/providers/PropertiesProviderCRT.h"

namespace events
{
class DnsResolveEvent;
}  // namespace events

namespace rules
{

// The component "DnsInfo": the name a DNS lookup asked for and the answers it got. Only DNS lookup
// events carry it, and never a process of a chain. Everything is copied at bind, so the provider
// keeps no pointer into the event. The query and the answer names are kept lower-cased, the form in
// which rule values are compared.
class DnsInfoProvider final : public PropertiesProviderCRT<DnsInfoProvider>
{
public:
    enum Property : unsigned
    {
        DnsQuery = 0,
        DnsQueryLength = 1,
        DnsResponseIpAddressV4 = 2,
        DnsResponseIpAddressV6 = 3,
        DnsResponseString = 4,
        DnsResponsesLength = 5,
        DnsResponseType = 6,
    };

    static constexpr std::u16string_view kComponentName = u"DnsInfo";
    static constexpr std::array<PropertyDescriptor, 7> kProperties{{
        {DnsQuery, u"DnsQuery", PT_String},
        {DnsQueryLength, u"DnsQueryLength", PT_UnsignedInteger},
        {DnsResponseIpAddressV4, u"DnsResponseIpAddressV4", PT_IpV4AddressesSet},
        {DnsResponseIpAddressV6, u"DnsResponseIpAddressV6", PT_IpV6AddressesSet},
        {DnsResponseString, u"DnsResponseString", PT_StringsSet},
        {DnsResponsesLength, u"DnsResponsesLength", PT_Integer},
        {DnsResponseType, u"DnsResponseType", PT_DnsResponseTypeSet},
    }};

    DnsInfoProvider() = default;
    DnsInfoProvider(const DnsInfoProvider&) = default;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpV4AddressesSet>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpV6AddressesSet>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_DnsResponseTypeSet>* view) override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;

    // Copies what the properties need from the lookup; the sets grow until the next reset.
    void capture(const events::DnsResolveEvent& event);

private:
    bool m_bound = false;
    std::u16string m_query;
    std::set<std::u16string> m_responseStrings;
    std::set<std::uint32_t> m_ipV4Addresses;  // network byte order
    std::set<IpV6AddressBytes> m_ipV6Addresses;
    std::int32_t m_responsesLength = 0;
    std::set<std::uint32_t> m_responseTypes;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createDnsInfoProvider();

}  // namespace rules
