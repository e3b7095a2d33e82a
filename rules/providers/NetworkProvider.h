#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/utils/IpAddress.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace rules
{

// The component "Network": the remote and local addresses of a connection, its port, the URL or host
// name involved, the identified application protocol and whether the connection was inbound. It
// serves the TCP, protocol-identified and HTTP events and the firewall and blocked-address alarms,
// only while the rule looks at the operation (never a process of the chain). Texts are lower-cased
// when captured, as rule values are, so that they compare equal ignoring case.
class NetworkProvider : public PropertiesProviderCRT<NetworkProvider>
{
public:
    enum Property : unsigned
    {
        IpAddressV4 = 0,
        IpAddressV6 = 1,
        DestinationIpAddressV4 = 2,
        DestinationIpAddressV6 = 3,
        SourceIpAddressV4 = 4,
        SourceIpAddressV6 = 5,
        Port = 6,
        Url = 7,
        Hostname = 8,
        Protocol = 9,
        Inbound = 10,
    };

    static constexpr std::u16string_view kComponentName = u"Network";
    static constexpr std::array<PropertyDescriptor, 11> kProperties{{
        {IpAddressV4, u"IpAddressV4", PT_IpAddressV4},
        {IpAddressV6, u"IpAddressV6", PT_IpAddressV6},
        {DestinationIpAddressV4, u"DestinationIpAddressV4", PT_IpAddressV4},
        {DestinationIpAddressV6, u"DestinationIpAddressV6", PT_IpAddressV6},
        {SourceIpAddressV4, u"SourceIpAddressV4", PT_IpAddressV4},
        {SourceIpAddressV6, u"SourceIpAddressV6", PT_IpAddressV6},
        {Port, u"Port", PT_Integer},
        {Url, u"Url", PT_String},
        {Hostname, u"Hostname", PT_String},
        {Protocol, u"Protocol", PT_String},
        {Inbound, u"Inbound", PT_Bool},
    }};
    static constexpr std::array<EOperationType, 6> kAllowedOperationTypes{
        EOperationType::TcpIpConnect,
        EOperationType::TcpIpAccept,
        EOperationType::HttpRequest,
        EOperationType::DnsRequest,
        EOperationType::TcpIpProtocolIdentified,
        EOperationType::Detection,
    };

    NetworkProvider() = default;
    NetworkProvider(const NetworkProvider&) = default;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpAddressV4>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpAddressV6>* view) override;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

    // The lower-case name of an IP protocol number as a firewall detection reports it: the
    // registry's description for 0 to 142, "arp" for 0x4100, empty for anything else.
    static std::u16string_view ipProtocolName(std::uint16_t protocol) noexcept;

private:
    friend class NetworkProviderCapture;

    bool hasRemoteAddress() const noexcept;

    bool m_captured = false;
    utils::IpAddress m_remote;
    utils::IpAddress m_source;
    std::u16string m_url;
    std::u16string m_hostName;
    std::u16string m_protocol;
    bool m_inbound = false;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createNetworkProvider();

}  // namespace rules
