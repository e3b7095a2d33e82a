#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/utils/IpAddress.h"
#include "rules/providers/PropertiesProviderCRT.h"

namespace events
{
class UserLogonActivityEvent;
class UserRemoteLogonActivityEvent;
}  // namespace events

namespace rules
{

// The component "UserLogonData": how a user logged on (logon type, authentication package, logon
// process, elevated token) and, for a remote logon, the remote host's name, address and port. Only
// logon events carry it, never a process of a chain. The texts are kept lower-cased, the form in
// which rule values are compared.
class UserLogonDataProvider final : public PropertiesProviderCRT<UserLogonDataProvider>
{
public:
    enum Property : unsigned
    {
        LogonType = 0,
        Hostname = 1,
        Port = 2,
        IpAddressV4 = 3,
        IpAddressV6 = 4,
        AuthenticationPackageName = 5,
        LogonProcessName = 6,
        ElevatedToken = 7,
    };

    static constexpr std::u16string_view kComponentName = u"UserLogonData";
    static constexpr std::array<PropertyDescriptor, 8> kProperties{{
        {LogonType, u"LogonType", PT_Integer},
        {Hostname, u"Hostname", PT_String},
        {Port, u"Port", PT_Integer},
        {IpAddressV4, u"IpAddressV4", PT_IpAddressV4},
        {IpAddressV6, u"IpAddressV6", PT_IpAddressV6},
        {AuthenticationPackageName, u"AuthenticationPackageName", PT_String},
        {LogonProcessName, u"LogonProcessName", PT_String},
        {ElevatedToken, u"ElevatedToken", PT_Bool},
    }};

    UserLogonDataProvider() = default;
    UserLogonDataProvider(const UserLogonDataProvider&) = default;

    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpAddressV4>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpAddressV6>* view) override;
    bool getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view) override;
    // The Windows logon type names ("Interactive", "RemoteInteractive", ...) for LogonType.
    bool parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                         PropertyTypeValue<PT_Integer>& value) override;

    bool bind(IConditionEvaluationCtx& context) override;
    void reset() override;

    std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
    createSqlTranslator(const ISqlTranslationContext* context) const override;

    // Copies the logon's details; a local logon has no host and no address.
    void capture(const events::UserLogonActivityEvent& event);
    void capture(const events::UserRemoteLogonActivityEvent& event);

private:
    bool m_bound = false;
    std::int32_t m_logonType = 0;
    std::u16string m_authenticationPackageName;
    std::u16string m_logonProcessName;
    std::optional<bool> m_elevatedToken;
    std::optional<std::u16string> m_hostname;
    std::optional<utils::IpAddress> m_remoteAddress;
};

// The prototype the rule loading gives a new engine.
std::unique_ptr<IPropertiesProvider> createUserLogonDataProvider();

}  // namespace rules
