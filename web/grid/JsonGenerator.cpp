#include "web/grid/JsonGenerator.h"

#include <algorithm>
#include <any>
#include <chrono>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/trace/TraceEvents.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/SQLException.h"
#include "db/Statement.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/RetrySqlCall.h"
#include "db/statements/SqlIdentifier.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/LoadTimeMacros.h"
#include "web/grid/SessionDataCache.h"

namespace json_generator::json_generator_detail
{

constexpr std::int64_t kDefaultSessionExpirationSeconds = 180;
constexpr std::int64_t kDefaultSessionSize = 1000;
constexpr std::int64_t kMinimumSessionSize = 100;
// Rows of one INSERT into the session table.
constexpr std::size_t kInsertChunkRows = 1000;
// Ten retransmissions after the first attempt.
constexpr std::uint64_t kFetchAttempts = 11;

const char* const kWrongSessionType = "Wrong session context type! ";

// The grid request's boolean member, or nothing when the inputs carry no request or it lacks the member.
std::optional<bool> requestFlag(const JGInputFilters& inputs, const char* member)
{
    const utils::JsonValuePtr request = inputs.gridRequest();
    if (!request)
        return std::nullopt;
    const utils::JsonValuePtr value = request->asObject().find(member);
    if (!value)
        return std::nullopt;
    return value->asBool();
}

const input::Range& pagingOf(const JGInputFilters& inputs)
{
    const input::Range* range = inputs.first<input::Range>();
    if (range == nullptr)
        throw JsonGeneratorError("A paged grid query needs the request's range");
    return *range;
}

// "(4),(7)" for keys, "(4,5),(6,7)" for rows: decimal numbers, no spaces.
void appendValues(std::string& out, std::int64_t key)
{
    fmt::format_to(std::back_inserter(out), "({})", key);
}
void appendValues(std::string& out, const std::vector<std::int64_t>& row)
{
    fmt::format_to(std::back_inserter(out), "({})", fmt::join(row, ","));
}

}  // namespace json_generator::json_generator_detail

namespace json_generator
{

JsonGenerator::JsonGenerator(IReporting& reporting, groups::IGroupsManager& groupsManager,
                             const utils::ConfigurationManager& configuration,
                             const dbc::ISqlStatementsHandler& statements, const web::VirtualUsersManager* virtualUsers,
                             web::SessionDataCache& sessionCache, utils::ITimeSource& time,
                             std::string_view queriesText)
    : m_reporting(reporting),
      m_groupsManager(groupsManager),
      m_statements(statements),
      m_sessionCache(sessionCache),
      m_time(time),
      m_virtualUsers(virtualUsers),
      m_sessionExpiration(
          utils::Ticks(configuration.getInt64AtPath("Server.JGSessionExpirationTime",
                                                    json_generator_detail::kDefaultSessionExpirationSeconds) *
                       utils::kTicksPerSecond)),
      m_sessionSize(static_cast<std::uint64_t>(
          std::max(configuration.getInt64AtPath("Server.QuerySessionSize", json_generator_detail::kDefaultSessionSize),
                   json_generator_detail::kMinimumSessionSize))),
      m_queryDefinitions(reporting, configuration, queriesText, statements)
{
}

JsonGenerator::~JsonGenerator() = default;

std::shared_ptr<const QueryDefinition> JsonGenerator::getQueryDefinition(const std::string& name) const
{
    std::shared_ptr<const QueryDefinition> definition = m_queryDefinitions.get(name);
    throwUnless(definition != nullptr, "The {0} jsonGenerator handler definition not found in config file!", name);
    return definition;
}

std::unique_ptr<JsonGeneratorEngine> JsonGenerator::createEngine(const std::string& name, dbc::Connection& connection,
                                                                 const JGInputFilters& inputs,
                                                                 const UserUuid& user) const
{
    return std::make_unique<JsonGeneratorEngine>(m_reporting, m_groupsManager, connection, m_statements, inputs, user,
                                                 getQueryDefinition(name), m_virtualUsers, m_time);
}

JsonGenerator::SessionDataPtr JsonGenerator::cachedSession(const web::SessionKey& sessionKey, const std::string& key,
                                                           bool acceptStale)
{
    const std::any value = m_sessionCache.get(sessionKey, key, acceptStale);
    if (!value.has_value())
        return nullptr;
    const SessionDataPtr* session = std::any_cast<SessionDataPtr>(&value);
    if (session == nullptr || *session == nullptr)
        throw JsonGeneratorError(json_generator_detail::kWrongSessionType);
    return *session;
}

bool JsonGenerator::needsRefresh(const SessionData& session, const JGInputFilters& inputs, bool firstPage) const
{
    if (firstPage && m_time.now() - session.createdAt >= m_sessionExpiration)
        return true;
    if (!inputs.gridRequest())
        return false;
    // A grid request that does not say otherwise asks for fresh rows.
    return json_generator_detail::requestFlag(inputs, "forceRefresh").value_or(true);
}

QueryResultSummary JsonGenerator::produceWithSession(DbResultProcessor& serializer, const std::string& name,
                                                     dbc::Connection& connection, const JGInputFilters& inputs,
                                                     const UserUuid& user, const web::SessionKey& sessionKey,
                                                     const std::string& variant)
{
    const std::string cacheKey = variant.empty() ? name : name + "_" + variant;
    const bool countOnly = variant == kTotalCountVariant;
    const input::Range& range = json_generator_detail::pagingOf(inputs);

    SessionDataPtr found = cachedSession(sessionKey, cacheKey, false);
    if (found && needsRefresh(*found, inputs, range.offset == 0))
        found = nullptr;

    const SessionChoice choice =
        prepareSession(connection, name, inputs, user, range, serializer.requiresFullSession(), countOnly, found);
    m_reporting.debug("JsonGeneratorEngine query '{}' {} fulfilled from the session cache", cacheKey,
                      choice.rebuilt ? "not" : "");
    // A top-up fills a copy; it replaces the cached session so that readers of the old one see no change.
    if (choice.session != found)
        m_sessionCache.put(sessionKey, cacheKey, choice.session);

    if (!countOnly)
        fetchResults(serializer, *choice.session, connection, name, range, inputs, user);

    return QueryResultSummary{choice.session->totalCount, choice.session->isTotalCountReal, choice.session->maxId,
                              choice.rebuilt};
}

JsonGenerator::SessionChoice JsonGenerator::prepareSession(dbc::Connection& connection, const std::string& name,
                                                           const JGInputFilters& inputs, const UserUuid& user,
                                                           const input::Range& range, bool requiresFullSession,
                                                           bool countOnly, const SessionDataPtr& existing)
{
    trace::ScopedTrace traced(trace::Task::JG_reloadIds);
    std::unique_ptr<JsonGeneratorEngine> engine = createEngine(name, connection, inputs, user);
    const PreparedSession prepared = prepareSessionStatements(*engine, existing.get(), countOnly, false);

    if (prepared.changed)
    {
        auto session = std::make_shared<SessionData>();
        if (countOnly)
        {
            TotalCountProcessor processor(*session);
            engine->run(&processor, prepared.prepared);
        }
        else
        {
            std::optional<std::uint64_t> limit;
            if (!requiresFullSession)
                limit = std::max(m_sessionSize,
                                 static_cast<std::uint64_t>(range.offset) + static_cast<std::uint64_t>(range.count));
            SessionDataProcessor processor(*session, static_cast<std::uint64_t>(engine->sessionColumnCount()), limit,
                                           true);
            engine->run(&processor, prepared.prepared);
        }
        session->maxId = prepared.prepared.maxId;
        session->inputFilters = inputs;
        session->userId = user;
        session->createdAt = m_time.now();
        return {std::move(session), true};
    }

    if (requiresFullSession || countOnly)
        return {existing, false};
    // A session that holds every matching row, or already reaches past the page asked for, has nothing to
    // gain from running its select again: paging through it stays as cheap as its first page.
    const auto held = static_cast<std::uint64_t>(existing->size());
    const auto pageEnd = static_cast<std::uint64_t>(range.offset) + static_cast<std::uint64_t>(range.count);
    if (existing->isTotalCountReal || pageEnd <= held)
        return {existing, false};
    // Other requests may be reading the cached session right now: the new rows go into a copy.
    auto toppedUp = std::make_shared<SessionData>(*existing);
    SessionDataProcessor processor(*toppedUp, static_cast<std::uint64_t>(engine->sessionColumnCount()),
                                   std::max(held + m_sessionSize, pageEnd), false);
    engine->run(&processor, prepared.prepared);
    return {std::move(toppedUp), false};
}

JsonGenerator::PreparedSession JsonGenerator::prepareSessionStatements(JsonGeneratorEngine& engine,
                                                                       const SessionData* existing, bool countOnly,
                                                                       bool noOrdering)
{
    PreparedSession result;
    result.prepared =
        engine.selectIntoSession(existing != nullptr ? existing->maxId : std::nullopt, countOnly, noOrdering);
    if (existing == nullptr)
        return result;
    JsonGeneratorEngine before(m_reporting, m_groupsManager, engine.connection(), m_statements, existing->inputFilters,
                               existing->userId, getQueryDefinition(engine.definition().name), m_virtualUsers, m_time);
    const PreparedQuery previous = before.selectIntoSession(existing->maxId, countOnly, noOrdering);
    result.changed = !(previous.result == result.prepared.result);
    return result;
}

void JsonGenerator::fetchResults(DbResultProcessor& processor, const SessionData& session, dbc::Connection& connection,
                                 const std::string& name, const input::Range& range, const JGInputFilters& inputs,
                                 const UserUuid& user)
{
    trace::ScopedTrace traced(trace::Task::JG_fetchResults);
    try
    {
        std::unique_ptr<JsonGeneratorEngine> engine = createEngine(name, connection, inputs, user);
        const auto held = static_cast<std::uint64_t>(session.size());
        const auto offset = static_cast<std::uint64_t>(range.offset);
        const std::uint64_t count =
            offset < held ? std::min(held - offset, static_cast<std::uint64_t>(range.count)) : 0;

        dbc::retrySqlCall(
            m_reporting,
            [&] {
                engine->createSessionTable();
                if (count > 0)
                    fillSessionTable(*engine, session, offset, count);
            },
            [&connection] { connection.connect(); }, [] {}, json_generator_detail::kFetchAttempts);

        const QueryDefinition& definition = engine->definition();
        throwUnless(!definition.fetch.empty(), "Query '{}' doesn't support fetch", definition.name);
        const PreparedQuery prepared =
            engine->prepare(definition.fetch, SessionPhase::FetchUsingSession, std::nullopt, std::nullopt, false);
        engine->run(&processor, prepared);
    }
    // The page would be answered with rows missing: the caller answers the failure instead.
    catch (const dbc::SQLException& e)
    {
        if (e.isQueryInterrupted() || e.isQueryTimeout())
            m_reporting.debug("JSONGenerator query has been cancelled/timed out for item: {}", name);
        else
        {
            m_reporting.error("The MySql exception in fetchResults() for query item: {}", name);
            m_reporting.error("{}", exceptionTextForLog(e.what()));
        }
        throw;
    }
    catch (const std::runtime_error& e)
    {
        m_reporting.error("The exception in fetchResults() for query item: {}. {}", name,
                          exceptionTextForLog(e.what()));
        throw;
    }
}

void JsonGenerator::fillSessionTable(JsonGeneratorEngine& engine, const SessionData& session, std::uint64_t offset,
                                     std::uint64_t count)
{
    const dbc::SqlRequest insert = m_statements.formatInsertValues(dbc::SqlFragment(sessionTableName(m_statements)));
    dbc::StatementPtr statement = engine.connection().createStatement();
    std::visit(
        [&](const auto& held) {
            const std::uint64_t end = offset + count;
            for (std::uint64_t first = offset; first < end; first += json_generator_detail::kInsertChunkRows)
            {
                const std::uint64_t last = std::min(end, first + json_generator_detail::kInsertChunkRows);
                std::string values;
                for (std::uint64_t index = first; index < last; ++index)
                {
                    if (index != first)
                        values += ',';
                    json_generator_detail::appendValues(values, held[index]);
                }
                executeTimed(engine, *statement, fmt::format(fmt::runtime(insert.text), values));
            }
        },
        session.rows);
}

void JsonGenerator::executeTimed(JsonGeneratorEngine& engine, dbc::Statement& statement, const std::string& text)
{
    const dbc::SqlRequest request(dbc::sqlStatement<"INSERT_VALUES">(), text);
    if (!engine.definition().debug || !m_reporting.passes(Debug))
    {
        statement.executeUpdate(request);
        return;
    }
    m_reporting.debug("JsonGenerator >>>{};", text);
    const auto start = m_time.steadyNow();
    statement.executeUpdate(request);
    const auto elapsed = std::chrono::duration_cast<utils::Ticks>(m_time.steadyNow() - start);
    m_reporting.debug("JsonGenerator <<< {} ms", elapsed.count() / utils::kTicksPerMillisecond);
}

JsonGenerator::SessionDataPtr JsonGenerator::getSelectionSession(const std::string& name, dbc::Connection& connection,
                                                                 const JGInputFilters& inputs, const UserUuid& user,
                                                                 const web::SessionKey& sessionKey)
{
    const bool forceUseCache = json_generator_detail::requestFlag(inputs, "forceUseSessionCache").value_or(false);
    SessionDataPtr existing = cachedSession(sessionKey, name, forceUseCache);
    // Only a session that holds every matching row can stand for the whole selection.
    if (existing && !existing->isTotalCountReal)
        existing = nullptr;
    const bool fromSession = existing != nullptr;
    SessionDataPtr session = buildSelectionSession(connection, name, inputs, user, std::move(existing));
    m_reporting.debug("Action in '{}' is performing for {} rows{}", name, session->size(),
                      fromSession ? " (data from session are used)" : "");
    return session;
}

JsonGenerator::SessionDataPtr JsonGenerator::buildSelectionSession(dbc::Connection& connection, const std::string& name,
                                                                   const JGInputFilters& inputs, const UserUuid& user,
                                                                   SessionDataPtr existing)
{
    trace::ScopedTrace traced(trace::Task::JG_applyAction);
    std::unique_ptr<JsonGeneratorEngine> engine = createEngine(name, connection, inputs, user);
    PreparedSession prepared = prepareSessionStatements(*engine, existing.get(), false, true);
    if (!prepared.changed)
        return applyActionToSession(std::move(existing), connection, name);

    auto session = std::make_shared<SessionData>();
    SessionDataProcessor processor(*session, static_cast<std::uint64_t>(engine->sessionColumnCount()), std::nullopt,
                                   true);
    if (engine->definition().applyAction.empty())
        engine->run(&processor, prepared.prepared);
    else
    {
        std::optional<IdsSource> ids = IdsSource(std::move(prepared.prepared.result));
        engine->applyAction(processor, ids);
    }
    return session;
}

JsonGenerator::SessionDataPtr JsonGenerator::applyActionToSession(SessionDataPtr existing, dbc::Connection& connection,
                                                                  const std::string& name)
{
    trace::ScopedTrace traced(trace::Task::JG_applyActionUsingSession);
    if (getQueryDefinition(name)->applyAction.empty())
        return existing;
    std::unique_ptr<JsonGeneratorEngine> engine = createEngine(name, connection, JGInputFilters(), UserUuid());
    auto session = std::make_shared<SessionData>();
    SessionDataProcessor processor(*session, static_cast<std::uint64_t>(engine->sessionColumnCount()), std::nullopt,
                                   true);
    if (const auto* keys = std::get_if<SessionData::Keys>(&existing->rows))
    {
        std::optional<IdsSource> ids = IdsSource(fmt::format("{}", fmt::join(*keys, ",")));
        engine->applyAction(processor, ids);
    }
    return session;
}

}  // namespace json_generator
