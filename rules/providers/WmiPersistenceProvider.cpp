/*
 * Copies the texts of a WMI persistence event into members and answers typed property reads from
 * those copies. capture has to run before the reads: it lower-cases every text but the handler,
 * which is needed in two casings. An overload returns false for an index it does not serve and
 * while no event is bound.
 */
#include "rules/providers/WmiPersistenceProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/WmiPersistenceEvent.h"

namespace rules
{

namespace wmi_persistence_provider_detail
{

std::u16string lowered(std::u16string text)
{
    utils::toLowerInPlace(text);
    return text;
}

}  // namespace wmi_persistence_provider_detail

bool WmiPersistenceProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!bound())
        return false;
    switch (propertyIndex)
    {
    case TriggeringUserSid:
    case TriggeringUserName:
        // An event without a triggering user has no SID or name, so the read fails instead of
        // giving an empty text.
        if (!m_user)
            return false;
        view->value = propertyIndex == TriggeringUserSid ? m_user->sid : m_user->name;
        return true;
    case EventFilterName:
        view->value = m_filterName;
        return true;
    case Query:
        view->value = m_filterQuery;
        return true;
    case EventConsumerName:
        view->value = m_consumerName;
        return true;
    case Handler: {
        // m_handler keeps its recorded casing for CaseSensitiveHandler, so the lower-cased form
        // comes from the cache, with the lambda supplying the raw text.
        const auto text = m_texts.lookup(
            Handler, [this] { return std::optional<std::u16string>(m_handler); }, false);
        if (!text)
            return false;
        view->value = *text;
        return true;
    }
    default:
        return false;
    }
}

bool WmiPersistenceProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_CaseSensitiveString>* view)
{
    if (!bound() || propertyIndex != CaseSensitiveHandler)
        return false;
    view->value = m_handler;
    return true;
}

bool WmiPersistenceProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Integer>* view)
{
    if (!bound() || propertyIndex != TriggeringUserSidNameUse || !m_user)
        return false;
    view->value = m_user->sidNameUse;
    return true;
}

void WmiPersistenceProvider::capture(const events::WmiPersistenceEvent& persistence)
{
    using wmi_persistence_provider_detail::lowered;
    // Reset first, or an event without a user would keep the user of the event captured before it.
    m_user.reset();
    if (persistence.triggeringUser)
    {
        const events::UserInfo& user = *persistence.triggeringUser;
        m_user = TriggeringUser{lowered(user.userName), lowered(user.sid), static_cast<std::int32_t>(user.sidNameUse)};
    }
    m_filterName = lowered(persistence.filterName);
    m_filterQuery = lowered(persistence.filterQuery);
    m_consumerName = lowered(persistence.consumerName);
    m_handler = persistence.handler;
    // The cached handler text was made from the previous event and would otherwise be returned for
    // this one.
    m_texts.clear();
}

void WmiPersistenceProvider::clearCaptured()
{
    m_texts.clear();
}

std::unique_ptr<IPropertiesProvider> createWmiPersistenceProvider()
{
    return std::make_unique<WmiPersistenceProvider>();
}

}  // namespace rules
