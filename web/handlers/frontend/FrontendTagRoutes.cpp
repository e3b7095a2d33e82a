#include "web/handlers/frontend/FrontendTagRoutes.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/errors/ErrorCode.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/serialization/OptionalMembers.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/SQLException.h"
#include "db/access/AuditActor.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IObjectTagsData.h"
#include "db/access/TagRecords.h"
#include "db/groups/IGroupsManager.h"
#include "db/statements/SqlStatementId.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/grid/JGInputFilters.h"
#include "web/handlers/AlarmsGrouping.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/ITagsChangeNotice.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/TagsDiff.h"
#include "web/handlers/frontend/FrontendModuleSafetyRoutes.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{

namespace tags_detail
{

// The console's kinds of tagged rows, as "objectType" names them.
constexpr std::int32_t kExecutables = 0;
constexpr std::int32_t kScripts = 2;
constexpr std::int32_t kComputers = 3;
constexpr std::int32_t kProcesses = 4;
constexpr std::int32_t kBlockedHashes = 8;
constexpr std::int32_t kLoadedModules = 12;

// Changing tags needs this right, Write, in the group of what is changed.
taliso::AccessRight tagRight()
{
    return {consoleRightId(0x7022, 0x3), taliso::AccessType::Write};
}

// The type the tags of a row are stored under. Scripts are processes, and blocked hashes as well as a
// process's loaded modules are executables: the loaded-modules grid lists its rows by module id.
ah::DatabaseObjectType storedType(std::int32_t objectType)
{
    switch (objectType)
    {
    case kScripts:
        return ah::DatabaseObjectType::Process;
    case kBlockedHashes:
    case kLoadedModules:
        return ah::DatabaseObjectType::Executable;
    default:
        return static_cast<ah::DatabaseObjectType>(objectType);
    }
}

std::int64_t requiredInteger(const utils::JsonValuePtr& document, const char* name)
{
    return utils::JsonObject::get(document, name)->asInt();
}

// The inputs the selection query of the row kind needs: the process of a loaded-modules grid, the module
// of a processes grid, and the alarm of an alarms-like-this grid. utils::JsonParserError for a missing
// "processId" or "moduleId".
json_generator::JGInputFilters selectionInputs(std::int32_t objectType, const utils::JsonValuePtr& document)
{
    json_generator::JGInputFilters inputs;
    if (objectType == kLoadedModules)
        inputs.add(json_generator::input::NamedParameter{"PROCESS.ID",
                                                         std::to_string(requiredInteger(document, "processId"))});
    else if (objectType == kProcesses)
        inputs.add(
            json_generator::input::NamedParameter{"MODULE.ID", std::to_string(requiredInteger(document, "moduleId"))});
    std::vector<ExtraGridFilter> filters;
    collectAlarmsByGroupIds(objectType, document, filters);
    for (const ExtraGridFilter& filter : filters)
        inputs.add(json_generator::input::NamedParameter{filter.columnId, filter.value});
    return inputs;
}

da::AuditActor actorOf(AuditHandler::AuditHelper& audit)
{
    return da::AuditActor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
}

// Whether tags on objects of this type are guarded by the object's access group.
bool hasAccessGroup(ah::DatabaseObjectType type)
{
    return type == ah::DatabaseObjectType::Rule || type == ah::DatabaseObjectType::Exclusion ||
           type == ah::DatabaseObjectType::Task || type == ah::DatabaseObjectType::Incident;
}

std::string tagListJson(const da::TagDataById& tags)
{
    std::vector<const da::TagData*> ordered;
    ordered.reserve(tags.size());
    for (const auto& [id, tag] : tags)
        ordered.push_back(&tag);
    std::sort(ordered.begin(), ordered.end(), [](const da::TagData* left, const da::TagData* right) {
        return std::tie(left->name, left->localizedName) < std::tie(right->name, right->localizedName);
    });
    utils::JsonSerializer json(false, "");
    json.beginArray();
    for (const da::TagData* tag : ordered)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("name");
        json.writeString(tag->name);
        utils::writeOptionalText(json, "localizedName", tag->localizedName);
        json.endObject();
    }
    json.endArray();
    return json.takeText();
}

}  // namespace tags_detail

FrontendTagRoutes::FrontendTagRoutes(const FrontendRouteContext& context, Data data, Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

HttpReply FrontendTagRoutes::tags(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("tags");
    const utils::JsonValuePtr document = parseJsonBody(body);
    json_generator::JGInputFilters inputs = m_context.grid().makeUserQueryParameters(token);
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    inputs.add(json_generator::input::AccessibleGroups{
        checker.getAccessibleGroups(m_context.access().groups.getRoot(), group_rights::computerVisibility(),
                                    AccessChecker::Collect::SubtreeGroupsAndComputers),
        false});
    return m_context.grid().produceCancellableResult(request, dbc::sqlStatement<"tags">(), document,
                                                     token.getUserUuid(), token, std::move(inputs));
}

HttpReply FrontendTagRoutes::updateTags(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                        AuditHandler::AuditHelper& audit)
{
    const auto timing = m_context.startTiming("updateTags");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::Internal);
    const utils::JsonValuePtr document = parseJsonBody(body);
    const TagsDiff diff = getTagsDiff(document);
    const auto objectType = static_cast<std::int32_t>(tags_detail::requiredInteger(document, "objectType"));
    // Tag lists are stored and shown comma-separated: a comma would split one tag into two.
    if (anyContainsComma(diff.added))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::optional<ESqlStatement> query = getAlarmsGrouping(objectType, document);
    if (!query)
    {
        m_context.reporting().error("An error occurred while trying to update tags: invalid object type detected!");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }

    const HandlerCapabilityJsonGenerator& selections = m_context.grid();
    const std::shared_ptr<da::IObjectTagsData> data = m_data.createData<da::IObjectTagsData>(token);
    const json_generator::JGInputFilters inputs = tags_detail::selectionInputs(objectType, document);
    const ah::DatabaseObjectType type = tags_detail::storedType(objectType);
    const da::AuditActor actor = tags_detail::actorOf(audit);

    bool succeeded = true;
    bool handledAny = false;
    std::vector<int> changedComputers;
    const auto changeTags = [&](std::int64_t id) {
        handledAny = true;
        if (objectType == tags_detail::kComputers)
            changedComputers.push_back(static_cast<int>(id));
        std::int64_t objectId = id;
        if (objectType == tags_detail::kLoadedModules && !FrontendModuleSafetyRoutes::itemIsModule(id, objectId))
        {
            succeeded = false;
            return;
        }
        try
        {
            const bool attached = diff.added.empty() || data->attachTagsToObject(diff.added, objectId, type, &actor);
            const bool detached =
                attached && (diff.removed.empty() || data->detachTagsFromObject(diff.removed, objectId, type, &actor));
            succeeded = succeeded && detached;
        }
        catch (const dbc::SQLException&)
        {
            // The other objects are still changed; the reply tells that one failed.
            utils::logCaughtException(m_context.reporting(),
                                      fmt::format("Cannot change the tags of object {}", objectId));
            succeeded = false;
        }
    };
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result =
        selections.executeOnSelection(document, token, *query, tags_detail::tagRight(), changeTags, &audit, &inputs);

    // The agents hear of every change that was made, also when a later object failed.
    if (ITagsChangeNotice* notice = m_collaborators.tagsChanged; notice && handledAny)
    {
        if (type == ah::DatabaseObjectType::Executable)
            notice->executableTagsChanged();
        else if (objectType == tags_detail::kComputers)
            notice->computerTagsChanged(changedComputers);
    }
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, succeeded);
}

HttpReply FrontendTagRoutes::removeTag(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token,
                                       AuditHandler::AuditHelper& audit)
{
    const auto timing = m_context.startTiming("removeTag");
    std::int32_t tagId = 0;
    if (!request.getUriArgument(tagId, "TAG_ID"))
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const auto [data, accessGroups] = m_data.createData<da::IObjectTagsData, da::IObjectAccessGroupsData>(token);
    const std::vector<da::GenericObjectReference> objects = data->getObjectsBoundToTag(tagId);

    // Objects kept in access groups keep their tags from users who may not change tags there.
    std::set<int> groupIds;
    std::vector<int> computers;
    for (const da::GenericObjectReference& object : objects)
    {
        if (object.objectType == ah::DatabaseObjectType::Computer)
            computers.push_back(static_cast<int>(object.objectId));
        if (!tags_detail::hasAccessGroup(object.objectType))
            continue;
        // A group that cannot be read cannot be checked: the tag stays (the read throws) rather than leave an
        // object the user may not change. An object that is gone has no group to check.
        if (const std::optional<int> group = accessGroups->getObjectAccessGroup(object.objectId, object.objectType))
            groupIds.insert(*group);
    }
    const AccessChecker checker = m_context.access().checkerFor(token.getUserUuid());
    for (const int group : groupIds)
        if (!checker.canAccessGroupById(tags_detail::tagRight(), group))
            return replyForErrorCode(utils::ErrorCode::Forbidden);

    const da::AuditActor actor = tags_detail::actorOf(audit);
    const std::optional<da::RemovedTag> removed = data->removeTag(tagId, &actor);
    if (!removed)
        return replyForErrorCode(utils::ErrorCode::Internal);
    if (ITagsChangeNotice* notice = m_collaborators.tagsChanged)
    {
        if (removed->executablesBound)
            notice->executableTagsChanged();
        if (!computers.empty())
            notice->computerTagsChanged(computers);
    }
    return HttpReply::stockReply(200);
}

HttpReply FrontendTagRoutes::getTagObjectCount(const HttpRequest& request, HttpRequestBodyView, const jwt::Token& token)
{
    const auto timing = m_context.startTiming("getTagObjectCount");
    std::int32_t tagId = 0;
    if (!request.getUriArgument(tagId, "TAG_ID"))
        return replyForErrorCode(utils::ErrorCode::Internal);
    const std::shared_ptr<da::IObjectTagsData> data = m_data.createData<da::IObjectTagsData>(token);
    const std::vector<da::TagObjectCount> counts = data->getTagObjectCount(tagId);
    utils::JsonSerializer json(false, "");
    json.beginArray();
    for (const da::TagObjectCount& count : counts)
    {
        json.nextElement();
        json.beginObject();
        json.writeName("type");
        json.writeNumber(static_cast<std::int32_t>(count.objectType));
        json.writeName("count");
        json.writeNumber(count.count);
        json.endObject();
    }
    json.endArray();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendTagRoutes::getTagsForSpecifiedObjects(const HttpRequest&, HttpRequestBodyView body,
                                                        const jwt::Token& token)
{
    const auto timing = m_context.startTiming("getTagsForSpecifiedObjects");
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::Internal);
    const utils::JsonValuePtr document = parseJsonBody(body);
    const auto objectType = static_cast<std::int32_t>(tags_detail::requiredInteger(document, "objectType"));
    const std::optional<ESqlStatement> query = getAlarmsGrouping(objectType, document);
    if (!query)
    {
        m_context.reporting().error(
            "An error occurred while trying to get tags for specific objects: invalid object type detected!");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }

    const HandlerCapabilityJsonGenerator& selections = m_context.grid();
    const std::shared_ptr<da::IObjectTagsData> data = m_data.createData<da::IObjectTagsData>(token);
    const json_generator::JGInputFilters inputs = tags_detail::selectionInputs(objectType, document);
    const ah::DatabaseObjectType type = tags_detail::storedType(objectType);

    // One map over every object: a tag that several objects share is listed once.
    da::TagDataById found;
    bool succeeded = true;
    const auto readTags = [&](std::int64_t id) {
        std::int64_t objectId = id;
        if (objectType == tags_detail::kLoadedModules && !FrontendModuleSafetyRoutes::itemIsModule(id, objectId))
        {
            succeeded = false;
            return;
        }
        // A tag already listed keeps its names.
        da::TagDataById tags = data->getTagDataForObject(objectId, type);
        found.merge(tags);
    };
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = selections.executeOnSelection(
        document, token, *query, group_rights::computerVisibility(), readTags, nullptr, &inputs);
    if (result.status != 200)
        return HttpReply::stockReply(result.status);
    if (!succeeded)
        return replyForErrorCode(utils::ErrorCode::Internal);
    return HttpReply::jsonReply(200, tags_detail::tagListJson(found));
}

}  // namespace web
