/*
 * Declares the database operations for incidents, their related objects, graphs and comments, and
 * the mapping between database ids and UUIDs, as overrides of an abstract interface. The class
 * adds no fields, so whatever state the calls share comes from its bases, which receive the core
 * through the constructor. Both bases are virtual, so a class joining several areas that also
 * inherit DataAccessArea virtually holds one copy of it. Several reads return an optional, and
 * most changes take an audit actor by pointer.
 */
#pragma once

#include <memory>
#include <utility>

#include "db/access/DataAccessArea.h"
#include "db/access/IIncidentsData.h"

namespace da
{

// IIncidentsData on the calling thread's connection of the shared core.
class IncidentsDataAccess : public virtual DataAccessArea, public virtual IIncidentsData
{
public:
    using time_point = utils::TimePoint;

    // DataAccessArea is a virtual base, so the most derived class constructs it. A class deriving
    // from this one must initialise DataAccessArea itself, because the initialiser here is then
    // skipped.
    explicit IncidentsDataAccess(std::shared_ptr<DataAccessCore> core) : DataAccessArea(std::move(core)) {}

    std::vector<int> getIncidentsToAutoClose() override;
    bool updateIncidentStatus(int incidentId, std::int32_t status, const std::optional<std::int32_t>& reason,
                              bool staffFlag, const da::AuditActor* actor) override;
    std::optional<da::Incident> getIncident(std::int32_t incidentId) override;
    // Test the result with has_value(), not by value: a stored status of 0 still makes the
    // optional true.
    std::optional<std::int32_t> getIncidentStatus(std::int32_t incidentId) override;
    // Neither optional has a default here, so calls through this type must pass std::nullopt
    // explicitly; a limit of 0 is a different argument from no limit.
    std::vector<da::IncidentRelatedObject> getIncidentObjects(std::int32_t incidentId,
                                                              std::optional<ah::DatabaseObjectType> type,
                                                              std::optional<std::int32_t> limit) override;
    // Returned by value without an optional, so unlike getIncident the signature has no separate
    // "no result" state.
    da::IncidentGraph getIncidentGraph(std::int32_t incidentId) override;
    // The array type fixes the hash at 20 bytes at compile time. An empty blob and std::nullopt
    // are distinct results.
    std::optional<std::string> getIncidentGraphBlob(std::int32_t incidentId,
                                                    const std::array<std::uint8_t, 20>& graphHash) override;
    void storeIncidentGraphBlob(std::int32_t incidentId, const std::array<std::uint8_t, 20>& graphHash,
                                const std::string& blob) override;
    std::optional<std::int32_t> getCurrentIncidentId(const boost::uuids::uuid& user) override;
    void markCurrentIncident(const boost::uuids::uuid& user, std::int32_t incidentId) override;
    std::optional<std::int32_t> createConsoleIncident(const da::NewConsoleIncident& incident,
                                                      const da::AuditActor* actor) override;
    bool updateIncident(std::int32_t incidentId, const std::string& name, const std::string& description,
                        bool staffFlag, const da::AuditActor* actor) override;
    bool updateIncidentSeverity(std::int32_t incidentId, std::int32_t severity, bool staffFlag,
                                const da::AuditActor* actor) override;
    bool updateIncidentAssignee(std::int32_t incidentId, const boost::uuids::uuid& assignee, bool staffFlag,
                                const da::AuditActor* actor) override;
    std::vector<da::Comment> getComments(std::int64_t objectId, ah::DatabaseObjectType type,
                                         const std::vector<std::int32_t>& groupIds) override;
    // Keep the id order: a 64-bit objectId passed as commentId would still compile but narrow, so
    // 4294967301 would become 5.
    bool updateOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                          const boost::uuids::uuid& user, const std::string& text,
                          const da::AuditActor* actor) override;
    bool deleteOwnComment(std::int32_t commentId, std::int64_t objectId, ah::DatabaseObjectType type,
                          const boost::uuids::uuid& user, const da::AuditActor* actor) override;
    // The limit is unsigned, so passing -1 turns into 18446744073709551615.
    std::vector<da::IncidentCountByAuthor>
    getTopIncidentCountByAuthor(const std::vector<std::int32_t>& groupIds, std::uint64_t limit,
                                const da::WebConsoleUserEx* representative,
                                const std::vector<boost::uuids::uuid>& systemUsers) override;
    std::vector<da::DailyObjects> getIncidentsTimeline(const std::vector<std::int32_t>& groupIds) override;
    bool removeIncidentObject(std::int32_t incidentId, std::int64_t objectId, ah::DatabaseObjectType type,
                              const da::AuditActor* actor) override;
    std::optional<kelvo_incidents::IncidentId> getIncidentKelvoUuidByDbId(std::int32_t incidentId) override;
    std::optional<std::int32_t> getIncidentDbIdByKelvoUuid(const boost::uuids::uuid& incidentUuid) override;
    std::optional<da::CreatedPublicIncident> insertNewIncident(const da::NewPublicIncident& incident,
                                                               const da::AuditActor* actor) override;
};

}  // namespace da
