#include "tasks/search/AdvancedSearch.h"

#include <algorithm>
#include <memory>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/search/SearchVocabulary.h"
#include "db/Connection.h"
#include "db/access/IEventSearchData.h"
#include "db/access/SearchTaskInfo.h"
#include "db/groups/IGroupsManager.h"
#include "events/parser/ParserBase.h"
#include "events/stored/AccessibleMachinesEventFilter.h"
#include "events/stored/EventFilterSet.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/IdEventFilter.h"
#include "events/stored/ModuleMetadataFlags.h"
#include "events/stored/OpcodeEventFilter.h"
#include "events/stored/SqlRemovedMachinesFilter.h"
#include "events/stored/StoredEventsAccess.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/RuleParametersReader.h"
#include "rules/engine/IEngine.h"
#include "rules/loading/CreateRulesEngine.h"
#include "rules/model/RuleMetadata.h"
#include "rules/sql/CommonSqlContext.h"
#include "rules/sql/IRuleSqlStatement.h"
#include "rules/sql/ISqlTranslationContext.h"
#include "rules/sql/RuleSqlRecord.h"
#include "tasks/search/SearchActionsComplexConsumer.h"

namespace tasks
{
namespace
{

// The search's own rule; its ids only tell its alarms apart from nothing else.
constexpr std::int32_t kSearchRuleId = 1;
// Opcodes whose stored event stands for the one stored just before it, which the results show too.
constexpr std::int32_t kPairedOpcodes[] = {201, 203};

constexpr const char* kSearchRuleDocument =
    R"(<?xml version="1.0" encoding="utf-8"?><rule><description><category>SEARCH</category><name>SEARCH</name>)"
    R"(</description>{}</rule>)";

std::unique_ptr<rules::IEngine> buildSearchRuleEngine(IReporting& reporting, const SearchServices& services,
                                                      da::SearchTaskInfo& record, const std::string& text,
                                                      std::vector<std::uint8_t>& opcodes)
{
    std::unique_ptr<rules::IEngine> engine =
        rules::createRulesEngine(reporting, services.configuration, services.moduleInfoCache, services.groupsManager,
                                 services.telemetry, services.time, true);
    pugi::xml_document document;
    std::string error;
    const pugi::xml_parse_result parsed =
        document.load_string(fmt::format(fmt::runtime(kSearchRuleDocument), text).c_str());
    if (!parsed)
        error = fmt::format("{}({}) - xml error: {}", record.taskId, parsed.offset, parsed.description());
    else
    {
        rules::RuleMetadata metadata;
        utils::ErrorInfo problem;
        if (engine->addRuleNode(metadata, document.document_element(), rules::RuleId{kSearchRuleId},
                                rules::RuleId{kSearchRuleId}, {}, problem, true, std::nullopt, std::nullopt,
                                std::nullopt))
            opcodes = rules::operationTypesToOpcodes(rulez::readOperationTypes(document));
        else
            error = fmt::format("{} - error while parsing body on position {}: {}", record.taskId, problem.offset,
                                problem.messages.render());
    }
    if (error.empty())
        return engine;
    record.flags = static_cast<std::uint16_t>(::search_task::SearchOutcome::FailedUnexpectedly);
    reporting.error("Search query {}", error);
    return nullptr;
}

std::unique_ptr<rules::CommonSqlContext> searchSqlContext(const dbc::ISqlStatementsHandler& statements,
                                                          dbc::Connection& connection, const SearchServices& services,
                                                          std::int32_t taskId)
{
    return std::make_unique<rules::CommonSqlContext>(&statements, &connection, &services.groupsManager,
                                                     events::ParserBase::getMaxProcessDepth(services.configuration),
                                                     fmt::format("search_{}", taskId));
}

std::optional<SqlSearchPlan> prepareSqlSearch(IReporting& reporting, const SearchServices& services,
                                              const dbc::ISqlStatementsHandler& statements,
                                              const da::ConnectionSupplier& connections, std::int32_t taskId,
                                              rules::IEngine& engine)
{
    if (!services.configuration.getBoolAtPath("Server.EnableSqlBackgroundTasks", true))
    {
        reporting.info("Advanced search (ID: {}) will be performed using old implementation - it is either "
                       "disabled or dbms type is not supported",
                       taskId);
        return std::nullopt;
    }
    try
    {
        const auto connection = connections();
        rules::RuleSqlBuild build;
        {
            const auto context = searchSqlContext(statements, *connection, services, taskId);
            build = engine.buildSqlStatements(*context);
        }
        if (build.rules.empty())
            return std::nullopt;
        rules::RuleSqlRecord& record = build.rules.front();
        SqlSearchPlan plan{std::move(record.plan), false, record.perEventOperation};
        plan.processes = plan.plan.mode() == rules::SqlTranslationMode_Processes;
        plan.plan.excludeProcessEventOpcodes();
        plan.plan.limitToSearchAccess(taskId);
        if (!plan.perEventOperation)
            plan.plan.collapseToFirstEventPerProcess();
        reporting.info("Advanced search (ID: {}) will be performed using SQL Queries", taskId);
        return plan;
    }
    catch (const rules::UnsupportedRuleSyntax& e)
    {
        reporting.info("Advanced search (ID: {}) will be performed using old implementation, reason: {}", taskId,
                       e.what());
        return std::nullopt;
    }
}

}  // namespace

AdvancedSearch::AdvancedSearch(IReporting& reporting, const SearchServices& services,
                               const dbc::ISqlStatementsHandler& statements, std::unique_ptr<rules::IEngine> engine,
                               std::optional<SqlSearchPlan> plan, std::vector<std::uint8_t> opcodes,
                               std::int32_t taskId)
    : m_reporting(reporting),
      m_services(services),
      m_statements(statements),
      m_engine(std::move(engine)),
      m_plan(std::move(plan)),
      m_opcodes(std::move(opcodes)),
      m_taskId(taskId)
{
    if (!m_plan)
        m_consumer = std::make_unique<SearchActionsComplexConsumer>(*m_engine, m_services.groupsManager, taskId);
}

AdvancedSearch::~AdvancedSearch() = default;

std::vector<da::SearchResultRow>
AdvancedSearch::reduceSqlRows(const std::vector<std::int64_t>& eventIds, const std::vector<std::int64_t>& processIds,
                              const std::vector<std::int32_t>& opcodes, bool perEventOperation,
                              std::unordered_set<std::int64_t>& reported, std::int32_t taskId)
{
    std::vector<da::SearchResultRow> kept;
    std::vector<da::SearchResultRow> preceding;
    for (std::size_t i = 0; i < eventIds.size(); ++i)
    {
        const bool first = reported.insert(processIds[i]).second;
        if (!first && !perEventOperation)
            continue;
        kept.push_back(da::SearchResultRow{taskId, da::kStoredEventSearchResult, eventIds[i]});
        if (std::ranges::find(kPairedOpcodes, opcodes[i]) != std::end(kPairedOpcodes))
            preceding.push_back(da::SearchResultRow{taskId, da::kStoredEventSearchResult, eventIds[i] - 1});
    }
    kept.insert(kept.end(), preceding.begin(), preceding.end());
    return kept;
}

std::vector<da::SearchResultRow> AdvancedSearch::runSqlBatch(const std::shared_ptr<dbc::Connection>& connection,
                                                             da::IEventSearchData& data, std::int64_t first,
                                                             std::int64_t last)
{
    const auto context = searchSqlContext(m_statements, *connection, m_services, m_taskId);
    rules::RuleSqlPlan plan = m_plan->plan;
    if (m_plan->processes)
        plan.limitProcessIds(first, last);
    else
        plan.limitEventIds(first, last);
    if (m_services.configuration.getBoolAtPath("Server.ExcludeRemovedMachinesObjects", true))
        plan.excludeRemovedClients();
    std::vector<sql_common::BasicEventInfo> rows;
    try
    {
        plan.buildStatements(*context)->execute(connection, data, rows);
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "Failed fetching events matching rule query, advanced search ID: {}",
                                     m_taskId);
        return {};
    }
    std::vector<std::int64_t> eventIds, processIds;
    std::vector<std::int32_t> opcodes;
    for (const sql_common::BasicEventInfo& row : rows)
    {
        eventIds.push_back(row.eventId);
        processIds.push_back(row.process);
        opcodes.push_back(row.opcode);
    }
    return reduceSqlRows(eventIds, processIds, opcodes, m_plan->perEventOperation, m_reportedProcesses, m_taskId);
}

std::vector<da::SearchResultRow> AdvancedSearch::runEngineBatch(std::int64_t first, std::int64_t last)
{
    da::EventFilterSet filters{std::make_shared<da::IdEventFilter>(first, last),
                               std::make_shared<da::AccessibleMachinesEventFilter>(m_taskId),
                               std::make_shared<da::OpcodeEventFilter>(m_opcodes, true)};
    if (m_services.configuration.getBoolAtPath("Server.ExcludeRemovedMachinesObjects", true))
        filters.add(std::make_shared<da::SqlRemovedMachinesFilter>());
    filters.sort();
    const bool read = m_services.storedEvents.read([&](da::StoredEventsAccess& events) {
        return events.readEvents(*m_consumer, nullptr, filters, {}, da::ModuleMetadataFlags_Collect);
    });
    if (!read)
        m_reporting.error("Failed fetching events matching rule query, advanced search ID: {}", m_taskId);
    return m_consumer->takeResults();
}

AdvancedSearch::Outcome AdvancedSearch::runBatch(const std::shared_ptr<dbc::Connection>& connection,
                                                 da::IEventSearchData& data, IdRange& range, da::SearchTaskInfo& record,
                                                 std::int64_t batchSize)
{
    if (range.position == -1)
        range.position = std::clamp(record.currentObjectId, range.begin, std::max(range.begin, range.end));
    const std::int64_t last = std::min(range.end, range.position + batchSize - 1);
    const std::vector<da::SearchResultRow> found =
        m_plan ? runSqlBatch(connection, data, range.position, last) : runEngineBatch(range.position, last);
    data.populateAdvancedSearchResults(found);

    range.position += batchSize;
    record.currentObjectId = range.position;
    const double span = static_cast<double>(range.end - range.begin);
    const double done = span > 0 ? static_cast<double>(range.position - range.begin) / span : 1.0;
    record.progress = static_cast<std::uint32_t>(std::clamp(done, 0.0, 1.0) * 100.0);
    return {range.position >= range.end, false};
}

std::unique_ptr<AdvancedSearch> createAdvancedSearch(IReporting& reporting, const SearchServices& services,
                                                     const dbc::ISqlStatementsHandler& statements,
                                                     const da::ConnectionSupplier& connection,
                                                     da::SearchTaskInfo& record, const std::string& text)
{
    std::vector<std::uint8_t> opcodes;
    std::unique_ptr<rules::IEngine> engine = buildSearchRuleEngine(reporting, services, record, text, opcodes);
    if (!engine)
        return nullptr;
    std::optional<SqlSearchPlan> plan =
        prepareSqlSearch(reporting, services, statements, connection, record.taskId, *engine);
    return std::make_unique<AdvancedSearch>(reporting, services, statements, std::move(engine), std::move(plan),
                                            std::move(opcodes), record.taskId);
}

}  // namespace tasks
