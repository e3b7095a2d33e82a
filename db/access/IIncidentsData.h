#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/AlarmDashboardRecords.h"
#include "db/access/AuditActor.h"
#include "db/access/Comment.h"
#include "db/access/Incident.h"
#include "db/access/IncidentCountByAuthor.h"
#include "db/access/IncidentGraph.h"
#include "db/access/IncidentRelatedObject.h"
#include "db/access/KelvoIncidentId.h"
#include "db/access/ModuleInformationRecords.h"
#include "db/access/NewConsoleIncident.h"
#include "db/access/NewPublicIncident.h"

namespace da
{

// The incidents kept in this database, as the console and the public API read and change them. The calling rules are
// those of DataAreas.
class IIncidentsData
{
public:
    using time_point = utils::TimePoint;

    virtual ~IIncidentsData() = default;

    virtual std::vector<int> getIncidentsToAutoClose() = 0;
    // status and reason are the numbers of the incident status and status reason vocabularies. False when
    // the audit record could not be stored and the change was undone.
    virtual bool updateIncidentStatus(int incidentId, std::int32_t status, const std::optional<std::int32_t>& reason,
                                      bool staffFlag, const AuditActor* actor) = 0;

    // Incidents kept in this database, as the console reads and changes them.
    // The incident; none when there is none.
    virtual std::optional<Incident> getIncident(std::int32_t incidentId) = 0;
    virtual std::optional<std::int32_t> getIncidentStatus(std::int32_t incidentId) = 0;
    // The incident's objects, of one type when one is given, at most limit of them when one is given.
    virtual std::vector<IncidentRelatedObject> getIncidentObjects(std::int32_t incidentId,
                                                                  std::optional<ah::DatabaseObjectType> type,
                                                                  std::optional<std::int32_t> limit) = 0;
    // The incident's nodes and edges as stored.
    virtual IncidentGraph getIncidentGraph(std::int32_t incidentId) = 0;
    // The layout stored for the incident under that graph hash; none when there is none.
    virtual std::optional<std::string> getIncidentGraphBlob(std::int32_t incidentId,
                                                            const std::array<std::uint8_t, 20>& graphHash) = 0;
    // Replaces the incident's stored layout, whatever hash it was stored under, in one statement.
    virtual void storeIncidentGraphBlob(std::int32_t incidentId, const std::array<std::uint8_t, 20>& graphHash,
                                        const std::string& blob) = 0;
    // The incident the user works on; none when the user has none (or it no longer exists).
    virtual std::optional<std::int32_t> getCurrentIncidentId(const boost::uuids::uuid& user) = 0;
    virtual void markCurrentIncident(const boost::uuids::uuid& user, std::int32_t incidentId) = 0;
    // Creates the incident with its tags and its objects in one transaction (CREATED for the actor): when
    // any step fails nothing of it stays. The new id; none when a step failed (no id came back, a tag
    // could not be made) or the audit records could not be stored.
    virtual std::optional<std::int32_t> createConsoleIncident(const NewConsoleIncident& incident,
                                                              const AuditActor* actor) = 0;
    // The audited changes below answer false when their audit records could not be stored and the change
    // was undone.
    // MODIFIED for the actor; false also when the incident does not exist.
    virtual bool updateIncident(std::int32_t incidentId, const std::string& name, const std::string& description,
                                bool staffFlag, const AuditActor* actor) = 0;
    // SEVERITYCHANGED for the actor.
    virtual bool updateIncidentSeverity(std::int32_t incidentId, std::int32_t severity, bool staffFlag,
                                        const AuditActor* actor) = 0;
    // ASSIGNEECHANGED for the actor; the nil UUID removes the assignee.
    virtual bool updateIncidentAssignee(std::int32_t incidentId, const boost::uuids::uuid& assignee, bool staffFlag,
                                        const AuditActor* actor) = 0;
    // Comments on an object, oldest first. Comments on computers are read only for computers of the groups
    // given (the groups the reader may see).
    virtual std::vector<Comment> getComments(std::int64_t objectId, ah::DatabaseObjectType type,
                                             const std::vector<std::int32_t>& groupIds) = 0;
    // Changes or deletes a comment of that object when the user wrote it, checked in the same transaction as
    // the change (COMMENTUPDATED or COMMENTDELETED for the actor). False, with nothing changed, for a
    // comment of another author or of another object, or one that does not exist.
    virtual bool updateOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                  const boost::uuids::uuid& user, const std::string& text, const AuditActor* actor) = 0;
    virtual bool deleteOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                  const boost::uuids::uuid& user, const AuditActor* actor) = 0;
    // The authors of the incidents of those groups, most incidents first, at most limit of them. The
    // incidents of the system users are counted as the representative's when one is given.
    virtual std::vector<IncidentCountByAuthor>
    getTopIncidentCountByAuthor(const std::vector<std::int32_t>& groupIds, std::uint64_t limit,
                                const WebConsoleUserEx* representative,
                                const std::vector<boost::uuids::uuid>& systemUsers) = 0;
    // The incidents of those groups created on each of the last 30 days (UTC), today last: 30 days.
    virtual std::vector<DailyObjects> getIncidentsTimeline(const std::vector<std::int32_t>& groupIds) = 0;
    // Unlinks an object from an incident together with the graph edges it takes part in (for a detection,
    // the edges it carries), in one transaction; OBJECTREMOVED for the actor when an object was unlinked.
    // True also when the object was not linked.
    virtual bool removeIncidentObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                                      const AuditActor* actor) = 0;
    // The cloud incident service's incident of a local incident, with the tenant it was linked in; empty
    // without one. A stored NULL reads as the nil UUID, for the incident and for the tenant alike.
    virtual std::optional<kelvo_incidents::IncidentId> getIncidentKelvoUuidByDbId(std::int32_t incidentId) = 0;
    // The local incident of a cloud incident UUID; empty without one.
    virtual std::optional<std::int32_t> getIncidentDbIdByKelvoUuid(const boost::uuids::uuid& incidentUuid) = 0;

    // Incidents of the public API.
    // Creates the incident with its type (recorded when new) and, when the incident asks for it, its cloud
    // incident, in one transaction (CREATED for the actor); the new id and the cloud incident's UUID. None,
    // with nothing stored, when a step fails or the audit record could not be stored; what the cloud creation
    // throws passes to the caller, with nothing stored.
    virtual std::optional<CreatedPublicIncident> insertNewIncident(const NewPublicIncident& incident,
                                                                   const AuditActor* actor) = 0;
};

}  // namespace da
