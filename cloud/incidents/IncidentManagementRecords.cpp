#include "cloud/incidents/IncidentManagementRecords.h"

#include "Microservices/IncidentManagement/incidents_common.pb.h"

namespace kelvo_incidents
{

// Out of line: the object messages are complete only here.
IncidentUpdateOperations::IncidentUpdateOperations() = default;
IncidentUpdateOperations::IncidentUpdateOperations(IncidentUpdateOperations&&) noexcept = default;
IncidentUpdateOperations& IncidentUpdateOperations::operator=(IncidentUpdateOperations&&) noexcept = default;
IncidentUpdateOperations::~IncidentUpdateOperations() = default;

}  // namespace kelvo_incidents
