/*
 * Changes the state of the alarms that a console grid selection picks: resolved or unresolved, a
 * priority, or the global mark. The routes let executeOnSelection check the selection against a
 * right and collect the ids, and write one batch change only when it ends with status 200 and at
 * least one id. After a resolve or priority change that succeeded, the alarms also get a tag if
 * the caller is a staff account. These two changes go through the route's audit helper, while the
 * global mark takes none and adds no tag.
 */
#include "web/handlers/frontend/FrontendAlarmMarkingRoutes.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonValue.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/AlarmResolution.h"
#include "db/access/AuditActor.h"
#include "db/access/IAlarmLookupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/statements/SqlStatementId.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/AlarmsGrouping.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

namespace alarm_marking_detail
{

// The resolution type the console calls "ResolvedManually".
constexpr std::int32_t kResolvedManually = 1;

// "Resolve Detection" and "Change Detection Priority", both Write.
taliso::AccessRight resolveRight()
{
    // Resolving, unresolving and the global mark all ask for this right, so a change here affects
    // three routes.
    return {consoleRightId(0x7022, 0x10), taliso::AccessType::Write};
}

// Asked for by markAlarmsWithPriority only. It shares its first number with resolveRight and
// differs in the second.
taliso::AccessRight priorityRight()
{
    return {consoleRightId(0x7022, 0x11), taliso::AccessType::Write};
}

// The function is tested before it is called because calling an empty std::function throws
// std::bad_function_call. An empty one therefore means that nobody is staff and no tag is set.
bool isStaffAccount(const std::function<bool(const jwt::Token& token)>& isStaff, const jwt::Token& token)
{
    return isStaff && isStaff(token);
}

// The tag that marks what staff accounts changed, named by the setting Qol.Tag.
HandlerCapabilityQol staffTags(IReporting& reporting, const utils::ConfigurationManager* configuration)
{
    // Serves both as the default of the lookup and as the name when there is no configuration, so
    // both cases lead to the same tag.
    const std::string fallback = "Korvan ZOZ";
    return HandlerCapabilityQol(reporting,
                                configuration ? configuration->getStringAtPath("Qol.Tag", fallback) : fallback);
}

// The grid the selection was made in, from the body's root: the alarms like one alarm ("alarmsByGroup"),
// the list grouped by occurrences, or the plain list; with the alarm of the first as an input.
struct SelectionGrid
{
    // A grid built by default selects from the plain list. selectionGridOf replaces the statement
    // with the one the body names.
    ESqlStatement query = dbc::sqlStatement<"alarms">();
    json_generator::JGInputFilters inputs;
};

// Query and inputs are taken from the same root, and they belong together: the query for the
// alarms like one alarm needs that alarm's id as a named parameter. Callers must pass both on to
// executeOnSelection.
SelectionGrid selectionGridOf(HttpRequestBodyView body)
{
    // The grid is read from the root even when the console wraps the selection in "body"; a body that is
    // no JSON object is malformed (utils::JsonParserError).
    utils::JsonValuePtr root;
    utils::JsonValue::parseTextInto(root, body.text(), true);
    SelectionGrid grid;
    grid.query = getAlarmsGrouping(static_cast<std::int32_t>(ah::DatabaseObjectType::Alarm), root).value();
    std::vector<ExtraGridFilter> filters;
    collectAlarmsByGroupIds(static_cast<std::int32_t>(ah::DatabaseObjectType::Alarm), root, filters);
    // Each collected id becomes a parameter named after its column. When no id was collected, the
    // loop does nothing and the inputs stay empty.
    for (const ExtraGridFilter& filter : filters)
        grid.inputs.add(json_generator::input::NamedParameter{filter.columnId, filter.value});
    return grid;
}

// The route's user; the per-alarm records stand in for the route's own record once stored.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    // The callback holds the audit helper by reference, so the actor must not outlive it. Both
    // callers keep the actor as a local, while the helper belongs to their own caller.
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

}  // namespace alarm_marking_detail

// The context is kept as a reference and must outlive this object. Data and collaborators are
// moved in, but the configuration inside the collaborators is a plain pointer, so its target must
// stay valid too.
FrontendAlarmMarkingRoutes::FrontendAlarmMarkingRoutes(const FrontendRouteContext& context, Data data,
                                                       Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendAlarmMarkingRoutes::markAlarmsAsResolved(const HttpRequest& request, HttpRequestBodyView body,
                                                           const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    // Kept in a named local so that it lives until the marking below has returned; an unnamed
    // temporary would be destroyed at the end of this line.
    const auto timing = m_context.startTiming("markAlarmsAsResolved");
    return markAlarmsWithResolved(request, body, true, token, audit);
}

// Takes the same path as markAlarmsAsResolved with the flag false, which changes both the stored
// state and the recorded operation.
HttpReply FrontendAlarmMarkingRoutes::markAlarmsAsUnresolved(const HttpRequest& request, HttpRequestBodyView body,
                                                             const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const auto timing = m_context.startTiming("markAlarmsAsUnresolved");
    return markAlarmsWithResolved(request, body, false, token, audit);
}

HttpReply FrontendAlarmMarkingRoutes::markAlarmsAsPriorityOf(const HttpRequest& request, HttpRequestBodyView body,
                                                             std::int32_t priority, const jwt::Token& token,
                                                             AuditHandler::AuditHelper& audit)
{
    // Indexed by the priority itself, so priority 2 is timed as "markAlarmsAsPriority2". The index
    // stays within the four entries because the template markAlarmsAsPriority checks 0 to 3 at
    // compile time.
    static constexpr std::string_view kTimingNames[] = {"markAlarmsAsPriority0", "markAlarmsAsPriority1",
                                                        "markAlarmsAsPriority2", "markAlarmsAsPriority3"};
    const auto timing = m_context.startTiming(kTimingNames[priority]);
    return markAlarmsWithPriority(request, body, priority, token, audit);
}

// Works in three stages that depend on each other: the selection collects the ids, the update
// stores the new state, and the staff tags follow only a successful update. The reply reports
// success only if each stage that ran succeeded.
HttpReply FrontendAlarmMarkingRoutes::markAlarmsWithResolved(const HttpRequest&, HttpRequestBodyView body,
                                                             bool resolved, const jwt::Token& token,
                                                             AuditHandler::AuditHelper& audit)
{
    const HandlerCapabilityJsonGenerator& selections = m_context.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    const auto [lookups, objectTags] = m_data.createData<da::IAlarmLookupsData, da::IObjectTagsData>(token);
    // Set before executeOnSelection receives the same helper, so the operation is already in place
    // when the selection uses it.
    audit.setOperation(resolved ? ah::ActionHistoryOperation::Resolved : ah::ActionHistoryOperation::Unresolved);
    const alarm_marking_detail::SelectionGrid view = alarm_marking_detail::selectionGridOf(body);

    // The selection hands its ids one by one; they are changed in one batch afterwards.
    std::vector<std::int64_t> selected;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = selections.executeOnSelection(
        document, token, view.query, alarm_marking_detail::resolveRight(),
        [&selected](std::int64_t id) { selected.push_back(id); }, &audit, &view.inputs);
    // A status other than 200 is passed on as the selection gave it, and an empty selection never
    // reaches the update. The flag is true because no change has been tried that could have
    // failed.
    if (result.status != 200 || selected.empty())
        return HandlerCapabilityJsonGenerator::replyOfSelection(result, true);

    // Holds one entry per selected id, in the selection's order and with repeated ids kept.
    // Unresolving also carries the type kResolvedManually; only the resolved flag tells the two
    // directions apart.
    std::vector<da::AlarmResolutionInfo> changes;
    changes.reserve(selected.size());
    for (const std::int64_t id : selected)
        changes.push_back(
            {static_cast<std::int32_t>(id), resolved, alarm_marking_detail::kResolvedManually, std::nullopt});
    const da::AuditActor actor = alarm_marking_detail::actorOf(audit);
    // Only the presence of a result counts as success; the value inside is not used.
    bool succeeded = lookups->updateAlarmWithResolved(changes, &actor).has_value();
    if (succeeded && alarm_marking_detail::isStaffAccount(m_collaborators.isStaffAccount, token))
    {
        // Each alarm is tagged once, however often the selection named it.
        const std::set<std::int64_t> distinct(selected.begin(), selected.end());
        // The set also sorts: a selection of 7, 5, 7 hands the ids 5, 7 to createQolTags.
        succeeded = alarm_marking_detail::staffTags(m_context.reporting(), m_collaborators.configuration)
                        .createQolTags(ah::DatabaseObjectType::Alarm, *objectTags,
                                       std::vector<std::int64_t>(distinct.begin(), distinct.end()), &audit);
    }
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, succeeded);
}

// Follows markAlarmsWithResolved but keeps the operation the audit helper was bound to, asks for
// priorityRight and passes the collected ids on as they are, with no per-alarm record built from
// them.
HttpReply FrontendAlarmMarkingRoutes::markAlarmsWithPriority(const HttpRequest&, HttpRequestBodyView body,
                                                             std::int32_t priority, const jwt::Token& token,
                                                             AuditHandler::AuditHelper& audit)
{
    const HandlerCapabilityJsonGenerator& selections = m_context.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    const auto [lookups, objectTags] = m_data.createData<da::IAlarmLookupsData, da::IObjectTagsData>(token);
    const alarm_marking_detail::SelectionGrid view = alarm_marking_detail::selectionGridOf(body);

    std::vector<std::int64_t> selected;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = selections.executeOnSelection(
        document, token, view.query, alarm_marking_detail::priorityRight(),
        [&selected](std::int64_t id) { selected.push_back(id); }, &audit, &view.inputs);
    if (result.status != 200 || selected.empty())
        return HandlerCapabilityJsonGenerator::replyOfSelection(result, true);

    const da::AuditActor actor = alarm_marking_detail::actorOf(audit);
    // The priority goes to the update unchanged. The routes guarantee 0 to 3, while a direct
    // caller of this public member has to supply a valid one itself.
    bool succeeded = lookups->updateAlarmWithPriority(selected, priority, &actor);
    if (succeeded && alarm_marking_detail::isStaffAccount(m_collaborators.isStaffAccount, token))
        succeeded = alarm_marking_detail::staffTags(m_context.reporting(), m_collaborators.configuration)
                        .createQolTags(ah::DatabaseObjectType::Alarm, *objectTags, selected, &audit);
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, succeeded);
}

HttpReply FrontendAlarmMarkingRoutes::markAlarmsAsGlobal(const HttpRequest&, HttpRequestBodyView body,
                                                         const jwt::Token& token)
{
    const auto timing = m_context.startTiming("markAlarmsAsGlobal");
    const HandlerCapabilityJsonGenerator& selections = m_context.grid();
    const utils::JsonValuePtr document = parseJsonBody(body);
    const std::shared_ptr<da::IAlarmLookupsData> data = m_data.createData<da::IAlarmLookupsData>(token);

    // The global mark changes what every computer's users see: it takes the resolve right, like the other
    // changes of an alarm's state, and always selects from the plain list.
    std::vector<std::int64_t> selected;
    // Neither an audit helper nor inputs are passed: the route has no helper, and the plain list
    // is not tied to one alarm.
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = selections.executeOnSelection(
        document, token, dbc::sqlStatement<"alarms">(), alarm_marking_detail::resolveRight(),
        [&selected](std::int64_t id) { selected.push_back(id); });
    if (result.status != 200 || selected.empty())
        return HandlerCapabilityJsonGenerator::replyOfSelection(result, true);
    // Takes the whole batch in one call, after the selection has finished. The reply is built from
    // the selection's result, not from this call.
    data->markAlarmsAsGlobal(selected);
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, true);
}

}  // namespace web
