/*
 * Answers property reads from lower-cased copies of a WMI query event, which capture has to fill
 * first; without a bound event every read returns false.
 */
#include "rules/providers/WmiQueryProvider.h"

#include "common/utils/TextConversion.h"
#include "events/model/WmiQueryEvent.h"

namespace rules
{

bool WmiQueryProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_String>* view)
{
    if (!bound() || (propertyIndex != Query && propertyIndex != ClientMachineFQDN))
        return false;
    // The guard above lets only two indexes through, so whatever is not Query is
    // ClientMachineFQDN.
    view->value = propertyIndex == Query ? m_query : m_clientMachine;
    return true;
}

bool WmiQueryProvider::getProperty(unsigned propertyIndex, PropertyTypeView<PT_Bool>* view)
{
    if (!bound() || propertyIndex != IsLocal)
        return false;
    view->value = m_local;
    return true;
}

void WmiQueryProvider::capture(const events::WmiQueryEvent& query)
{
    // The event is const, so the text is copied first and lower-cased in the copy.
    m_query = query.query;
    utils::toLowerInPlace(m_query);
    m_local = query.local;
    m_clientMachine = query.clientMachineFQDN;
    utils::toLowerInPlace(m_clientMachine);
}

std::unique_ptr<IPropertiesProvider> createWmiQueryProvider()
{
    return std::make_unique<WmiQueryProvider>();
}

}  // namespace rules
