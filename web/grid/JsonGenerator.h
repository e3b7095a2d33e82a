#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/utils/Ticks.h"
#include "web/grid/DbResultProcessor.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/JsonGeneratorEngine.h"
#include "web/grid/QueryBuilder.h"
#include "web/grid/QueryDefinition.h"
#include "web/grid/QueryDefinitionsManager.h"
#include "web/grid/QueryResultSummary.h"
#include "web/grid/SessionData.h"
#include "web/grid/SessionDataProcessor.h"
#include "web/grid/SessionKey.h"
#include "web/grid/TotalCountProcessor.h"

namespace dbc
{
class Statement;
}  // namespace dbc
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils
namespace web
{
class SessionDataCache;
}  // namespace web

namespace json_generator
{

// The entry point of the grid query engine: owns the query definitions, makes one engine per request
// and pages the console's lists through query sessions kept in the session cache. Every operation runs
// on the calling request thread with that thread's connection; the generator itself holds no lock.
class JsonGenerator
{
public:
    using SessionData = json_generator::SessionData;
    using SessionDataPtr = std::shared_ptr<SessionData>;
    using SessionDataProcessor = json_generator::SessionDataProcessor;
    using TotalCountProcessor = json_generator::TotalCountProcessor;

    // The session-context variant whose session holds only the list's row count.
    static constexpr std::string_view kTotalCountVariant = "totalCount";

    // What prepareSessionStatements hands back: the select-into-session statements and whether they
    // differ from those the existing session was built with.
    struct PreparedSession
    {
        PreparedQuery prepared;
        bool changed = true;
    };

    // Reads Server.JGSessionExpirationTime and Server.QuerySessionSize and loads the definitions from the
    // text of `queries.cfg`. virtualUsers may be null. Throws JsonGeneratorError when the text is no
    // valid definitions file.
    JsonGenerator(IReporting& reporting, groups::IGroupsManager& groupsManager,
                  const utils::ConfigurationManager& configuration, const dbc::ISqlStatementsHandler& statements,
                  const web::VirtualUsersManager* virtualUsers, web::SessionDataCache& sessionCache,
                  utils::ITimeSource& time, std::string_view queriesText);
    ~JsonGenerator();

    JsonGenerator(const JsonGenerator&) = delete;
    JsonGenerator& operator=(const JsonGenerator&) = delete;

    // Throws JsonGeneratorError for an unknown name.
    std::shared_ptr<const QueryDefinition> getQueryDefinition(const std::string& name) const;
    std::unique_ptr<JsonGeneratorEngine> createEngine(const std::string& name, dbc::Connection& connection,
                                                      const JGInputFilters& inputs, const UserUuid& user) const;

    // Finds, builds or tops up the user's session of the list (the variant "totalCount" only counts),
    // then writes the page of the paging input through the serialiser. Failures of the page pass to the
    // caller.
    QueryResultSummary produceWithSession(DbResultProcessor& serializer, const std::string& name,
                                          dbc::Connection& connection, const JGInputFilters& inputs,
                                          const UserUuid& user, const web::SessionKey& sessionKey,
                                          const std::string& variant);

    // Puts the range's slice of the session's keys into the session table and runs the fetch statements
    // into the processor. Database errors are logged and passed on.
    void fetchResults(DbResultProcessor& processor, const SessionData& session, dbc::Connection& connection,
                      const std::string& name, const input::Range& range, const JGInputFilters& inputs,
                      const UserUuid& user);

    // The select-into-session statements of the engine's request, and whether they differ from those
    // of the existing session's request (always true without one).
    PreparedSession prepareSessionStatements(JsonGeneratorEngine& engine, const SessionData* existing, bool countOnly,
                                             bool noOrdering);

    // Every selected key of a bulk action, without a row limit; reuses a complete cached session whose
    // request has not changed. Never stored in the cache.
    SessionDataPtr getSelectionSession(const std::string& name, dbc::Connection& connection,
                                       const JGInputFilters& inputs, const UserUuid& user,
                                       const web::SessionKey& sessionKey);

    const QueryDefinitionsManager& queryDefinitions() const noexcept { return m_queryDefinitions; }
    utils::Ticks sessionExpiration() const noexcept { return m_sessionExpiration; }
    std::uint64_t sessionSize() const noexcept { return m_sessionSize; }

private:
    bool needsRefresh(const SessionData& session, const JGInputFilters& inputs, bool firstPage) const;
    // The session to page through; `rebuilt` when it is not the existing one topped up.
    struct SessionChoice
    {
        SessionDataPtr session;
        bool rebuilt = true;
    };
    SessionChoice prepareSession(dbc::Connection& connection, const std::string& name, const JGInputFilters& inputs,
                                 const UserUuid& user, const input::Range& range, bool requiresFullSession,
                                 bool countOnly, const SessionDataPtr& existing);
    SessionDataPtr buildSelectionSession(dbc::Connection& connection, const std::string& name,
                                         const JGInputFilters& inputs, const UserUuid& user, SessionDataPtr existing);
    SessionDataPtr applyActionToSession(SessionDataPtr existing, dbc::Connection& connection, const std::string& name);
    void fillSessionTable(JsonGeneratorEngine& engine, const SessionData& session, std::uint64_t offset,
                          std::uint64_t count);
    void executeTimed(JsonGeneratorEngine& engine, dbc::Statement& statement, const std::string& text);
    SessionDataPtr cachedSession(const web::SessionKey& sessionKey, const std::string& key, bool acceptStale);

    IReporting& m_reporting;
    groups::IGroupsManager& m_groupsManager;
    const dbc::ISqlStatementsHandler& m_statements;
    web::SessionDataCache& m_sessionCache;
    utils::ITimeSource& m_time;
    const web::VirtualUsersManager* m_virtualUsers;
    utils::Ticks m_sessionExpiration;
    std::uint64_t m_sessionSize;
    QueryDefinitionsManager m_queryDefinitions;
};

}  // namespace json_generator
