/*
 * Queues the incident reports and alarm attachments it is given and writes them as incidents on
 * flush. consume sends each event to the visit methods, which fill the two queues; flush empties
 * them, reports first. Both writing steps look up the alarms, derive a severity from their scores
 * and link them to the incident through the graph writer. A report may name alarms by uuid, so the
 * lookup has to be set before flush, or those alarms count as not stored.
 */
#include "eventwriter/SqlIncidentsWriter.h"

#include <algorithm>
#include <exception>
#include <optional>
#include <utility>
#include <variant>

#include <pugixml.hpp>

#include "cloud/incidents/ICloudIncidentReports.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "db/access/AlarmInfoForIncidentWriter.h"
#include "db/access/AuditActor.h"
#include "db/access/IAlarmDashboardsData.h"
#include "db/access/IAlarmDetailsData.h"
#include "db/access/IAlarmObjectsData.h"
#include "db/access/IComputersData.h"
#include "db/access/IIncidentContextData.h"
#include "db/access/IIncidentGraphData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/IncidentGraphRows.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "events/incidents/IncidentGraphWriter.h"
#include "events/model/AttachAlarmsToIncidentEvent.h"
#include "rules/definitions/RuleInfoReader.h"
#include "rules/matchers/SqlMatchesStore.h"

namespace eventwriter
{

namespace
{
namespace incidents_writer
{

// The numbers must rise with the severity, since they are compared with std::max and the less-than
// operator.
constexpr std::int32_t kLow = 0;
constexpr std::int32_t kMedium = 1;
constexpr std::int32_t kHigh = 2;

// The incident severity a detection's severity score asks for.
std::int32_t severityOfScore(std::int32_t score)
{
    // Both ends count: 70 and 100 are high, 40 and 69 medium. A score outside 0 to 100 falls
    // through to low, so 120 gives 0 and not 2.
    if (score >= 70 && score <= 100)
        return kHigh;
    if (score >= 40 && score < 70)
        return kMedium;
    return kLow;
}

// What the rule's document recommends doing about its detections; nothing when the document cannot be read.
std::string recommendedActionsOf(da::IStoredRulesData& rules, std::int32_t ruleId)
{
    // An id of 0 or less names no stored rule, so the database is not asked.
    const std::optional<std::string> body = ruleId > 0 ? rules.getRuleBody(ruleId) : std::nullopt;
    pugi::xml_document document;
    // A missing body or XML that does not parse gives an empty text, so the incident is still
    // opened, just without recommendations.
    if (!body || !document.load_buffer(body->data(), body->size(), pugi::parse_default, pugi::encoding_auto))
        return {};
    // The rule is the document's first element, whatever it is called.
    const pugi::xml_node rule =
        document.find_child([](const pugi::xml_node& node) { return node.type() == pugi::node_element; });
    // The reader fills all four texts in one go; only the recommended actions are used here.
    std::string explanation;
    std::string maliciousCauses;
    std::string benignCauses;
    std::string recommended;
    rulez::readDescriptionTexts(explanation, maliciousCauses, benignCauses, &recommended, rule);
    return recommended;
}

// An alarm of a report that was found in the database, with the stored time its graph link needs.
struct KeptAlarm
{
    std::int32_t id = 0;
    utils::TimePoint time{};
};

}  // namespace incidents_writer
}  // namespace

SqlIncidentsWriter::SqlIncidentsWriter(IncidentsWriterServices services, std::int32_t alarmsCountLimit)
    : m_reporting(services.reporting),
      m_data(std::move(services.data)),
      m_time(services.time),
      m_events(services.events),
      m_groups(services.groups),
      m_node(std::move(services.node)),
      m_alarmsCountLimit(alarmsCountLimit),
      m_statements(services.statements),
      m_cloudReports(std::move(services.cloudReports))
{
}

// The visit's own result is not passed on: an event that means nothing to this writer is no
// failure.
bool SqlIncidentsWriter::consume(events::BaseEvent& event)
{
    event.accept(static_cast<events::Visitor&>(*this));
    return true;
}

bool SqlIncidentsWriter::visitReportIncidentEvent(events::ReportIncidentEvent* event)
{
    // Copied, because the report is needed at the next flush, after this visit is over.
    m_reports.push_back(*event);
    return true;
}

bool SqlIncidentsWriter::visitAttachAlarmsToIncidentEvent(events::AttachAlarmsToIncidentEvent* event)
{
    // Gathered by incident, so that a flush reads and updates each incident once, however many
    // alarms join it.
    m_attachments[event->incidentId].push_back(event->alarmId);
    return true;
}

void SqlIncidentsWriter::setAlarmIdLookup(AlarmIdLookup lookup)
{
    m_lookup = std::move(lookup);
}

void SqlIncidentsWriter::flush()
{
    // What one flush could not write is not tried again with the next batch: the batch's alarms are
    // stored, and a report kept over would name alarms of a batch the lookup no longer knows. The failure
    // still reaches the caller: the matchers keep the hits of an incident that is not stored, and a cycle
    // is not counted as stored.
    try
    {
        // When a report fails, the attachments are not tried at all, and they are dropped with the
        // rest below.
        writeReports();
        writeAttachments();
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "Failed to write the incidents of rule actions");
        m_reports.clear();
        m_attachments.clear();
        throw;
    }
    m_reports.clear();
    m_attachments.clear();
}

// Gives the group that new incidents are filed under and that grouping by time searches in; 0
// stands for no group.
std::int32_t SqlIncidentsWriter::accessGroupId() const
{
    if (!m_groups)
        return 0;
    const groups::INodePtr group = groups::nearestGroupOrRoot(*m_groups, m_node);
    return group ? group->getId() : 0;
}

// Ties the incident to the rule, its aggregate hash and the computer, with the interval and the
// match times as tick counts. A failure must stop here: passed on to flush, it would discard the
// remaining reports although this incident is already stored.
void SqlIncidentsWriter::storeEvaluationState(std::int32_t incidentId, const events::AggregatedMatch& match)
{
    if (!m_statements)
        return;
    // The incident stands without its state: the rule's later alarms then open incidents of their own.
    try
    {
        vqr::SqlMatchesStore(m_data.connection(), *m_statements)
            .insertThresholdEvalState(
                match.ruleId, incidentId, match.aggregateHash, match.computerId, match.interval.count(),
                {match.firstMatchTime.time_since_epoch().count(), match.lastMatchTime.time_since_epoch().count()});
    }
    catch (const std::exception& e)
    {
        m_reporting.logWithException(Error, e, "Failed to keep the threshold rule's state of incident {}", incidentId);
    }
}

// Each report goes through the same steps: find its stored alarms, choose or open an incident,
// link the alarms and then report to the cloud. A report that drops out on the way does not hold
// up the next one.
void SqlIncidentsWriter::writeReports()
{
    using namespace incidents_writer;
    if (m_reports.empty())
        return;
    // The names are bound by position and must follow the order of the types in
    // IncidentsWriterData::areas; the same holds in writeAttachments.
    const auto [incidentGraph, objects, targets, processes, incidents, rules, context, modules, alarms, computers] =
        m_data.areas();
    // The server's own change: recorded, with no user.
    const da::AuditActor actor;
    events::IncidentGraphWriter graph({*incidentGraph, *objects, *targets, *processes}, m_events, m_time, &actor);
    const std::int32_t accessGroup = accessGroupId();
    const std::int32_t computerId = m_node ? m_node->getId() : 0;

    for (const events::ReportIncidentEvent& report : m_reports)
    {
        std::string explanation;
        if (report.ruleId > 0)
            explanation = incidentGraph->getRuleExplanation(report.ruleId).value_or(std::string());

        std::vector<KeptAlarm> kept;
        std::int32_t severity = kLow;
        for (const events::AlarmReference& reference : report.alarms)
        {
            // A reference is either a database id or a uuid that the lookup turns into one.
            // Without a lookup the result is -1, the same as for an alarm that is not stored.
            const std::int32_t alarmId =
                std::holds_alternative<std::int32_t>(reference)
                    ? std::get<std::int32_t>(reference)
                    : (m_lookup ? m_lookup(std::get<boost::uuids::uuid>(reference)) : std::int32_t{-1});
            if (alarmId == -1)
                continue;
            // The alarm may have no row by now; it then counts neither for the severity nor for
            // the limit.
            const std::optional<da::AlarmInfoForIncidentWriter> info = incidentGraph->getAlarmInfoForIncident(alarmId);
            if (!info)
                continue;
            kept.push_back(KeptAlarm{alarmId, info->time});
            // The highest score decides: alarms scored 30, 55 and 85 give 0, 1 and 2, so the
            // incident gets 2.
            severity = std::max(severity, severityOfScore(info->severityScore));
        }
        // An incident is not opened or changed for a report with no stored alarm left.
        if (kept.empty())
            continue;

        // Stays empty without a grouping, for an unlisted kind or when nothing is found; each of
        // these leads to a new incident.
        std::optional<std::int32_t> grouped;
        if (report.grouping)
        {
            // The time windows are measured against the report's own timestamp, not the current
            // time, so a batch processed late is grouped by when it happened. Grouping by computer
            // alone passes no time at all.
            switch (report.grouping->kind)
            {
            case events::IncidentGrouping::ByComputer:
                grouped = incidentGraph->getLastReportedIncidentIdForComputer(computerId);
                break;
            case events::IncidentGrouping::ByTime:
                grouped = incidentGraph->getLastReportedIncidentIdInLastXSeconds(accessGroup, report.timestamp,
                                                                                 report.grouping->duration);
                break;
            case events::IncidentGrouping::ByTimeAndComputer:
                grouped = incidentGraph->getLastReportedIncidentIdInLastXSecondsForComputer(
                    computerId, report.timestamp, report.grouping->duration);
                break;
            default:
                break;
            }
        }
        std::optional<da::IncidentSummary> candidate;
        if (grouped)
            candidate = incidentGraph->getIncidentSummary(*grouped);
        std::int32_t incidentId = -1;

        bool joined = false;
        // The whole report has to fit: with a limit of 100 and 98 alarms in the incident, a report
        // of 2 joins it, as 100 is still allowed, while a report of 3 opens a new one. A report is
        // not split, and a new incident is not checked, so a single large report may exceed the
        // limit.
        if (candidate && (m_alarmsCountLimit == 0 ||
                          kept.size() + candidate->alarmsCount <= static_cast<std::uint64_t>(m_alarmsCountLimit)))
        {
            // A severity is raised, never lowered.
            if (candidate->severity < severity)
                incidents->updateIncidentSeverity(candidate->id, severity, false, &actor);
            incidentId = candidate->id;
            joined = true;
        }
        else
        {
            const std::optional<std::int32_t> created = incidentGraph->insertNewIncidentFromRuleAction(
                report.ruleName, explanation, recommendedActionsOf(*rules, report.ruleId), severity, report.timestamp,
                &actor, accessGroup);
            // Without an id there is nothing to link to, so the graph and cloud steps are skipped
            // for this report.
            if (!created)
                continue;
            incidentId = *created;
            // A threshold rule's incident: the rule's later alarms of the same window join it.
            if (report.aggregation)
                storeEvaluationState(incidentId, *report.aggregation);
        }

        // The last argument is true just for the first alarm of a newly opened incident: three
        // alarms give true, false, false, and a joined incident gets false throughout.
        for (std::size_t i = 0; i < kept.size(); ++i)
            graph.addDetectionToIncident(incidentId, kept[i].id, kept[i].time, !joined && i == 0);

        // Comes after the links, when the local incident is complete, and also for a report that
        // joined an existing one.
        if (m_cloudReports)
        {
            kelvo_incidents::RuleIncidentReport cloud;
            cloud.incidentId = incidentId;
            if (m_node)
                cloud.tenant = m_node->getTenantUuid().uuid();
            cloud.name = utils::toUtf8(report.ruleName);
            cloud.description = explanation;
            cloud.recommendedSteps = recommendedActionsOf(*rules, report.ruleId);
            // The candidate was read before any update, so the higher value is what the local
            // incident has now: a stored 2 joined by a report of 1 stays 2, and a stored 0 becomes
            // 1. A candidate that was full is left out.
            cloud.severity = std::max(severity, candidate && joined ? candidate->severity : kLow);
            cloud.timeTriggered = report.timestamp.time_since_epoch().count();
            m_cloudReports->report({*incidents, *context, *modules, *alarms, *computers, *processes}, cloud);
        }
    }
}

// The incident is already chosen here, so there is no grouping, no alarms limit and no cloud
// report, and the alarms come as database ids.
void SqlIncidentsWriter::writeAttachments()
{
    using namespace incidents_writer;
    if (m_attachments.empty())
        return;
    const auto [incidentGraph, objects, targets, processes, incidents, rules, context, modules, alarms, computers] =
        m_data.areas();
    const da::AuditActor actor;
    events::IncidentGraphWriter graph({*incidentGraph, *objects, *targets, *processes}, m_events, m_time, &actor);
    for (const auto& [incidentId, alarmIds] : m_attachments)
    {
        std::vector<std::int32_t> kept;
        std::int32_t severity = kLow;
        for (const std::int32_t alarmId : alarmIds)
        {
            const std::optional<da::AlarmInfoForIncidentWriter> info = incidentGraph->getAlarmInfoForIncident(alarmId);
            if (!info)
                continue;
            kept.push_back(alarmId);
            severity = std::max(severity, severityOfScore(info->severityScore));
        }
        // When the incident is gone its attachments are dropped; none is opened in its place.
        const std::optional<da::IncidentSummary> incident = incidentGraph->getIncidentSummary(incidentId);
        if (!incident)
            continue;
        if (incident->severity < severity)
            incidents->updateIncidentSeverity(incidentId, severity, false, &actor);
        // The list is empty when none of the alarms was found; the severity is then still low and
        // raises nothing.
        graph.addDetectionsToIncident(incidentId, kept);
    }
}

// With dummy set, the services and the limit are not used, and the caller can still call the
// writer like a real one.
std::shared_ptr<IIncidentsWriter> createIncidentsWriter(IncidentsWriterServices services, bool dummy,
                                                        std::int32_t alarmsCountLimit)
{
    if (dummy)
        return std::make_shared<DummyIncidentsWriter>();
    return std::make_shared<SqlIncidentsWriter>(std::move(services), alarmsCountLimit);
}

}  // namespace eventwriter
