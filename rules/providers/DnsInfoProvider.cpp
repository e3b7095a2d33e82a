/*
 * Turns a DNS lookup event into typed values that rule conditions can read. bind passes the event
 * to a visitor, which calls capture to copy the query and to sort the replies by kind into ordered
 * sets. Each getProperty overload serves the one property of its value type and answers only while
 * a lookup is bound. reset has to run between two lookups, because capture only adds to the sets.
 */
#include "rules/providers/DnsInfoProvider.h"

#include <cstring>
#include <variant>

#include "common/utils/TextConversion.h"
#include "events/model/ConstVisitor.h"
#include "events/model/DnsResolveEvent.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/engine/IConditionEvaluationCtx.h"
#include "rules/providers/BindThroughVisitor.h"
#include "rules/sql/DnsInfoProviderSQLTranslator.h"
#include "rules/sql/ISqlTranslationContext.h"

namespace rules
{
namespace dns_provider_detail
{

// Answers DNS lookups only and copies them into the provider.
class DnsEventVisitor final : public events::ConstVisitor
{
public:
    explicit DnsEventVisitor(DnsInfoProvider& provider) : m_provider(provider) {}

    bool visitDnsResolveEvent(const events::DnsResolveEvent* event) override
    {
        m_provider.capture(*event);
        return true;
    }

private:
    DnsInfoProvider& m_provider;
};

}  // namespace dns_provider_detail

void DnsInfoProvider::capture(const events::DnsResolveEvent& event)
{
    m_query = event.query;
    utils::toLowerInPlace(m_query);
    // The size of all replies written as one text, not the number of replies. Without replies it
    // is 0 and no text is built.
    m_responsesLength = event.replies.empty() ? 0 : static_cast<std::int32_t>(event.repliesText(false).size());
    for (const events::DnsReply& reply : event.replies)
    {
        if (const auto* v4 = std::get_if<events::DnsIpv4Answer>(&reply))
        {
            std::uint32_t address = 0;
            std::memcpy(&address, v4->address.data(), sizeof(address));
            m_ipV4Addresses.insert(address);
            // 1 is the DNS record type A; the set holds it once however many IPv4 answers came.
            m_responseTypes.insert(1);
        }
        else if (const auto* v6 = std::get_if<events::DnsIpv6Answer>(&reply))
        {
            m_ipV6Addresses.insert(v6->address);
            // 28 is the DNS record type AAAA.
            m_responseTypes.insert(28);
        }
        else if (const auto* named = std::get_if<events::DnsNameAnswer>(&reply))
        {
            // Recorded before the name is looked at, so an answer with an empty name still counts
            // for its type.
            m_responseTypes.insert(named->type);
            if (!named->name.empty())
            {
                // Copied because the event is const and the lower-casing works in place. Names
                // that differ only in case become one entry.
                std::u16string name = named->name;
                utils::toLowerInPlace(name);
                m_responseStrings.insert(std::move(name));
            }
        }
        else
        {
            // Of other answers only the type number is kept, not their data.
            m_responseTypes.insert(reply.type());
        }
    }
}

bool DnsInfoProvider::bind(IConditionEvaluationCtx& context)
{
    return bindThroughVisitor<dns_provider_detail::DnsEventVisitor>(context, *this, m_bound);
}

void DnsInfoProvider::reset()
{
    // The query and the length are overwritten by the next capture; the sets would accumulate.
    m_bound = false;
    m_responseStrings.clear();
    m_ipV4Addresses.clear();
    m_ipV6Addresses.clear();
    m_responseTypes.clear();
}

bool DnsInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    // m_bound must be tested because reset leaves the old query in place; without the test an
    // earlier lookup's name could be returned.
    if (!m_bound || propertyIndex != DnsQuery)
        return false;
    view->value = m_query;
    return true;
}

bool DnsInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_UnsignedInteger>* view)
{
    if (!m_bound || propertyIndex != DnsQueryLength)
        return false;
    view->value = m_query.size();
    return true;
}

bool DnsInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!m_bound || propertyIndex != DnsResponsesLength)
        return false;
    view->value = m_responsesLength;
    return true;
}

bool DnsInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_StringsSet>* view)
{
    if (!m_bound || propertyIndex != DnsResponseString)
        return false;
    view->value = OrderedSetView<std::u16string>(m_responseStrings);
    return true;
}

bool DnsInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpV4AddressesSet>* view)
{
    if (!m_bound || propertyIndex != DnsResponseIpAddressV4)
        return false;
    view->value = OrderedSetView<std::uint32_t>(m_ipV4Addresses);
    return true;
}

bool DnsInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_IpV6AddressesSet>* view)
{
    if (!m_bound || propertyIndex != DnsResponseIpAddressV6)
        return false;
    view->value = OrderedSetView<IpV6AddressBytes>(m_ipV6Addresses);
    return true;
}

bool DnsInfoProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_DnsResponseTypeSet>* view)
{
    if (!m_bound || propertyIndex != DnsResponseType)
        return false;
    view->value = OrderedSetView<std::uint32_t>(m_responseTypes);
    return true;
}

std::unique_ptr<IRulesPropertiesProvidersSQLTranslator>
DnsInfoProvider::createSqlTranslator(const ISqlTranslationContext* context) const
{
    if (context == nullptr)
        throw UnsupportedRuleSyntax("DnsInfoProviderSQLTranslator needs a translation context");
    // A lookup belongs to the event and not to a process of its chain, so a condition in process
    // scope is refused here instead of being translated.
    if (context->conditionScope() == SqlConditionScope_EventProcess)
        throw UnsupportedRuleSyntax("DnsInfoProviderSQLTranslator can not provide statements for processes!");
    return std::make_unique<DnsInfoProviderSQLTranslator>(*context);
}

std::unique_ptr<IPropertiesProvider> createDnsInfoProvider()
{
    return std::make_unique<DnsInfoProvider>();
}

}  // namespace rules
