#pragma once

#include "events/model/IEventsConsumer.h"

#include <functional>

class IReporting;

namespace rules
{

// Notices whether an upload batch produced an incident report and, when the batch ends (this
// consumer is destroyed), runs the incidents callback once. The callback's exceptions are logged and
// stay here: the end of a batch is no place for them to surface.
class IncidentsConsumerReactor : public events::IEventsConsumer
{
public:
    IncidentsConsumerReactor(IReporting& reporting, std::function<void()> incidentsCallback);
    ~IncidentsConsumerReactor() override;

    IncidentsConsumerReactor(const IncidentsConsumerReactor&) = delete;
    IncidentsConsumerReactor& operator=(const IncidentsConsumerReactor&) = delete;

    // Always true.
    bool consume(events::BaseEvent& event) override;

    bool incidentSeen() const noexcept { return m_incidentSeen; }

private:
    IReporting& m_reporting;
    std::function<void()> m_incidentsCallback;
    bool m_incidentSeen = false;
};

}  // namespace rules
