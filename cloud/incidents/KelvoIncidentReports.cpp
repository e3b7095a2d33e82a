#include "cloud/incidents/KelvoIncidentReports.h"

#include <exception>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Microservices/IncidentManagement/incidents_api.pb.h"
#include "cloud/incidents/IIncidentManagementApi.h"
#include "cloud/incidents/KelvoIncidentsApiError.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/OperationContext.h"
#include "common/reporting/IReporting.h"
#include "common/utils/UuidText.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IncidentRelatedObject.h"

namespace kelvo_incidents
{

namespace
{

// The Mitre techniques of the context's detections, each once, in the order they first appear.
std::vector<std::pair<std::string, std::string>> mitreFieldsOf(const IncidentContext& context)
{
    std::vector<std::pair<std::string, std::string>> fields;
    std::set<std::string> seen;
    for (const IndicatorContext& indicator : context.indicators)
        for (const auto& technique : indicator.mitreTechniques)
            if (seen.insert(technique.first).second)
                fields.push_back(technique);
    return fields;
}

}  // namespace

KelvoIncidentReports::KelvoIncidentReports(IReporting& reporting, std::shared_ptr<const IIncidentManagementApi> api,
                                           std::shared_ptr<microservice_api::IOperationContextFactory> contexts,
                                           ProcessTreeLimits limits)
    : m_reporting(reporting), m_api(std::move(api)), m_contexts(std::move(contexts)), m_limits(limits)
{
}

void KelvoIncidentReports::report(const IncidentReportAreas& data, const RuleIncidentReport& report)
{
    try
    {
        const std::vector<da::IncidentRelatedObject> local =
            data.incidents.getIncidentObjects(report.incidentId, std::nullopt, std::nullopt);
        const IncidentObjects objects =
            collectIncidentObjects({data.modules, data.alarms, data.computers, data.processes}, local);
        const IncidentContext context =
            fetchIncidentContext({data.context, data.alarms, data.processes}, m_reporting, m_limits, objects);
        const microservice_api::OperationContext operation = m_contexts->createContext();

        const std::optional<IncidentId> linked = data.incidents.getIncidentKelvoUuidByDbId(report.incidentId);
        if (linked && !linked->uuid.is_nil())
        {
            IncidentUpdateOperations operations;
            operations.incidentId = IncidentId{linked->uuid, report.tenant};
            operations.severityIfHigher = report.severity;
            operations.mitreFieldsToAdd = mitreFieldsOf(context);
            toIncidentObjects(objects, operations.objectsToAdd);
            try
            {
                m_api->update(operation, operations, &context);
                return;
            }
            catch (const KelvoIncidentClosedError& e)
            {
                // A closed incident stays closed: what happened since is a new incident.
                m_reporting.info("KELVO: incident {} is closed in the cloud; its new detections open another one: {}",
                                 utils::toUuidString(linked->uuid), e.what());
            }
        }
        create(operation, data.context, report, objects, context);
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "KELVO: incident {} could not be sent to the cloud incident service",
                                     report.incidentId);
    }
}

void KelvoIncidentReports::create(const microservice_api::OperationContext& operation, da::IIncidentContextData& links,
                                  const RuleIncidentReport& report, const IncidentObjects& objects,
                                  const IncidentContext& context)
{
    const boost::uuids::uuid created = m_api->create(
        operation, report.tenant, report.name, report.description, report.recommendedSteps, std::nullopt,
        report.severity, {}, objects, &context, mitreFieldsOf(context), report.timeTriggered, std::nullopt);
    if (!links.mapIncidentIdWithKelvoUuid(report.incidentId, created, report.tenant))
        m_reporting.debug("Couldn't map incident id to incident uuid!");
}

}  // namespace kelvo_incidents
