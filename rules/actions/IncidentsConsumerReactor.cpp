#include "rules/actions/IncidentsConsumerReactor.h"

#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "events/model/BaseEvent.h"
#include "rules/actions/IncidentDetector.h"

#include <exception>
#include <utility>

namespace rules
{

IncidentsConsumerReactor::IncidentsConsumerReactor(IReporting& reporting, std::function<void()> incidentsCallback)
    : m_reporting(reporting), m_incidentsCallback(std::move(incidentsCallback))
{
}

IncidentsConsumerReactor::~IncidentsConsumerReactor()
{
    if (m_incidentSeen && m_incidentsCallback)
    {
        m_reporting.debug("Incident event found invoking final act");
        try
        {
            m_incidentsCallback();
        }
        catch (...)
        {
            utils::logCaughtException(m_reporting,
                                      "Unexpected error was caught when handling incidents callback final act");
        }
    }
    m_incidentsCallback = nullptr;
}

bool IncidentsConsumerReactor::consume(events::BaseEvent& event)
{
    IncidentDetector detector;
    m_incidentSeen = event.accept(detector) || m_incidentSeen;
    return true;
}

}  // namespace rules
