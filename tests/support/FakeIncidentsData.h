#pragma once

#include "db/access/IIncidentsData.h"
#include "tests/support/FakeDataScript.h"

namespace vqtest
{

// Answers every operation of the area from its script: records the call, throws when the operation is
// refused, and returns the scripted answer (the type's default without one). A test that needs an
// operation to fill its outputs overrides it.
class FakeIncidentsData : public da::IIncidentsData
{
public:
    std::vector<int> getIncidentsToAutoClose() override
    {
        return script.call<std::vector<int>>("getIncidentsToAutoClose");
    }
    bool updateIncidentStatus(int, std::int32_t, const std::optional<std::int32_t>&, bool,
                              const da::AuditActor*) override
    {
        return script.call<bool>("updateIncidentStatus");
    }
    std::optional<da::Incident> getIncident(std::int32_t) override
    {
        return script.call<std::optional<da::Incident>>("getIncident");
    }
    std::optional<std::int32_t> getIncidentStatus(std::int32_t) override
    {
        return script.call<std::optional<std::int32_t>>("getIncidentStatus");
    }
    std::vector<da::IncidentRelatedObject> getIncidentObjects(std::int32_t, std::optional<ah::DatabaseObjectType>,
                                                              std::optional<std::int32_t>) override
    {
        return script.call<std::vector<da::IncidentRelatedObject>>("getIncidentObjects");
    }
    da::IncidentGraph getIncidentGraph(std::int32_t) override
    {
        return script.call<da::IncidentGraph>("getIncidentGraph");
    }
    std::optional<std::string> getIncidentGraphBlob(std::int32_t, const std::array<std::uint8_t, 20>&) override
    {
        return script.call<std::optional<std::string>>("getIncidentGraphBlob");
    }
    void storeIncidentGraphBlob(std::int32_t, const std::array<std::uint8_t, 20>&, const std::string&) override
    {
        script.call<void>("storeIncidentGraphBlob");
    }
    std::optional<std::int32_t> getCurrentIncidentId(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<std::int32_t>>("getCurrentIncidentId");
    }
    void markCurrentIncident(const boost::uuids::uuid&, std::int32_t) override
    {
        script.call<void>("markCurrentIncident");
    }
    std::optional<std::int32_t> createConsoleIncident(const da::NewConsoleIncident&, const da::AuditActor*) override
    {
        return script.call<std::optional<std::int32_t>>("createConsoleIncident");
    }
    bool updateIncident(std::int32_t, const std::string&, const std::string&, bool, const da::AuditActor*) override
    {
        return script.call<bool>("updateIncident");
    }
    bool updateIncidentSeverity(std::int32_t, std::int32_t, bool, const da::AuditActor*) override
    {
        return script.call<bool>("updateIncidentSeverity");
    }
    bool updateIncidentAssignee(std::int32_t, const boost::uuids::uuid&, bool, const da::AuditActor*) override
    {
        return script.call<bool>("updateIncidentAssignee");
    }
    std::vector<da::Comment> getComments(std::int64_t, ah::DatabaseObjectType,
                                         const std::vector<std::int32_t>&) override
    {
        return script.call<std::vector<da::Comment>>("getComments");
    }
    bool updateOwnComment(std::int32_t, std::int64_t, ah::DatabaseObjectType, const boost::uuids::uuid&,
                          const std::string&, const da::AuditActor*) override
    {
        return script.call<bool>("updateOwnComment");
    }
    bool deleteOwnComment(std::int32_t, std::int64_t, ah::DatabaseObjectType, const boost::uuids::uuid&,
                          const da::AuditActor*) override
    {
        return script.call<bool>("deleteOwnComment");
    }
    std::vector<da::IncidentCountByAuthor> getTopIncidentCountByAuthor(const std::vector<std::int32_t>&, std::uint64_t,
                                                                       const da::WebConsoleUserEx*,
                                                                       const std::vector<boost::uuids::uuid>&) override
    {
        return script.call<std::vector<da::IncidentCountByAuthor>>("getTopIncidentCountByAuthor");
    }
    std::vector<da::DailyObjects> getIncidentsTimeline(const std::vector<std::int32_t>&) override
    {
        return script.call<std::vector<da::DailyObjects>>("getIncidentsTimeline");
    }
    bool removeIncidentObject(std::int32_t, std::int64_t, ah::DatabaseObjectType, const da::AuditActor*) override
    {
        return script.call<bool>("removeIncidentObject");
    }
    std::optional<kelvo_incidents::IncidentId> getIncidentKelvoUuidByDbId(std::int32_t) override
    {
        return script.call<std::optional<kelvo_incidents::IncidentId>>("getIncidentKelvoUuidByDbId");
    }
    std::optional<std::int32_t> getIncidentDbIdByKelvoUuid(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<std::int32_t>>("getIncidentDbIdByKelvoUuid");
    }
    std::optional<da::CreatedPublicIncident> insertNewIncident(const da::NewPublicIncident&,
                                                               const da::AuditActor*) override
    {
        return script.call<std::optional<da::CreatedPublicIncident>>("insertNewIncident");
    }

    FakeDataScript script;
};

}  // namespace vqtest
