// The console's exclusion routes: create, change, read, list, enable, disable, delete and validate.
#include <algorithm>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <boost/uuid/random_generator.hpp>
#include <pugixml.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/localization/LocalizedStringContent.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "db/access/AuditActor.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IConsoleExclusionsData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/IObjectTargetsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/groups/IGroupsManager.h"
#include "rules/definitions/ErrorInfo.h"
#include "rules/definitions/ExclusionRequest.h"
#include "rules/definitions/ExclusionSimpleDefinition.h"
#include "rules/definitions/RuleContainers.h"
#include "rules/definitions/RuleMarkup.h"
#include "rules/definitions/RuleXmlWriter.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/model/RuleMetadata.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"
#include "web/handlers/HandlerCapabilityTranslator.h"
#include "web/handlers/IUsersTasksControl.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"
#include "web/rules/ExportFileReply.h"
#include "web/rules/RulesAndExclusionsHandler.h"
#include "web/serialization/RuleWriters.h"

namespace web
{

namespace exclusion_routes_detail
{

// Sent by the two check routes when a request has no body. The same text is written to the log.
constexpr std::int32_t kEmptyRequestMessage = 46;
// Fallback text for a definition that is refused without any message from the validation engine.
constexpr std::int32_t kInvalidDefinitionMessage = 134;

// Creating, updating and deleting exclusions need this right. It is tested on the exclusion's own
// group and, when a request names targets, on each target group too.
const taliso::AccessRight kManage{rights::createManageExclusion, taliso::AccessType::Write};
// Switching exclusions on and off has its own right, so a caller can be allowed to do that without
// being allowed to edit or delete them.
const taliso::AccessRight kEnableDisable{consoleRightId(0x7022, 0x23), taliso::AccessType::Write};
// Limits the exclusions list to the groups on which the caller holds this read right.
const taliso::AccessRight kListRight{rights::groupsAndComputers, taliso::AccessType::Read};
const taliso::AccessRight kExport{rights::importExportExclusions, taliso::AccessType::Read};

// The callback captures the audit helper by reference, so an actor must not outlive the helper it
// was made from. The routes here keep their actors as locals for that reason.
da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

// The request read into a new record; the rendered complaints when it cannot be.
std::optional<std::string> readRecord(const utils::JsonValuePtr& request, da::Exclusion& exclusion)
{
    // The reader can refuse a request without leaving a message. Its return value therefore
    // decides success, and an empty error list does not mean that the record is usable.
    utils::LocalizedString errors;
    if (rulez::readExclusionRequest(request, exclusion, errors))
        return std::nullopt;
    // A refusal without messages gets a fixed text, so the log line still states a reason.
    return errors.empty() ? std::string("No rule families given.") : errors.render();
}

// The reply to a definition check that came without a body: the complaint, logged and in the user's
// language.
HttpReply emptyCheckReply(IReporting& reporting, std::int32_t language)
{
    // The log gets the default rendering and the reply gets the caller's language. The reply has
    // status 200 and only a "message" member, so a client cannot count on finding "valid" in it.
    const utils::LocalizedString empty = rulez::makeLocalizedMessageListWithoutArguments(kEmptyRequestMessage);
    reporting.info("{}", empty.render());
    utils::JsonSerializer json(true);
    json.beginObject().writeName("message").writeString(empty.renderIn(language));
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// The request's member, the body of a rule's condition, as the text of a whole rule.
std::string ruleOfConditionMember(HttpRequestBodyView body, const char* member)
{
    // The member is itself markup and goes in unescaped: a member of "<a/>" gives
    // "<rule><a/></rule>". If the member yields no text, the result is "<rule></rule>", which
    // still goes through the normal validation.
    std::string condition;
    utils::JsonObject::getString(parseJsonBody(body), member, condition);
    return "<rule>" + condition + "</rule>";
}

}  // namespace exclusion_routes_detail

// Works in two steps, because home groups are known by uuid while the database and the access
// checks here use numeric ids.
std::int32_t RulesAndExclusionsHandler::callerGroupFor(const jwt::Token& token, const taliso::AccessRight& right) const
{
    const boost::uuids::uuid group = m_c.access.homeGroups.getHomeGroup(token.getUserUuid(), right);
    const groups::INodePtr node = m_c.access.groups.findByUuid(group);
    // Callers must test for -1 before using the result as a group id, as newExclusion does ahead
    // of its access check.
    return node ? node->getId() : -1;
}

// Call this only after the change is stored, since the lists and the engine read the data again.
// Creating and switching pass reloadTargets as true, deleting passes false, and an update passes
// true only when the request carried targets.
void RulesAndExclusionsHandler::exclusionsChanged(bool full, bool reloadTargets)
{
    m_c.grid.invalidateCachedLists();
    // A server that evaluates no events has no rule helper. Its cached lists must still be dropped
    // and its agents still notified, so only this step is conditional.
    if (m_c.ruleHelper)
        m_c.ruleHelper->reloadRulesAndExclusions(full, reloadTargets);
    // Comes last, so the agents are notified only after the reload call has returned.
    m_c.agents.notifyDataChanged();
}

// Shared last step of newExclusion and updateExclusion. It expects the exclusion to be stored
// already and its id to be final.
HttpReply RulesAndExclusionsHandler::finishExclusionSave(da::IObjectTagsData& data, const jwt::Token& token,
                                                         AuditHandler::AuditHelper& audit, std::int32_t id,
                                                         const std::string& name, bool reloadTargets)
{
    // An unset isStaffAccount callback counts as "not staff". The tag is attempted only for staff
    // accounts, so for everyone else a tagging failure cannot affect the reply.
    if (m_c.isStaffAccount && m_c.isStaffAccount(token) &&
        !m_c.staffTags.createQolTags(ah::DatabaseObjectType::Exclusion, data, {id}, &audit))
    {
        m_c.reporting.info("Cannot create QOL tag for object({}) because of db error",
                           static_cast<int>(ah::DatabaseObjectType::Exclusion));
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // Runs after the tag is written, so a list that is read again from here on can already show
    // the tag.
    exclusionsChanged(true, reloadTargets);
    return idAndNameReply(id, name);
}

// Returns nothing, so the outcome of the save does not depend on the task. The caller must have
// set the exclusion's id, its valueB, its families and its definition before calling, because all
// of them go into the task.
void RulesAndExclusionsHandler::startResolvingTask(da::IBackgroundTasksData& data, const jwt::Token& token,
                                                   AuditHandler::AuditHelper& audit, const utils::JsonValuePtr& request,
                                                   const da::Exclusion& exclusion, const std::vector<int>& targets)
{
    // A body that is missing or is not an object yields a null value here, which the next test
    // treats the same as "autoResolve" being false.
    const utils::JsonValuePtr autoResolve =
        request && request->isObject() ? request->asObject().find("autoResolve") : utils::JsonValuePtr();
    if (!autoResolve || !autoResolve->asBool() || m_c.configuration.getBoolAtPath("Server.EdrDataMigrated", false))
        return;
    // Both are needed: the rule helper builds the task and the task control runs it. When either
    // is missing the method leaves before storing anything, so no task is left behind with nothing
    // to start it.
    if (!m_c.ruleHelper || !m_c.usersTasks)
    {
        m_c.reporting.error("No background tasks here: the detections of exclusion {} are not resolved", exclusion.id);
        return;
    }
    // The exclusion is already in the database at this point, so an exception is logged here and
    // does not turn a completed save into an error reply.
    try
    {
        // The set drops repeated families and sorts them: families 7, 3, 7 become 3, 7.
        std::unique_ptr<da::ResolveExclusionsTaskInfo> task = m_c.ruleHelper->makeResolveExclusionsTask(
            exclusion.definition.name, exclusion.definition.comment,
            std::set<std::int32_t>(exclusion.ruleFamilyIds.begin(), exclusion.ruleFamilyIds.end()), token);
        // The helper is given only the name, comment, families and token, so the exclusion's id
        // and its target groups have to be filled in before the task is stored.
        task->exclusionId = exclusion.id;
        task->targetGroupIds.assign(targets.begin(), targets.end());
        const da::AuditActor actor = exclusion_routes_detail::actorOf(audit);
        // The task is started by its database id, so it has to be stored first. In both calling
        // routes valueB holds the access group id of the exclusion by now.
        if (const std::optional<std::int32_t> taskId = data.newBackgroundTask(*task, &actor, exclusion.valueB))
            m_c.usersTasks->startTask(da::ResolveExclusionsTaskInfo::type, *taskId);
        else
            m_c.reporting.error("Cannot store the task resolving the detections of exclusion {}", exclusion.id);
    }
    catch (const std::exception& e)
    {
        m_c.reporting.error("Cannot start the task resolving the detections of exclusion {}: {}", exclusion.id,
                            exceptionTextForLog(e.what()));
    }
}

// All checks of the body, the caller's group, the rights and the targets come before the first
// write, so a refused request leaves nothing stored.
HttpReply RulesAndExclusionsHandler::newExclusion(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                  AuditHandler::AuditHelper& audit)
{
    using namespace exclusion_routes_detail;
    // This has to stay a named local even though nothing reads it: an unnamed temporary would be
    // destroyed at the end of the statement, not when the route returns.
    const std::optional<TimingSample> timing = startTiming("newExclusion");
    if (body.empty())
    {
        m_c.reporting.info("Cannot create new exclusion. Empty request received");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    // The request does not choose the owning group. It follows from the caller's home group for
    // the manage right.
    const std::int32_t group = callerGroupFor(token, kManage);
    if (group == -1)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    if (!m_c.grid.isAccessToObjectsAllowed(group, token.getUserUuid(), std::span(&kManage, 1)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const utils::JsonValuePtr request = parseJsonBody(body);
    da::Exclusion exclusion;
    // The reader's complaint goes to the log only; the client gets just an error code.
    if (const std::optional<std::string> complaint = readRecord(request, exclusion))
    {
        m_c.reporting.error("Cannot create new Exclusion. {}", *complaint);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    std::set<int> requested;
    // The caller's own group is the default target and is replaced, not extended, when targets are
    // given. With group 12 and no targets the result is 12; with targets 9, 5, 9 it is 5, 9 and
    // group 12 is not added.
    std::vector<int> targets{group};
    if (rulez::readTargetIds(request, requested))
    {
        // One checker serves every target. A single target without the manage right refuses the
        // whole request, so the caller never gets an exclusion with fewer targets than asked for.
        const AccessChecker checker = m_c.access.checkerFor(token.getUserUuid());
        for (const int target : requested)
            if (!checker.canAccessGroupById(kManage, target))
            {
                m_c.reporting.error("Cannot create new Exclusion. Invalid targets provided.");
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            }
        targets.assign(requested.begin(), requested.end());
    }
    // Creator and editor start out equal. A later update keeps the creator and replaces only the
    // editor.
    exclusion.creatorUuid = token.getUserUuid();
    exclusion.editorUuid = token.getUserUuid();
    // The name callback is optional; without it the author is stored empty.
    exclusion.author = m_c.userName ? m_c.userName(token) : std::string();
    // The guid is created here and not taken from the request. Updates keep it and exports write
    // it to the file.
    exclusion.guid = boost::uuids::random_generator()();
    // valueB carries the access group id: getExclusion checks the caller's access against it, and
    // the resolving task is stored with it.
    exclusion.valueB = group;

    const auto [backgroundTasks, ruleEdits, objectTags] =
        m_c.data.createData<da::IBackgroundTasksData, da::IRulesEditingData, da::IObjectTagsData>(token);
    const da::AuditActor actor = actorOf(audit);
    // The definition is stored as rule XML, and getExclusion later rebuilds the simple or advanced
    // form from that text. An empty result means the insert failed.
    const std::optional<int> created =
        ruleEdits->newExclusionForRule(exclusion, rulez::toRuleXml(exclusion.definition), targets, &actor);
    if (!created)
    {
        m_c.reporting.info("Cannot create new exclusion because of db error");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // The id exists only after the insert. The audit entry and the resolving task both need it, so
    // it is set on both before the task is started.
    const int id = *created;
    audit.setObjectId(id);
    exclusion.id = id;
    startResolvingTask(*backgroundTasks, token, audit, request, exclusion, targets);
    // A new exclusion brings new targets, so the engine has to reload the targets as well.
    return finishExclusionSave(*objectTags, token, audit, id, exclusion.definition.name, true);
}

// The order matters: check rights and targets, carry over the stored identity, stop the old
// resolving task, store the new definition, then start a new task. Starting the new task before
// the store succeeds could resolve detections for a definition that was never saved.
HttpReply RulesAndExclusionsHandler::updateExclusion(const HttpRequest& request, HttpRequestBodyView body,
                                                     const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    using namespace exclusion_routes_detail;
    const std::optional<TimingSample> timing = startTiming("updateExclusion");
    if (body.empty())
    {
        m_c.reporting.info("Cannot update exclusion. Empty request received");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const utils::JsonValuePtr json = parseJsonBody(body);
    da::Exclusion exclusion;
    if (const std::optional<std::string> complaint = readRecord(json, exclusion))
    {
        m_c.reporting.error("Cannot update Exclusion. {}", *complaint);
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // The path decides which exclusion is changed. The id is read after the body, so nothing the
    // body reader puts in the record can replace it.
    if (!request.getUriArgument(exclusion.id, "EXCLUSION"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    audit.setObjectId(exclusion.id);

    const auto [accessGroups, storedRules, ruleEdits, exclusionTargets, objectTags, backgroundTasks] =
        m_c.data.createData<da::IObjectAccessGroupsData, da::IStoredRulesData, da::IRulesEditingData,
                            da::IObjectTargetsData, da::IObjectTagsData, da::IBackgroundTasksData>(token);
    // Rights are judged on the group stored in the database, not on anything in the request. An
    // exclusion without a stored group is refused as invalid input.
    const std::optional<int> storedGroup =
        accessGroups->getObjectAccessGroup(exclusion.id, ah::DatabaseObjectType::Exclusion);
    if (!storedGroup)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const int group = *storedGroup;
    if (!m_c.grid.isAccessToObjectsAllowed(group, token.getUserUuid(), std::span(&kManage, 1)))
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    std::set<int> requested;
    // Keeps "no targets sent" apart from a list that was sent. The flag decides whether the rights
    // are checked, whether the stored targets are replaced and whether the engine reloads targets.
    const bool targetsGiven = rulez::readTargetIds(json, requested);
    std::vector<int> targets;
    if (targetsGiven)
    {
        const AccessChecker checker = m_c.access.checkerFor(token.getUserUuid());
        // Only the ids sent by the caller are tested, so this loop must run before the merge
        // below. The merged ids are those the caller has no right on and would fail the same test.
        for (const int target : requested)
            if (!checker.canAccessGroupById(kManage, target))
            {
                m_c.reporting.error("Cannot update Exclusion. Invalid targets provided.");
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            }
        // Targets outside the caller's rights stay: an update never drops what the caller may not manage.
        requested.merge(m_c.access.targetsChecker(m_c.data).targetGroupsWithoutRight(
            TargetGroupsChecker::Kind::Exclusion, exclusion.id, token.getUserUuid()));
        // If the caller sends 5 and 9, and the exclusion also has target 4 outside the caller's
        // rights, the stored targets become 4, 5, 9.
        targets.assign(requested.begin(), requested.end());
    }

    const std::optional<da::StoredExclusion> found = storedRules->getExclusion(exclusion.id);
    if (!found)
    {
        m_c.reporting.info("Cannot create new exclusion because of db error");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // This reference points into the optional above, which must stay alive while the fields are
    // copied.
    const da::Exclusion& stored = found->exclusion;
    exclusion.creatorUuid = stored.creatorUuid;
    exclusion.author = stored.author;
    // A guid that is already stored is kept, so the exclusion's identity survives edits. A nil one
    // is replaced by a new random guid on this save.
    exclusion.guid = stored.guid.is_nil() ? boost::uuids::random_generator()() : stored.guid;
    exclusion.editorUuid = token.getUserUuid();
    // An update does not move the exclusion: the group it already has is written back.
    exclusion.valueB = group;

    // A task still resolving detections with the old definition would resolve the wrong ones.
    const std::int32_t taskId = backgroundTasks->getResolveExclusionsTaskByExclusionId(exclusion.id).value_or(-1);
    // Task ids are positive, and -1 stands for "no task found", so the block is skipped when there
    // is nothing to stop.
    if (taskId > 0)
    {
        const da::AuditActor actor = actorOf(audit);
        if (m_c.usersTasks)
        {
            // The new definition must not be stored while the old task is still working, so the
            // route blocks until the deletion has finished. Waiting on a future without shared
            // state is undefined behaviour, hence the test with valid().
            const std::shared_future<int> stopped = m_c.usersTasks->deleteTask(taskId, &actor);
            if (stopped.valid())
                stopped.wait();
        }
        else
            backgroundTasks->deleteBackgroundTask(taskId, &actor);
    }

    const da::AuditActor actor = actorOf(audit);
    // Without targets in the request the vector is empty here. The flag passed beside it tells the
    // data layer that no list was given.
    if (!ruleEdits->updateExclusion(exclusion, rulez::toRuleXml(exclusion.definition), targets, targetsGiven, &actor))
    {
        m_c.reporting.info("Cannot create new exclusion because of db error");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    // The resolving task needs the targets in force, so when the request did not change them they
    // are read from the database.
    if (!targetsGiven)
        targets = exclusionTargets->getTargetsForObject(ah::DatabaseObjectType::Exclusion, exclusion.id);
    startResolvingTask(*backgroundTasks, token, audit, json, exclusion, targets);
    return finishExclusionSave(*objectTags, token, audit, exclusion.id, exclusion.definition.name, targetsGiven);
}

HttpReply RulesAndExclusionsHandler::getExclusion(const HttpRequest& request, HttpRequestBodyView,
                                                  const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getExclusion");
    std::int32_t id = 0;
    if (!request.getUriArgument(id, "EXCLUSION"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::shared_ptr<da::IStoredRulesData> data = m_c.data.createData<da::IStoredRulesData>(token);
    std::optional<da::StoredExclusion> stored = data->getExclusion(id);
    // An exclusion in state 1 gets the same reply as one that could not be read, so a client
    // cannot tell the two apart.
    if (!stored || stored->exclusion.state == 1)
        return replyForErrorCode(utils::ErrorCode::Internal);
    da::Exclusion& exclusion = stored->exclusion;
    const std::string& xml = stored->xml;
    // The empty span asks for no particular right on the group, so a caller who cannot manage the
    // exclusion can still open it.
    if (!m_c.grid.isAccessToObjectsAllowed(exclusion.valueB, token.getUserUuid(),
                                           std::span<const taliso::AccessRight>()))
        return replyForErrorCode(utils::ErrorCode::Forbidden);
    // The two forms are rebuilt differently: an advanced definition is returned as the XML taken
    // out of the stored rule, while a simple one must be parsed back into its fields.
    if (exclusion.definition.isAdvanced)
    {
        pugi::xml_document document;
        if (document.load_buffer(xml.data(), xml.size()))
            exclusion.definition.advancedDefinition = rulez::getDefinitionXml(document);
    }
    else if (!rulez::parseExclusionDefinitions(xml, exclusion))
    {
        // Reached when an exclusion marked as simple holds XML that the simple form cannot
        // express. It is reported as an error, not returned with missing fields.
        m_c.reporting.error("Cannot create exclusion from rule body. {}", "the stored rule has no simple form");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    utils::JsonSerializer json(true);
    web::serializeExclusion(json, exclusion);
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::getExclusionNames(const HttpRequest&, HttpRequestBodyView, const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getExclusionNames");
    const std::vector<std::string> names = m_c.data.createData<da::IConsoleExclusionsData>(token)->getExclusionsNames();
    utils::JsonSerializer json(true);
    json.beginObject().writeName("names").beginArray();
    for (const std::string& name : names)
    {
        json.nextElement();
        json.writeString(name);
    }
    json.endArray().endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::getExclusions(const HttpRequest& request, HttpRequestBodyView body,
                                                   const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("getExclusions");
    const utils::JsonValuePtr gridRequest = parseJsonBody(body);
    // The filters are built from the caller's groups and the groups below them, so the limit
    // applies in the query itself and paging counts only the rows that remain.
    json_generator::JGInputFilters inputs = m_c.grid.makeGroupScopedQueryParameters(
        gridRequest, token, exclusion_routes_detail::kListRight, AccessChecker::Collect::SubtreeGroups);
    return m_c.grid.produceCancellableResult(request, dbc::sqlStatement<"exclusions">(), gridRequest,
                                             token.getUserUuid(), token, std::move(inputs));
}

// Shared by the enable and disable routes, which differ only in the flag and in the audit
// operation derived from it.
HttpReply RulesAndExclusionsHandler::markExclusionWithEnabled(HttpRequestBodyView body, const jwt::Token& token,
                                                              AuditHandler::AuditHelper& audit, bool enabled)
{
    using namespace exclusion_routes_detail;
    const utils::JsonValuePtr request = parseJsonBody(body);
    const std::shared_ptr<da::INotificationsData> data = m_c.data.createData<da::INotificationsData>(token);
    // Set before the selection runs, because the entries written for the selected ids use this
    // audit helper.
    audit.setOperation(enabled ? ah::ActionHistoryOperation::Enabled : ah::ActionHistoryOperation::Disabled);
    const da::AuditActor actor = actorOf(audit);
    bool succeeded = true;
    // The selection is resolved against the same "exclusions" statement as the list, so the
    // filters of a selection mean the same here as on screen. In the callback the data call stands
    // left of the &&, so it runs for every id: if the second of three fails, the third is still
    // switched and the final result stays false.
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_c.grid.executeOnSelection(
        request, token, dbc::sqlStatement<"exclusions">(), kEnableDisable,
        [&](std::int64_t id) { succeeded = data->markExclusionsWithEnabled({id}, enabled, &actor) && succeeded; },
        &audit);
    // Runs even when some ids failed, because the others may have been changed already.
    exclusionsChanged(true, true);
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, succeeded);
}

HttpReply RulesAndExclusionsHandler::markExclusionAsEnabled(const HttpRequest&, HttpRequestBodyView body,
                                                            const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("markExclusionAsEnabled");
    return markExclusionWithEnabled(body, token, audit, true);
}

HttpReply RulesAndExclusionsHandler::markExclusionAsDisabled(const HttpRequest&, HttpRequestBodyView body,
                                                             const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = startTiming("markExclusionAsDisabled");
    return markExclusionWithEnabled(body, token, audit, false);
}

HttpReply RulesAndExclusionsHandler::deleteExclusions(const HttpRequest&, HttpRequestBodyView body,
                                                      const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    using namespace exclusion_routes_detail;
    const std::optional<TimingSample> timing = startTiming("deleteExclusions");
    const utils::JsonValuePtr request = parseJsonBody(body);
    const auto [ruleEdits, notifications] = m_c.data.createData<da::IRulesEditingData, da::INotificationsData>(token);
    const da::AuditActor actor = actorOf(audit);
    bool succeeded = true;
    // Each id is deleted with its own call, and one failure does not stop the rest. The reply
    // reports the combined outcome.
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_c.grid.executeOnSelection(
        request, token, dbc::sqlStatement<"exclusions">(), kManage,
        [&](std::int64_t id) { succeeded = ruleEdits->deleteExclusions({static_cast<int>(id)}, &actor) && succeeded; },
        &audit);
    exclusionsChanged(true, false);
    // The call takes no ids, so it depends on the deletions having been made before it.
    notifications->resolveNotificationsForDeletedExclusions();
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, succeeded);
}

// A request that can be checked gets status 200 whatever the verdict, so clients must read "valid"
// and not the status code. Nothing is stored, and the metadata the engine fills in is discarded.
HttpReply RulesAndExclusionsHandler::replyRuleDefinitionValidity(const std::string& ruleText, std::int32_t language)
{
    using namespace exclusion_routes_detail;
    bool valid = false;
    std::string message;
    pugi::xml_document document;
    // Text that is not well-formed XML skips the engine. It leaves the flag false and the message
    // empty, so the fallback text below is used.
    if (document.load_buffer(ruleText.data(), ruleText.size(), pugi::parse_default, pugi::encoding_auto))
    {
        rules::RuleMetadata metadata;
        utils::ErrorInfo error;
        // The first child is the "rule" element that the callers wrap around the condition.
        valid = m_validationEngine.validateDefinition(metadata, document.first_child(), error);
        // Messages are passed on whatever the verdict, so a valid definition can come back with a
        // text as well.
        if (!error.messages.empty())
            message = error.messages.renderIn(language);
    }
    if (!valid && message.empty())
        message = rulez::makeLocalizedMessageListWithoutArguments(kInvalidDefinitionMessage).renderIn(language);
    utils::JsonSerializer json(true);
    // Written raw so that the member is a JSON boolean and not a quoted string.
    json.beginObject().writeName("valid").writeRaw(valid ? "true" : "false");
    json.writeName("message").writeString(message);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply RulesAndExclusionsHandler::checkRuleAdvancedDefinition(const HttpRequest&, HttpRequestBodyView body,
                                                                 const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("checkRuleAdvancedDefinition");
    // Looked up before the empty-body test because both replies below are localized.
    const std::int32_t language = m_c.translator.lookupTokenUserValue(token);
    if (body.empty())
        return exclusion_routes_detail::emptyCheckReply(m_c.reporting, language);
    return replyRuleDefinitionValidity(exclusion_routes_detail::ruleOfConditionMember(body, "advancedDefinition"),
                                       language);
}

HttpReply RulesAndExclusionsHandler::checkSearchQuery(const HttpRequest&, HttpRequestBodyView body,
                                                      const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("checkSearchQuery");
    const std::int32_t language = m_c.translator.lookupTokenUserValue(token);
    if (body.empty())
        return exclusion_routes_detail::emptyCheckReply(m_c.reporting, language);
    // A search condition is checked by the same engine and in the same "rule" wrapper as an
    // exclusion's advanced definition; only the member name differs.
    return replyRuleDefinitionValidity(exclusion_routes_detail::ruleOfConditionMember(body, "complex"), language);
}

HttpReply RulesAndExclusionsHandler::exportExclusions(const HttpRequest&, HttpRequestBodyView body,
                                                      const jwt::Token& token)
{
    const std::optional<TimingSample> timing = startTiming("exportExclusions");
    const utils::JsonValuePtr document = parseJsonBody(body);
    if (!document || !document->isObject())
    {
        m_c.reporting.error("Cannot get filters from the request.");
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    const auto [data, exclusionTargets] = m_c.data.createData<da::IStoredRulesData, da::IObjectTargetsData>(token);
    std::vector<std::tuple<std::int64_t, std::string, rulez::MetadataMap>> items;
    std::string fileName;
    // The callback cannot return a failure, so it records one here and the check after the loop
    // turns it into an error reply.
    bool everyExclusionRead = true;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_c.grid.executeOnSelection(
        document, token, dbc::sqlStatement<"exclusions">(), exclusion_routes_detail::kExport, [&](std::int64_t rowId) {
            const auto id = static_cast<std::int32_t>(rowId);
            std::optional<da::StoredExclusion> stored = data->getExclusion(id);
            if (!stored)
            {
                everyExclusionRead = false;
                return;
            }
            const da::Exclusion& exclusion = stored->exclusion;
            std::string& text = stored->xml;
            // The file is named after the first exclusion read that has a name; later ones do not
            // change it.
            if (fileName.empty())
                fileName = exclusion.definition.name;
            rulez::MetadataMap metadata;
            metadata.emplace(u"comment", utils::toWideReplacing(exclusion.definition.comment));
            // The exclusion, its rules and its targets are written as guids, because numeric ids
            // have meaning only in the database they come from.
            metadata.emplace(u"guid", utils::toWideReplacing(utils::toUuidString(exclusion.guid)));
            metadata.emplace(u"advanced", exclusion.definition.isAdvanced ? u"1" : u"0");
            for (const da::ExclusionRuleSummary& rule : exclusion.rulesSummary)
                metadata.emplace(u"rule-ref", utils::toWideReplacing(utils::toUuidString(rule.guid)));
            // A target whose group is no longer known has no guid to write and is left out,
            // without failing the export.
            for (const int groupId : exclusionTargets->getTargetsForObject(ah::DatabaseObjectType::Exclusion, id))
                if (const groups::INodePtr node = m_c.access.groups.findById(groupId))
                    metadata.emplace(u"target", utils::toWideReplacing(utils::toUuidString(node->name().uuid)));
            // The XML is moved out of the stored record, so it must not be read after this line.
            items.emplace_back(id, std::move(text), std::move(metadata));
        });
    // The status of the selection is tested first: when the selection itself failed, the list of
    // items says nothing about what the caller asked for.
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    // An exclusion left out of the file would look exported to the analyst.
    if (!everyExclusionRead)
    {
        m_c.reporting.error("Cannot export exclusions: a selected exclusion could not be read");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    return exportFileReply(items, rulez::exclusionContainerNames(), fileName, m_c.reporting);
}

}  // namespace web
