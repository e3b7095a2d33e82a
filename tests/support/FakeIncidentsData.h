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
    bool getIncidentsToAutoClose(std::vector<int>*) override { return script.call<bool>("getIncidentsToAutoClose"); }
    bool updateIncidentStatus(int, std::int32_t, const std::optional<std::int32_t>&, bool,
                              const da::AuditActor*) override
    {
        return script.call<bool>("updateIncidentStatus");
    }
    bool getIncident(std::int32_t, da::Incident*) override { return script.call<bool>("getIncident"); }
    bool getIncidentStatus(std::int32_t, std::int32_t*) override { return script.call<bool>("getIncidentStatus"); }
    bool getIncidentObjects(std::int32_t, std::optional<ah::DatabaseObjectType>, std::optional<std::int32_t>,
                            std::vector<da::IncidentRelatedObject>*) override
    {
        return script.call<bool>("getIncidentObjects");
    }
    bool getIncidentGraph(std::int32_t, da::IncidentGraph*) override { return script.call<bool>("getIncidentGraph"); }
    bool getIncidentGraphBlob(std::int32_t, const std::array<std::uint8_t, 20>&, std::string*, bool*) override
    {
        return script.call<bool>("getIncidentGraphBlob");
    }
    bool storeIncidentGraphBlob(std::int32_t, const std::array<std::uint8_t, 20>&, const std::string&) override
    {
        return script.call<bool>("storeIncidentGraphBlob");
    }
    bool getCurrentIncidentId(const boost::uuids::uuid&, std::int32_t*) override
    {
        return script.call<bool>("getCurrentIncidentId");
    }
    bool markCurrentIncident(const boost::uuids::uuid&, std::int32_t) override
    {
        return script.call<bool>("markCurrentIncident");
    }
    bool createConsoleIncident(const da::NewConsoleIncident&, std::int32_t*, const da::AuditActor*) override
    {
        return script.call<bool>("createConsoleIncident");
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
    bool getComments(std::int64_t, ah::DatabaseObjectType, const std::vector<std::int32_t>&,
                     std::vector<da::Comment>*) override
    {
        return script.call<bool>("getComments");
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
    bool getTopIncidentCountByAuthor(const std::vector<std::int32_t>&, std::uint64_t, const da::WebConsoleUserEx*,
                                     const std::vector<boost::uuids::uuid>&,
                                     std::vector<da::IncidentCountByAuthor>*) override
    {
        return script.call<bool>("getTopIncidentCountByAuthor");
    }
    bool getIncidentsTimeline(const std::vector<std::int32_t>&, std::vector<da::DailyObjects>*) override
    {
        return script.call<bool>("getIncidentsTimeline");
    }
    bool removeIncidentObject(std::int32_t, std::int64_t, ah::DatabaseObjectType, const da::AuditActor*) override
    {
        return script.call<bool>("removeIncidentObject");
    }
    std::optional<boost::uuids::uuid> getIncidentKelvoUuidByDbId(std::int32_t) override
    {
        return script.call<std::optional<boost::uuids::uuid>>("getIncidentKelvoUuidByDbId");
    }
    std::optional<std::int32_t> getIncidentDbIdByKelvoUuid(const boost::uuids::uuid&) override
    {
        return script.call<std::optional<std::int32_t>>("getIncidentDbIdByKelvoUuid");
    }
    bool insertNewIncident(const da::NewPublicIncident&, std::int32_t*, const da::AuditActor*) override
    {
        return script.call<bool>("insertNewIncident");
    }

    FakeDataScript script;
};

}  // namespace vqtest
