#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "cloud/incidents/IncidentContext.h"
#include "cloud/incidents/IncidentManagementRecords.h"
#include "cloud/incidents/IncidentObjects.h"

class IReporting;

namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace microservice_api
{
class OperationContext;
struct MicroserviceChannel;
}  // namespace microservice_api

namespace Taliso::Common::Microservices::IncidentManagement
{
class IncidentFilter;
class ListIncidentsRequest_Ordering;
class DashboardFilter;
}  // namespace Taliso::Common::Microservices::IncidentManagement

namespace kelvo_incidents
{

using IncidentFilterMessage = Taliso::Common::Microservices::IncidentManagement::IncidentFilter;
using IncidentOrdering = Taliso::Common::Microservices::IncidentManagement::ListIncidentsRequest_Ordering;
using DashboardFilterMessage = Taliso::Common::Microservices::IncidentManagement::DashboardFilter;

// The incidents kept in the cloud incident service. Every call throws KelvoIncidentsApiError (or one of its
// refinements) when the service does not answer OK, KelvoIncidentNotFoundError when it has no such incident;
// identifiers in a reply that are no UUIDs throw std::runtime_error.
class IIncidentManagementApi
{
public:
    using Context = microservice_api::OperationContext;

    virtual ~IIncidentManagementApi() = default;

    virtual bool isEnabled() const = 0;
    // KelvoIncidentClosedError when the incident is closed, KelvoIncidentNotActiveError for another refusal.
    // With an incident context, only the devices of objectsToAdd are sent as objects: the context carries the
    // records of the rest.
    virtual void update(const Context& context, const IncidentUpdateOperations& operations,
                        const IncidentContext* incidentContext) const = 0;
    // Every incident is tried; the ones the service did not delete come back, each with its reason.
    [[nodiscard]] virtual std::vector<DeleteFailure>
    deleteIncidents(const Context& context, const std::vector<boost::uuids::uuid>& ids) const = 0;
    // Closing needs a reason; an unknown status or a closing without reason throws std::runtime_error unsent.
    virtual void updateStatus(const Context& context, int status, std::optional<int> closeReason,
                              std::optional<std::string> comment, const boost::uuids::uuid& user,
                              const std::vector<IncidentId>& incidents) const = 0;
    virtual boost::uuids::uuid create(const Context& context, const boost::uuids::uuid& tenant, const std::string& name,
                                      const std::string& description, const std::string& recommendedSteps,
                                      const std::optional<boost::uuids::uuid>& assignee, int severity,
                                      const std::vector<std::string>& tags, const IncidentObjects& objects,
                                      const IncidentContext* incidentContext,
                                      const std::vector<std::pair<std::string, std::string>>& mitreFields,
                                      std::optional<std::int64_t> timeTriggered,
                                      const std::optional<std::string>& zozIncidentType) const = 0;
    virtual IncidentList list(const Context& context, const std::string& pageToken, std::int32_t pageSize,
                              const std::vector<IncidentFilterMessage>& filters,
                              const IncidentOrdering& ordering) const = 0;
    // Nothing when the service has no such incident.
    virtual std::optional<IncidentDetail> getDetails(const Context& context, const IncidentId& id) const = 0;
    // Report flags: 1 by severity, 2 by status, 4 by author, 8 by date.
    virtual IncidentDashboard getDashboard(const Context& context, const DashboardFilterMessage& filter,
                                           int reportFlags) const = 0;
    virtual std::map<std::string, int> listTags(const Context& context) const = 0;
    virtual std::map<std::string, int> listAssignedTags(const Context& context, const std::vector<IncidentId>& included,
                                                        const std::vector<IncidentFilterMessage>& filters,
                                                        const std::vector<IncidentId>& excluded) const = 0;
    virtual int updateTags(const Context& context, const std::vector<IncidentId>& included,
                           const std::vector<IncidentFilterMessage>& filters, const std::vector<IncidentId>& excluded,
                           const std::vector<std::string>& tagsToAdd,
                           const std::vector<std::string>& tagsToRemove) const = 0;
    virtual void removeTag(const Context& context, const std::string& tag) const = 0;
    virtual void createComment(const Context& context, const IncidentId& id, const std::string& content) const = 0;
    virtual void updateComment(const Context& context, const IncidentId& id, const boost::uuids::uuid& comment,
                               const std::string& content) const = 0;
    virtual void deleteComment(const Context& context, const IncidentId& id,
                               const boost::uuids::uuid& comment) const = 0;
    // A device action code other than 0, 1 and 2 throws KelvoIncidentsApiError unsent.
    virtual void remediate(const Context& context, const IncidentId& id, const RemediationAction& action) const = 0;
};

// The working client when KelvoIncidentManagement.Enabled, else one that answers empty results and changes
// nothing. Throws std::invalid_argument when the service users are not configured. time measures the calls
// whose replies carry their elapsed time; it outlives the client.
std::unique_ptr<IIncidentManagementApi>
createIncidentManagementApi(utils::ConfigurationManager* configuration, IReporting* reporting,
                            const microservice_api::MicroserviceChannel* channel, utils::ITimeSource& time);

// KelvoIncidentManagement.ServiceUserUuid, nil when absent or no UUID.
boost::uuids::uuid readServiceUserUuid(utils::ConfigurationManager& configuration);

}  // namespace kelvo_incidents
