#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>

namespace da
{
class IAlarmDetailsData;
class IComputersData;
class IIncidentContextData;
class IIncidentsData;
class IModuleInformationData;
class IProcessesData;
}  // namespace da

namespace kelvo_incidents
{

// A rule's incident report once its detections are in the local incident that keeps them.
struct RuleIncidentReport
{
    std::int32_t incidentId = -1;
    // The tenant of the computer the detections were raised on; nil outside any tenant.
    boost::uuids::uuid tenant{};
    std::string name;
    std::string description;
    std::string recommendedSteps;
    // Local incident severity: 0 low, 1 medium, 2 high.
    int severity = 0;
    // 100-ns ticks since 1970 UTC.
    std::optional<std::int64_t> timeTriggered;
};

// The data-access areas a report reads and links the incidents in, views of one object.
struct IncidentReportAreas
{
    // The local incident's objects and the cloud incident it is linked to.
    da::IIncidentsData& incidents;
    // The incident's context, and the link to a newly created cloud incident.
    da::IIncidentContextData& context;
    // The objects' records: modules, detections, computers and processes.
    da::IModuleInformationData& modules;
    da::IAlarmDetailsData& alarms;
    da::IComputersData& computers;
    da::IProcessesData& processes;
};

// Keeps the rule engine's incidents in the cloud incident service as well.
class ICloudIncidentReports
{
public:
    virtual ~ICloudIncidentReports() = default;

    // Creates the local incident's cloud incident, or adds the local incident's objects to it. A failure is
    // logged and leaves the local incident as it is; nothing is thrown.
    virtual void report(const IncidentReportAreas& data, const RuleIncidentReport& report) = 0;
};

}  // namespace kelvo_incidents
