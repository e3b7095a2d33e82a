#pragma once

// The incident context as the incident service's object data. Only the incident client's sources include this
// header: it pulls in the generated schema headers.

#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "cloud/incidents/IncidentContext.h"

class IReporting;

namespace kelvo_incidents
{

// Appends the incident's modules, then its processes, then its detections to incident_objects_data; entries already there stay.
// A module or process missing from the records costs only that object and one Error line.
void serializeIncidentContext(const IncidentContext& context,
                              Taliso::Common::Microservices::IncidentManagement::CreateIncidentRequest& request,
                              IReporting& reporting);
void serializeIncidentContext(const IncidentContext& context,
                              Taliso::Common::Microservices::IncidentManagement::PatchIncidentRequest& request,
                              IReporting& reporting);

void serializeModule(Taliso::Common::Microservices::IncidentManagement::ModuleData& data, const ModuleContext& module);
void serializeProcess(Taliso::Common::Microservices::IncidentManagement::ProcessData& data,
                      const ProcessContext& process);
// Digests travel as raw bytes; an absent digest stays empty.
void serializeHash(Taliso::Common::Microservices::DetectionsAndResponse::Hash& hash,
                   const utils::UniqueModuleIdentifier& identifier);

}  // namespace kelvo_incidents
