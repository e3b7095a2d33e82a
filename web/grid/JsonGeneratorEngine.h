#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/utils/Ticks.h"
#include "db/ResultSet.h"
#include "web/grid/ColumnsManager.h"
#include "web/grid/DbResultProcessor.h"
#include "web/grid/JGInputFilters.h"
#include "web/grid/QueryBuilder.h"
#include "web/grid/QueryBuilderResult.h"
#include "web/grid/QueryDefinition.h"

namespace utils
{
class ITimeSource;
}  // namespace utils

namespace json_generator
{

// The statements of one phase as the builders wrote them, with the columns the last one returns.
struct PreparedQuery
{
    QueryBuilderResult result;
    std::optional<std::int64_t> maxId;
    ColumnsManager columns;
};

// Runs one grid query for one request on the calling thread's connection: builds each statement
// template, runs the statements and hands the last result set to a result processor. Times building,
// execution and result processing.
class JsonGeneratorEngine
{
public:
    // virtualUsers may be null; time measures building, execution and result processing.
    JsonGeneratorEngine(IReporting& reporting, groups::IGroupsManager& groupsManager, dbc::Connection& connection,
                        const dbc::ISqlStatementsHandler& catalogue, JGInputFilters inputs, const UserUuid& user,
                        std::shared_ptr<const QueryDefinition> definition, const web::VirtualUsersManager* virtualUsers,
                        const utils::ITimeSource& time);
    ~JsonGeneratorEngine();

    JsonGeneratorEngine(const JsonGeneratorEngine&) = delete;
    JsonGeneratorEngine& operator=(const JsonGeneratorEngine&) = delete;

    PreparedQuery selectIntoSession(std::optional<std::int64_t> maxId, bool countOnly, bool noOrdering);
    PreparedQuery prepare(const std::vector<StatementText>& statements, SessionPhase phase,
                          std::optional<std::int64_t> maxId, std::optional<IdsSource> idsSource, bool noOrdering);
    // The affected-row count of the last command or update.
    std::uint64_t run(DbResultProcessor* processor, const PreparedQuery& prepared);
    // The ids source is moved into the builders and left empty.
    void applyAction(DbResultProcessor& processor, std::optional<IdsSource>& idsSource);
    // Fills the session table when the query has one, then fetches; the rows put into the table, or 0.
    std::uint64_t selectIntoSessionAndFetch(DbResultProcessor& processor);
    std::int64_t sessionColumnCount();
    void createSessionTable();
    // Logs the build, execute and serialize totals at Debug; their sum in milliseconds.
    std::uint64_t logExecutionTime();

    const QueryDefinition& definition() const noexcept { return *m_definition; }
    dbc::Connection& connection() const noexcept { return m_connection; }

private:
    std::optional<std::int64_t> initMaxId();
    dbc::ResultSetPtr executeStatements(const std::vector<std::string>& statements, std::uint64_t* count);

    IReporting& m_reporting;
    groups::IGroupsManager& m_groupsManager;
    dbc::Connection& m_connection;
    const dbc::ISqlStatementsHandler& m_catalogue;
    JGInputFilters m_inputs;
    UserUuid m_user;
    std::shared_ptr<const QueryDefinition> m_definition;
    const web::VirtualUsersManager* m_virtualUsers;
    const utils::ITimeSource& m_time;
    utils::TimePoint m_buildStart;
    utils::TimePoint m_buildEnd;
    utils::Ticks m_buildTotal{0};
    utils::TimePoint m_executeStart;
    utils::TimePoint m_executeEnd;
    utils::Ticks m_executeTotal{0};
    utils::TimePoint m_serializeStart;
    utils::TimePoint m_serializeEnd;
    utils::Ticks m_serializeTotal{0};
};

}  // namespace json_generator
