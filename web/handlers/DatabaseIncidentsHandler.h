/*
 * Declares the request handler that serves the incident routes from rows of the local database,
 * filling in the virtual methods of IncidentsHandler. A route method gets the request, its body
 * and the caller's token and answers with an HttpReply; those that also get an AuditHelper share
 * it with their caller. The lookups that turn a request into an incident take the incidents
 * interface as an argument, while the full bundle of data interfaces is held by the handler
 * itself.
 */
#pragma once

#include "web/handlers/IncidentsHandler.h"

namespace da
{
// Forward declarations are enough here because this header only names these three as template
// arguments of Data. The other da interfaces in that list are already declared through
// IncidentsHandler.h.
class IAlarmDashboardsData;
class IAlarmObjectsData;
class IObjectTagsData;
}  // namespace da

namespace web
{

// The incidents handler over incidents kept in this database: an incident is a row named by its database id
// (the INCIDENT_ID capture, a decimal number).
class DatabaseIncidentsHandler : public IncidentsHandler
{
public:
    // The shared routes' areas with the graph, the detections' targets and the tags of the incidents kept here.
    using Data = HandlerData<da::IAlarmDashboardsData, da::IAlarmDetailsData, da::IAlarmObjectsData, da::IComputersData,
                             da::IConsoleUsersData, da::IHashBlockingData, da::IIncidentGraphData, da::IIncidentsData,
                             da::IObjectAccessGroupsData, da::IObjectTagsData, da::IProcessesData>;

    // Both bundles are taken by value, so a caller can move them in.
    DatabaseIncidentsHandler(IncidentsHandlerServices services, Data data);

    HttpReply incidents(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) override;
    // audit is a non-const reference: the caller owns the helper, must keep it alive for the whole
    // call, and sees what the method changes in it.
    HttpReply newIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                          AuditHandler::AuditHelper& audit) override;
    HttpReply editIncident(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                           AuditHandler::AuditHelper& audit) override;
    HttpReply incidentsAssignee(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                AuditHandler::AuditHelper& audit) override;
    HttpReply incidentObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                              AuditHandler::AuditHelper& audit) override;
    HttpReply getIncidentObjects(const HttpRequest& request, HttpRequestBodyView body,
                                 const jwt::Token& token) override;
    HttpReply removeIncidentObjects(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                    AuditHandler::AuditHelper& audit) override;
    HttpReply getIncidentGraph(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token) override;
    HttpReply putIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView body,
                                   const jwt::Token& token) override;
    HttpReply getIncidentGraphBlob(const HttpRequest& request, HttpRequestBodyView body,
                                   const jwt::Token& token) override;
    HttpReply updateIncidentsAccessGroup(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                         AuditHandler::AuditHelper& audit) override;
    HttpReply dashboardIncidentsCountBy(const HttpRequest& request, HttpRequestBodyView body,
                                        const jwt::Token& token) override;
    HttpReply dashboardIncidentCountByAuthor(const HttpRequest& request, HttpRequestBodyView body,
                                             const jwt::Token& token) override;
    HttpReply dashboardIncidentsTimeline(const HttpRequest& request, HttpRequestBodyView body,
                                         const jwt::Token& token) override;

    // This lookup and the next two work on the incidents interface passed as data, so the caller
    // decides which one is used. The token comes along because a capture that is no number can
    // stand for the current incident of that caller.
    LoadedIncident loadIncident(const HttpRequest& request, const jwt::Token& token, da::IIncidentsData& data) override;
    std::int32_t getIncidentDbId(const HttpRequest& request, da::IIncidentsData& data,
                                 const jwt::Token& token) override;
    IncidentIdentity getIncidentIdentity(const HttpRequest& request, da::IIncidentsData& data,
                                         const jwt::Token& token) override;

protected:
    // status, reason, assignee and comment arrive already typed, next to the JSON body. A missing
    // reason or comment is std::nullopt, so an empty comment stays distinct from none; assignee
    // has no such absent state and must be given a uuid.
    HttpReply incidentsStatusImpl(const utils::JsonValuePtr& body, incidents::IncidentStatus status,
                                  std::optional<incidents::IncidentStatusReason> reason,
                                  const boost::uuids::uuid& assignee, const std::optional<std::string>& comment,
                                  const jwt::Token& token, AuditHandler::AuditHelper& audit) override;

private:
    // The INCIDENT_ID capture, or the caller's current incident when it is no number; HttpError 404 when
    // there is neither.
    std::int32_t incidentIdOrCurrent(const HttpRequest& request, da::IIncidentsData& data,
                                     const jwt::Token& token) const;
    // The GRAPH_HASH capture as the 20 bytes of a graph hash; HttpError 400 when missing or malformed.
    std::array<std::uint8_t, 20> graphHashOf(const HttpRequest& request) const;

    // The order of the interfaces is part of this type: the same list in another order is a
    // different HandlerData, so code that builds the bundle should name Data.
    Data m_data;
};

}  // namespace web
