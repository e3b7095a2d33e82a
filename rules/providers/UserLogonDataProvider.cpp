/*
 * Answers conditions about how a user logged on and, for remote logons, from where. bind sends a
 * LogonEventVisitor through the context, and the visitor calls the capture overload that fits the
 * event. The remote capture builds on the local one and adds the host name and address. The
 * getters, one per value type, return false while unbound, for an index of another type and for a
 * detail the logon does not have. createSqlTranslator serves stored events instead and refuses
 * contexts it cannot translate for.
 */
#include "rules/providers/UserLogonDataProvider.h"

#include <cstring>
#include <utility>
#include <variant>

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/BindThroughVisitor.h"
#include "rules/providers/NamedIntegerValue.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/UserLogonDataProviderSQLTranslator.h"

namespace rules
{
namespace user_logon_provider_detail
{

// It overrides just the two logon visits, leaving other events to the behaviour of ConstVisitor.
// Each visit passes its own static event type, and that is what selects the matching capture
// overload.
class LogonEventVisitor final : public events::ConstVisitor
{
public:
    explicit LogonEventVisitor(UserLogonDataProvider& provider) : m_provider(provider) {}

    bool visitUserLogonActivityEvent(const events::UserLogonActivityEvent* event) override
    {
        m_provider.capture(*event);
        return true;
    }
    bool visitUserRemoteLogonActivityEvent(const events::UserRemoteLogonActivityEvent* event) override
    {
        m_provider.capture(*event);
        return true;
    }

private:
    UserLogonDataProvider& m_provider;
};

// The numbers are the Windows logon types and must equal what capture stores in m_logonType: a
// rule naming "RemoteInteractive" compares with 10. A type without a row, such as 1, cannot be
// written by name.
constexpr NamedIntegerValue kLogonTypeNames[] = {
    {u"Unknown", 0},
    {u"Interactive", 2},
    {u"Network", 3},
    {u"Batch", 4},
    {u"Service", 5},
    {u"Unlock", 7},
    {u"NetworkCleartext", 8},
    {u"NewCredentials", 9},
    {u"RemoteInteractive", 10},
    {u"CachedInteractive", 11},
};

// Works on a copy because the event's texts are const and toLowerInPlace changes its argument.
std::u16string lowerCased(const std::u16string& text)
{
    std::u16string lower = text;
    utils::toLowerInPlace(lower);
    return lower;
}

}  // namespace user_logon_provider_detail

void UserLogonDataProvider::capture(const events::UserLogonActivityEvent& event)
{
    m_logonType = static_cast<std::int32_t>(event.logonType);
    m_authenticationPackageName = user_logon_provider_detail::lowerCased(event.authenticationPackageName);
    m_logonProcessName = user_logon_provider_detail::lowerCased(event.logonProcessName);
    m_elevatedToken = event.elevatedToken;
    // A provider that captured a remote logon before would otherwise keep answering with that host
    // and address for a local one.
    m_hostname.reset();
    m_remoteAddress.reset();
}

void UserLogonDataProvider::capture(const events::UserRemoteLogonActivityEvent& event)
{
    // The cast selects the local overload; without it the call would resolve to this same function
    // and recurse without end. It has to run first, since it clears the host name and address that
    // are filled in below.
    capture(static_cast<const events::UserLogonActivityEvent&>(event));
    // Without a host name in the event, m_hostname stays unset from the call above and Hostname
    // gives no answer.
    if (event.hostname)
        m_hostname = user_logon_provider_detail::lowerCased(*event.hostname);
    m_remoteAddress = event.address;
}

bool UserLogonDataProvider::bind(IConditionEvaluationCtx& context)
{
    return bindThroughVisitor<user_logon_provider_detail::LogonEventVisitor>(context, *this, m_bound);
}

// Returns every captured field to its initial value, so optional details become unset instead of
// turning into false or empty text.
void UserLogonDataProvider::reset()
{
    m_bound = false;
    m_logonType = 0;
    m_authenticationPackageName.clear();
    m_logonProcessName.clear();
    m_elevatedToken.reset();
    m_hostname.reset();
    m_remoteAddress.reset();
}

bool UserLogonDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound)
        return false;
    switch (propertyIndex)
    {
    case LogonType:
        view->value = m_logonType;
        return true;
    case Port:
        // The port is withheld while the address variant holds its first alternative, even though
        // the port member exists then too.
        if (!m_remoteAddress || m_remoteAddress->address.index() == 0)
            return false;
        view->value = m_remoteAddress->port;
        return true;
    default:
        return false;
    }
}

bool UserLogonDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!m_bound)
        return false;
    switch (propertyIndex)
    {
    case Hostname:
        if (!m_hostname)
            return false;
        view->value = *m_hostname;
        return true;
    case AuthenticationPackageName:
        view->value = m_authenticationPackageName;
        return true;
    case LogonProcessName:
        view->value = m_logonProcessName;
        return true;
    default:
        return false;
    }
}

bool UserLogonDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpAddressV4>* view)
{
    if (!m_bound || propertyIndex != IpAddressV4 || !m_remoteAddress)
        return false;
    // get_if gives null when the variant holds another kind of address, so a logon from an IPv6
    // host does not answer IpAddressV4, nor the reverse.
    const auto* address = std::get_if<utils::IpV4Bytes>(&m_remoteAddress->address);
    if (address == nullptr)
        return false;
    // The bytes are copied in stored order without any swap: 10, 0, 0, 1 in the array lie as 10,
    // 0, 0, 1 in the value on every machine. The length comes from the destination, so the array
    // must be at least that long.
    std::memcpy(&view->value, address->data(), sizeof(view->value));
    return true;
}

bool UserLogonDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpAddressV6>* view)
{
    if (!m_bound || propertyIndex != IpAddressV6 || !m_remoteAddress)
        return false;
    const auto* address = std::get_if<utils::IpV6Bytes>(&m_remoteAddress->address);
    if (address == nullptr)
        return false;
    std::memcpy(view->value.data(), address->data(), view->value.size());
    return true;
}

bool UserLogonDataProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    // An unset token means unknown and returns false with the view untouched; a known non-elevated
    // logon returns true with the value false.
    if (!m_bound || propertyIndex != ElevatedToken || !m_elevatedToken)
        return false;
    view->value = *m_elevatedToken;
    return true;
}

bool UserLogonDataProvider::parseNamedValue(unsigned propertyIndex, std::u16string_view text,
                                            PropertyTypeValue<PT_Integer>& value)
{
    if (propertyIndex != LogonType)
        return false;
    return lookupNamedInteger(user_logon_provider_detail::kLogonTypeNames, text, value.value);
}

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
UserLogonDataProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    if (context == nullptr)
        throw UnsupportedRuleSyntax("UserLogonDataProviderSQLTranslator needs a translation context");
    // This test reads the context and therefore follows the null check. Logon details belong to
    // the event itself, so a condition scoped to a process is refused with an exception.
    if (context->conditionScope() == SqlConditionScope_EventProcess)
        throw UnsupportedRuleSyntax("UserLogonDataProviderSQLTranslator can not provide statements for processes!");
    return std::make_unique<UserLogonDataProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createUserLogonDataProvider()
{
    return std::make_unique<UserLogonDataProvider>();
}

}  // namespace rules
