#pragma once

#include <memory>

#include "cloud/incidents/ICloudIncidentReports.h"
#include "cloud/incidents/IncidentContextAssembly.h"

class IReporting;

namespace microservice_api
{
class IOperationContextFactory;
class OperationContext;
}  // namespace microservice_api

namespace kelvo_incidents
{

class IIncidentManagementApi;

// The rule engine's incidents sent to the cloud incident service as the service account. A local incident
// is created there once and linked to its cloud incident; later reports of it patch that incident with the
// local incident's objects, its context and a severity that only rises. When the service refuses the patch
// because its incident is closed, the detections open a new cloud incident and the local incident is linked
// to that one instead.
class KelvoIncidentReports final : public ICloudIncidentReports
{
public:
    KelvoIncidentReports(IReporting& reporting, std::shared_ptr<const IIncidentManagementApi> api,
                         std::shared_ptr<microservice_api::IOperationContextFactory> contexts,
                         ProcessTreeLimits limits);

    void report(const IncidentReportAreas& data, const RuleIncidentReport& report) override;

private:
    void create(const microservice_api::OperationContext& operation, da::IIncidentContextData& links,
                const RuleIncidentReport& report, const IncidentObjects& objects, const IncidentContext& context);

    IReporting& m_reporting;
    std::shared_ptr<const IIncidentManagementApi> m_api;
    std::shared_ptr<microservice_api::IOperationContextFactory> m_contexts;
    ProcessTreeLimits m_limits;
};

}  // namespace kelvo_incidents
