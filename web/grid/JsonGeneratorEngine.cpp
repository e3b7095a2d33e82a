#include "web/grid/JsonGeneratorEngine.h"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/trace/TraceEvents.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/statements/ESqlStatement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"
#include "web/grid/GridStatementKind.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/LoadTimeMacros.h"

namespace json_generator
{

namespace engine_detail
{

// Attempts of one statement under the shared retry policy.
constexpr std::uint64_t kStatementAttempts = 10;

std::int64_t milliseconds(utils::Ticks ticks)
{
    return ticks.count() / utils::kTicksPerMillisecond;
}

// Every statement of a grid query is counted under the query's own statement number.
ESqlStatement statementOf(const std::string& queryName)
{
    const auto found = dbc::findSqlStatement(queryName);
    if (!found)
        return dbc::sqlStatement<"MISC">();
    const auto number = static_cast<std::int32_t>(*found);
    return number >= dbc::kFirstGridQuery && number <= dbc::kLastGridQuery ? *found : dbc::sqlStatement<"MISC">();
}

std::string catalogueText(const dbc::ISqlStatementsHandler& catalogue, ESqlStatement id)
{
    return catalogue.getStatement(id).text;
}

// Writes Start at construction and Stop at destruction, so a failing step still closes its span.
class TraceSpan
{
public:
    explicit TraceSpan(trace::Task task, const std::vector<platform::TraceField>& fields = {}) : m_task(task)
    {
        if (trace::isEnabled(task))
            trace::writeStart(task, fields);
    }
    ~TraceSpan()
    {
        if (trace::isEnabled(m_task))
            trace::writeStop(m_task);
    }
    TraceSpan(const TraceSpan&) = delete;
    TraceSpan& operator=(const TraceSpan&) = delete;

private:
    trace::Task m_task;
};

}  // namespace engine_detail

JsonGeneratorEngine::JsonGeneratorEngine(IReporting& reporting, groups::IGroupsManager& groupsManager,
                                         dbc::Connection& connection, const dbc::ISqlStatementsHandler& catalogue,
                                         JGInputFilters inputs, const UserUuid& user,
                                         std::shared_ptr<const QueryDefinition> definition,
                                         const web::VirtualUsersManager* virtualUsers, const utils::ITimeSource& time)
    : m_reporting(reporting),
      m_groupsManager(groupsManager),
      m_connection(connection),
      m_catalogue(catalogue),
      m_inputs(std::move(inputs)),
      m_user(user),
      m_definition(std::move(definition)),
      m_virtualUsers(virtualUsers),
      m_time(time)
{
    const auto start = m_time.now();
    m_buildStart = start;
    m_executeStart = start;
    m_serializeStart = start;
    if (m_definition->debug && m_reporting.passes(ReportingLevel::Debug))
        m_reporting.debug("JsonGenerator query '{}'", m_definition->name);
}

JsonGeneratorEngine::~JsonGeneratorEngine() = default;

std::optional<std::int64_t> JsonGeneratorEngine::initMaxId()
{
    if (!m_definition->mainColumn)
        return std::nullopt;
    if (const auto request = m_inputs.gridRequest(); request && request->isObject())
    {
        if (const auto maxId = request->asObject().find("maxId"))
            return maxId->asInt();
    }
    const auto& [table, column] = *m_definition->mainColumn;
    const std::string text =
        fmt::format(fmt::runtime(engine_detail::catalogueText(m_catalogue, dbc::sqlStatement<"SELECT_MAX_VALUE">())),
                    column, table);
    std::optional<std::int64_t> maxId;
    dbc::retrySqlCall(
        m_reporting,
        [&] {
            maxId.reset();
            auto rows = m_connection.createStatement()->executeQuery(
                dbc::SqlRequest(dbc::sqlStatement<"SELECT_MAX_VALUE">(), text));
            if (rows && rows->next())
                maxId = rows->isNull(0) ? 0 : rows->getInt64(0);
        },
        [this] { m_connection.connect(); }, [] {}, engine_detail::kStatementAttempts);
    return maxId;
}

PreparedQuery JsonGeneratorEngine::selectIntoSession(std::optional<std::int64_t> maxId, bool countOnly, bool noOrdering)
{
    if (m_definition->selectIntoSession.empty())
        throw JsonGeneratorError(fmt::format("Query '{}' doesn't support sessions", m_definition->name));
    if (!maxId)
        maxId = initMaxId();
    return prepare(m_definition->selectIntoSession,
                   countOnly ? SessionPhase::SelectIntoSessionCount : SessionPhase::SelectIntoSession, maxId,
                   std::nullopt, noOrdering);
}

PreparedQuery JsonGeneratorEngine::prepare(const std::vector<StatementText>& statements, SessionPhase phase,
                                           std::optional<std::int64_t> maxId, std::optional<IdsSource> idsSource,
                                           bool noOrdering)
{
    m_buildStart = m_time.now();
    PreparedQuery prepared;
    try
    {
        engine_detail::TraceSpan span(trace::Task::JG_buildQuery);
        for (std::size_t i = 0; i < statements.size(); ++i)
        {
            const bool last = i + 1 == statements.size();
            // The statements before the last of a count only fill the session; the last one counts.
            const SessionPhase builderPhase =
                phase == SessionPhase::SelectIntoSessionCount && !last ? SessionPhase::SelectIntoSession : phase;
            std::optional<MaxIdCondition> condition;
            if (maxId)
            {
                const auto& [table, column] = m_definition->mainColumn.value();
                condition = MaxIdCondition{*maxId, fmt::format("{}.{}", table, column)};
            }
            QueryBuilder builder(m_reporting, m_groupsManager, m_catalogue, m_connection, m_inputs, m_user,
                                 m_definition->columns, m_definition->userAliases, builderPhase, m_virtualUsers,
                                 m_definition->maxExecutionHintTime, std::move(condition), idsSource, noOrdering,
                                 m_time);
            prepared.result = builder.build(statements[i].text, statements[i].line, std::move(prepared.result));
            if (last)
            {
                prepared.columns = builder.columns();
                prepared.maxId = maxId;
            }
        }
    }
    catch (const JsonGeneratorError& e)
    {
        m_buildEnd = m_time.now();
        m_buildTotal += m_buildEnd - m_buildStart;
        throw JsonGeneratorError(
            fmt::format("JSONGenerator error while executing '{}': {}", m_definition->name, e.describe()));
    }
    m_buildEnd = m_time.now();
    m_buildTotal += m_buildEnd - m_buildStart;
    return prepared;
}

std::uint64_t JsonGeneratorEngine::run(DbResultProcessor* processor, const PreparedQuery& prepared)
{
    std::optional<std::uint64_t> limit;
    if (processor != nullptr && processor->rowLimit() != 0)
        limit = processor->rowLimit();
    std::uint64_t affected = 0;
    try
    {
        const auto statements = prepared.result.toStatements(&m_catalogue, limit);
        dbc::ResultSetPtr rows = executeStatements(statements, &affected);
        if (processor != nullptr)
        {
            if (!rows)
                throw JsonGeneratorError("The last query didn't return any results",
                                         static_cast<std::uint64_t>(prepared.result.sourceLine));
            m_serializeStart = m_time.now();
            m_serializeTotal = utils::Ticks(0);
            {
                engine_detail::TraceSpan span(trace::Task::JG_serialize);
                processor->process(*rows, prepared.columns.columnsWithUsage(column_usage::kRequested));
            }
            m_serializeEnd = m_time.now();
            m_serializeTotal += m_serializeEnd - m_serializeStart;
            if (processor->totalTime)
                processor->totalTime = logExecutionTime();
        }
    }
    catch (const dbc::SQLException& e)
    {
        // Cancellation and time-outs are told apart by the caller, which answers them itself.
        if (e.isQueryInterrupted() || e.isQueryTimeout())
            throw;
        throw JsonGeneratorError(
            fmt::format("JSONGenerator error while executing '{}' query: {}", m_definition->name, e.describe(true)));
    }
    return affected;
}

void JsonGeneratorEngine::applyAction(DbResultProcessor& processor, std::optional<IdsSource>& idsSource)
{
    if (m_definition->applyAction.empty())
        throw JsonGeneratorError(fmt::format("Query '{}' doesn't support applyAction", m_definition->name));
    std::optional<IdsSource> taken = std::move(idsSource);
    idsSource.reset();
    const PreparedQuery prepared =
        prepare(m_definition->applyAction, SessionPhase::ApplyAction, std::nullopt, std::move(taken), false);
    run(&processor, prepared);
}

std::uint64_t JsonGeneratorEngine::selectIntoSessionAndFetch(DbResultProcessor& processor)
{
    std::uint64_t inserted = 0;
    if (!m_definition->selectIntoSession.empty())
    {
        createSessionTable();
        std::vector<StatementText> statements = m_definition->selectIntoSession;
        statements.back().text = fmt::format("INSERT INTO {} ", sessionTableName(m_catalogue)) + statements.back().text;
        const PreparedQuery filling =
            prepare(statements, SessionPhase::SelectIntoSession, std::nullopt, std::nullopt, false);
        inserted = run(nullptr, filling);
    }
    const PreparedQuery fetching =
        prepare(m_definition->fetch, SessionPhase::FetchUsingSession, std::nullopt, std::nullopt, false);
    run(&processor, fetching);
    return inserted;
}

std::int64_t JsonGeneratorEngine::sessionColumnCount()
{
    createSessionTable();
    const std::string text =
        fmt::format(fmt::runtime(engine_detail::catalogueText(m_catalogue, dbc::sqlStatement<"GET_COLUMNS_COUNT">())),
                    sessionTableName(m_catalogue));
    auto rows = executeStatements({text}, nullptr);
    std::int64_t count = 0;
    while (rows && rows->next())
        ++count;
    return count;
}

void JsonGeneratorEngine::createSessionTable()
{
    // The table's shape never depends on the request: its filters and selection name columns that have no
    // text in this phase, so the builder is given the other inputs only.
    JGInputFilters tableInputs;
    for (const JGInput& input : m_inputs.items())
        if (!std::holds_alternative<input::GridRequest>(input))
            std::visit([&tableInputs](const auto& kept) { tableInputs.add(kept); }, input);
    QueryBuilder builder(m_reporting, m_groupsManager, m_catalogue, m_connection, tableInputs, m_user,
                         m_definition->columns, m_definition->userAliases, SessionPhase::CreateSessionTable,
                         m_virtualUsers, m_definition->maxExecutionHintTime, std::nullopt, std::nullopt, false, m_time);
    const QueryBuilderResult created =
        builder.build(m_definition->sessionTableCreate, m_definition->sessionTableCreateLine, QueryBuilderResult{});
    std::vector<std::string> statements = created.toStatements(nullptr, std::nullopt);
    statements.insert(statements.begin(), fmt::format(fmt::runtime(engine_detail::catalogueText(
                                                          m_catalogue, dbc::sqlStatement<"DROP_TEMPORARY_TABLE">())),
                                                      sessionTableName(m_catalogue)));
    executeStatements(statements, nullptr);
}

std::uint64_t JsonGeneratorEngine::logExecutionTime()
{
    const auto build = engine_detail::milliseconds(m_buildTotal);
    const auto execute = engine_detail::milliseconds(m_executeTotal);
    const auto serialize = engine_detail::milliseconds(m_serializeTotal);
    if (m_reporting.passes(ReportingLevel::Debug))
        m_reporting.debug("JsonGeneratorEngine query '{}' execution time (build/execute/serialize) is: {}/{}/{} ms",
                          m_definition->name, build, execute, serialize);
    return static_cast<std::uint64_t>(build + execute + serialize);
}

dbc::ResultSetPtr JsonGeneratorEngine::executeStatements(const std::vector<std::string>& statements,
                                                         std::uint64_t* count)
{
    m_executeStart = m_time.now();
    const ESqlStatement id = engine_detail::statementOf(m_definition->name);
    const bool debug = m_definition->debug && m_reporting.passes(ReportingLevel::Debug);
    dbc::ResultSetPtr current;
    std::uint64_t currentCount = 0;
    const auto finish = [&] {
        m_executeEnd = m_time.now();
        m_executeTotal += m_executeEnd - m_executeStart;
    };
    try
    {
        for (const std::string& text : statements)
        {
            dbc::retrySqlCall(
                m_reporting,
                [&] {
                    engine_detail::TraceSpan span(trace::Task::JG_executeStatement, {text});
                    if (debug)
                        m_reporting.debug("JsonGenerator >>>{};", text);
                    const auto started = m_time.now();
                    dbc::StatementPtr statement = m_connection.createStatement();
                    const dbc::SqlRequest request(id, text);
                    switch (classifyGridStatement(text))
                    {
                    case GridStatementKind::Command:
                        currentCount = statement->execute(request) ? 1 : 0;
                        break;
                    case GridStatementKind::Update:
                        currentCount = statement->executeUpdate(request);
                        break;
                    case GridStatementKind::Query:
                        current = statement->executeQuery(request);
                        break;
                    }
                    if (debug)
                        m_reporting.debug("JsonGenerator <<< {} ms",
                                          engine_detail::milliseconds(m_time.now() - started));
                },
                [this] { m_connection.connect(); }, [] {}, engine_detail::kStatementAttempts);
        }
    }
    catch (...)
    {
        finish();
        throw;
    }
    finish();
    if (count != nullptr)
        *count = currentCount;
    return current;
}

}  // namespace json_generator
