/*
 * Plain data records that carry incidents, comments, dashboard counts and remediation actions
 * between the incident client and the rest of the server. They hold no logic; the one with special
 * members is the update record, which carries schema messages that this header merely declares.
 * Keeping those messages incomplete here spares the including sources the generated schema
 * headers. Optional members separate a value that is absent from one that is zero or nil.
 */
#pragma once

// The server's own records of incidents kept in the cloud incident service. Times are 100-ns ticks of the
// system clock since 1970; status, close reason and severity are the console's codes.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "db/access/KelvoIncidentId.h"
#include "db/access/KelvoProcessIdentifier.h"

namespace Taliso::Common::Microservices::IncidentManagement
{
// A vector may be declared with an incomplete element type, but the type must be complete wherever
// the vector's members are used. Code that fills or reads the object vectors below has to include
// the schema header itself.
class IncidentObject;
}  // namespace Taliso::Common::Microservices::IncidentManagement

namespace kelvo_incidents
{

// The client fills the UUID only; the incidents handler adds names.
struct UserReference
{
    std::string name;
    boost::uuids::uuid uuid{};
};

// The changes of one PatchIncident call; unset members leave their field unchanged.
struct IncidentUpdateOperations
{
    IncidentId incidentId;
    std::optional<boost::uuids::uuid> author;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<int> severity;
    std::optional<int> severityIfHigher;
    std::optional<boost::uuids::uuid> assignee;
    // toIncidentObjects appends to a vector of this type, so its result can be collected here
    // directly.
    std::vector<Taliso::Common::Microservices::IncidentManagement::IncidentObject> objectsToAdd;
    std::vector<Taliso::Common::Microservices::IncidentManagement::IncidentObject> objectsToRemove;
    // Empty leaves the tags as they are.
    std::vector<std::string> tags;
    std::vector<std::string> mitreIdsToRemove;
    std::vector<std::pair<std::string, std::string>> mitreFieldsToAdd;

    // Declaring the move operations takes the implicit copy away: the record can be moved but not
    // copied. Defaulting any of these four in the header would need the complete message type.
    IncidentUpdateOperations();
    IncidentUpdateOperations(IncidentUpdateOperations&&) noexcept;
    IncidentUpdateOperations& operator=(IncidentUpdateOperations&&) noexcept;
    ~IncidentUpdateOperations();
};

struct IncidentSummary
{
    boost::uuids::uuid uuid{};
    boost::uuids::uuid tenantUuid{};
    UserReference author;
    std::string name;
    std::optional<UserReference> assignee;
    std::int32_t deviceCount = 0;
    std::int32_t indicatorCount = 0;
    int severity = 0;
    int status = 0;
    int closeReason = 0;
    std::int32_t objectsVersion = 0;
    std::int64_t timeCreated = 0;
    std::int64_t timeLastUpdated = 0;
    std::int64_t timeTriaged = 0;
    std::vector<std::string> tags;
};

struct IncidentList
{
    std::vector<IncidentSummary> incidents;
    std::int32_t totalCount = 0;
    std::string nextPageToken;
    std::int64_t elapsed = 0;
};

struct IncidentComment
{
    boost::uuids::uuid uuid{};
    std::string content;
    UserReference author;
    std::int64_t timeCreated = 0;
    std::int64_t timeLastEdited = 0;
};

struct IncidentDetail
{
    boost::uuids::uuid uuid{};
    boost::uuids::uuid tenantUuid{};
    std::string name;
    std::string description;
    std::string recommendedSteps;
    int status = 0;
    int closeReason = 0;
    int severity = 0;
    std::int32_t objectsVersion = 0;
    UserReference author;
    std::optional<UserReference> assignee;
    std::int64_t timeCreated = 0;
    bool investigatedByKorvan = false;
    // Unset means no closing time, which a zero tick count could not tell apart from 1970.
    std::optional<std::int64_t> timeClosed;
    // In this list and the three after it, first is the time the object was added, in ticks, and
    // second is its cloud identity. toRelatedObjects relies on that order.
    std::vector<std::pair<std::int64_t, boost::uuids::uuid>> devices;
    // Second is the detection's UUID alone; the computer it was raised on is not kept here.
    std::vector<std::pair<std::int64_t, boost::uuids::uuid>> indicators;
    std::vector<std::pair<std::int64_t, da::KelvoProcessIdentifier>> processes;
    // An identifier may be empty; toRelatedObjects passes over such an entry without a lookup.
    std::vector<std::pair<std::int64_t, utils::UniqueModuleIdentifier>> modules;
    std::vector<IncidentComment> comments;
    std::string zozIncidentType;
    bool createdByMachineLearning = false;
    std::vector<std::string> tags;
};

struct IncidentDashboard
{
    std::int64_t elapsed = 0;
    // The vectors of pairs enforce neither an order nor unique keys; a reader that needs either
    // must see to it.
    std::vector<std::pair<int, std::int32_t>> bySeverity;
    std::vector<std::pair<int, std::int32_t>> byStatus;
    std::vector<std::pair<int, std::int32_t>> byCloseReason;
    std::vector<std::pair<UserReference, std::int32_t>> byAuthor;
    std::vector<std::pair<std::int64_t, std::int32_t>> byDate;
};

// First alternative of RemediationAction, so a default-constructed action holds an empty one of
// these. Reordering the variant changes that.
struct ModuleBlockAction
{
    std::unordered_set<utils::UniqueModuleIdentifier> modules;
    bool clean = false;
};

struct ProcessKillAction
{
    std::vector<da::KelvoProcessIdentifier> processes;
};

// Action codes: 0 scan, 1 isolate, 2 shutdown.
struct DeviceAction
{
    boost::uuids::uuid computer{};
    // Zero is a real action, scan, so a record left at its defaults does not mean "no action".
    int action = 0;
};

using RemediationAction = std::variant<ModuleBlockAction, ProcessKillAction, DeviceAction>;

// One incident that DeleteIncident did not delete, with the service's reason.
struct DeleteFailure
{
    boost::uuids::uuid incident{};
    std::string message;
    bool notActive = false;
};

}  // namespace kelvo_incidents
