/*
 * Stores a search from the console as a background task, starts it, and later pages through its
 * results. Creation resolves the caller's home group, builds a named record, stores it and hands
 * the new id to the task manager. The search text kept in the record links the two routes: reading
 * results parses it again to choose the statement to run. Results are limited by what the reader
 * may see, not by what the task's author could.
 */
#include "web/handlers/frontend/FrontendSearchTaskRoutes.h"

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/localization/LocalizedMessageText.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/AuditActor.h"
#include "db/access/BackgroundTaskInfo.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IEventSearchData.h"
#include "db/access/SearchTaskInfo.h"
#include "db/groups/INode.h"
#include "db/statements/ESqlStatement.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IUsersTasksControl.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/handlers/SearchTaskQuery.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{
namespace
{

// The first text is formatted with attribute and value, the second with lookup, attribute and
// value. They are looked up at run time, so their placeholders are not checked by the compiler,
// and a text that asks for more arguments makes fmt throw.
constexpr std::int32_t kWithAttributeMessage = 285;
constexpr std::int32_t kWithLookupAndAttributeMessage = 286;
constexpr std::int32_t kAdvancedQueryMessage = 10;

// The console messages that name the lookups and attributes in a search's name ("Computers" has none).
const std::unordered_map<std::string_view, std::int32_t>& searchTaskLabels()
{
    // Built once, on first use. The string_view keys point at literals, which live as long as the
    // program; keys taken from temporary strings would dangle.
    static const std::unordered_map<std::string_view, std::int32_t> labels = {
        {"Alarms", 83},       {"Executables", 101}, {"Processes", 185}, {"Events", 96},      {"Argument", 29},
        {"RuleName", 252},    {"Note", 159},        {"Comment", 49},    {"Description", 82}, {"Name", 158},
        {"IpAddress", 138},   {"MacAddress", 147},  {"Sha1", 290},      {"Sha256", 291},     {"MD5", 149},
        {"VersionInfo", 319}, {"Signer", 293},      {"Origins", 171},   {"DropperSha1", 87}, {"DropperSha256", 88},
        {"CommandLine", 48},  {"Scripts", 284},
    };
    return labels;
}

// A name outside the table is returned unchanged rather than treated as an error: "Sha256" gives
// message 291 in the given language, while "Computers" stays "Computers".
std::string labelOf(const std::string& name, std::int32_t language)
{
    const auto& labels = searchTaskLabels();
    const auto found = labels.find(name);
    return found == labels.end() ? name : std::string(utils::localizedMessageText(found->second, language));
}

// Creating a task needs write access; reading results asks for computer visibility instead.
taliso::AccessRight searchTaskRight()
{
    return taliso::AccessRight{rights::createManageTasks, taliso::AccessType::Write};
}

}  // namespace

FrontendSearchTaskRoutes::FrontendSearchTaskRoutes(const FrontendRouteContext& context, Data data,
                                                   Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

// Fills the record in memory only; newSearchTask stores it. The data handle serves just to find a
// name for an advanced search, and the group must already have been resolved by the caller.
std::unique_ptr<da::SearchTaskInfo> FrontendSearchTaskRoutes::makeSearchTaskInfo(da::IEventSearchData& data,
                                                                                 std::string_view body,
                                                                                 const jwt::Token& token,
                                                                                 std::int32_t accessGroupId) const
{
    auto task = std::make_unique<da::SearchTaskInfo>();
    // newSearchTask starts only a record in this state.
    task->state = da::BackgroundTaskState::Pending;
    // Kept word for word, because searchResults parses this text again to pick its statement.
    task->query = std::string(body);
    const SearchTaskQuery query = parseSearchTaskQuery(body);
    const std::int32_t language = m_context.grid().languageOf(token);
    // The body is parsed a second time as plain JSON, since the choice between the two kinds of
    // name depends on whether a member is present.
    const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(body, true);
    // What counts is that the member is found, not what it holds.
    if (root->asObject().find("simple"))
    {
        const std::string lookup = labelOf(query.lookup, language);
        const std::string attribute = labelOf(query.attribute, language);
        // The raw names are compared, not their translated labels. With display "Processes",
        // lookup "Events", attribute "Name" and value "a.exe", message 286 receives the labels of
        // "Events" and "Name" and then "a.exe". Were display also "Events", message 285 would
        // receive only the label of "Name" and "a.exe".
        if (query.display != query.lookup)
            task->name =
                fmt::format(fmt::runtime(utils::localizedMessageText(kWithLookupAndAttributeMessage, language)), lookup,
                            attribute, query.value);
        else
            task->name = fmt::format(fmt::runtime(utils::localizedMessageText(kWithAttributeMessage, language)),
                                     attribute, query.value);
    }
    else
        task->name = data.getNewAdvancedSearchQueryName(utils::localizedMessageText(kAdvancedQueryMessage, language))
                         .value_or(std::string());
    task->groupId = accessGroupId;
    task->authorUuid = token.getUserUuid().uuid();
    // Stored in UTC. A time that cannot be converted becomes a zeroed std::tm and does not stop
    // the creation.
    task->creationTime = da::toUtcTm(m_context.time().now()).value_or(std::tm{});
    return task;
}

HttpReply FrontendSearchTaskRoutes::newSearchTask(const HttpRequest&, HttpRequestBodyView body, const jwt::Token& token,
                                                  AuditHandler::AuditHelper& audit)
{
    const std::optional<TimingSample> timing = m_context.startTiming("newSearchTask");
    // Checked before anything is stored, so no task is left behind that there is no manager to
    // start.
    if (!m_collaborators.usersTasks)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    const taliso::AccessRight right = searchTaskRight();
    // Holds either the group or the error to answer with; get_if yields null when it is the group,
    // which makes the std::get below valid.
    const std::variant<std::int32_t, utils::ErrorCode> home = m_context.creationHomeGroup(token, right);
    if (const utils::ErrorCode* error = std::get_if<utils::ErrorCode>(&home))
        return replyForErrorCode(*error);
    const std::int32_t accessGroup = std::get<std::int32_t>(home);
    // Comes after the right check, so a caller without the right gets that error even when the
    // body is empty.
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::Internal);

    const auto [backgroundTasks, eventSearch] =
        m_data.createData<da::IBackgroundTasksData, da::IEventSearchData>(token);
    const std::unique_ptr<da::SearchTaskInfo> task = makeSearchTaskInfo(*eventSearch, body.text(), token, accessGroup);
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    // An empty result means that there is no id to start or report, so the request ends with an
    // error before the task manager is touched.
    const std::optional<std::int32_t> id = backgroundTasks->newBackgroundTask(*task, &actor, accessGroup);
    if (!id)
        return replyForErrorCode(utils::ErrorCode::Internal);
    // The manager finds its task by type and id, and the id exists only once the record is stored,
    // so the start cannot come earlier.
    if (task->state == da::BackgroundTaskState::Pending)
        m_collaborators.usersTasks->startTask(da::SearchTaskInfo::type, *id);
    // Lists cached before this point do not contain the new task.
    m_context.grid().invalidateCachedLists();
    utils::JsonSerializer json(true);
    json.beginObject();
    json.writeName("searchId").writeNumber(*id);
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

HttpReply FrontendSearchTaskRoutes::searchResults(const HttpRequest& request, HttpRequestBodyView body,
                                                  const jwt::Token& token)
{
    const std::optional<TimingSample> timing = m_context.startTiming("searchResults");
    std::int32_t taskId = 0;
    std::unique_ptr<da::BackgroundTaskInfo> task;
    // A missing or unreadable argument and an unknown id both leave the pointer null and share the
    // 404 below.
    if (request.getUriArgument(taskId, "TASK"))
        task = m_data.createData<da::IBackgroundTasksData>(token)->getBackgroundTask(taskId, true);
    if (!task)
    {
        m_context.reporting().info("Cannot handle request in getting process data");
        return replyForErrorCode(utils::ErrorCode::NotFound);
    }
    // Both the stored type and the actual class must say that this is a search. The cast gives
    // null for another class, and the pointer is dereferenced further down for the query.
    const auto* search = dynamic_cast<const da::SearchTaskInfo*>(task.get());
    if (task->taskType != da::SearchTaskInfo::type || !search)
    {
        m_context.reporting().info("Cannot handle request with non-search task type!");
        return replyForErrorCode(utils::ErrorCode::Internal);
    }

    // Parsed only once the task is known to be a search, so a wrong task id is answered the same
    // way whatever the body holds.
    const utils::JsonValuePtr json = parseJsonBody(body);
    const HandlerCapabilityJsonGenerator& lists = m_context.grid();
    // The results are limited to the computers the user may see below the selected group (403 when the
    // group itself is hidden from the user), whoever created the task.
    json_generator::JGInputFilters inputs = lists.makeGroupScopedQueryParameters(
        json, token, group_rights::computerVisibility(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    // Ties the rows to this task. Named parameters carry text, hence the conversion of the number.
    inputs.add(json_generator::input::NamedParameter{"BACKGROUNDTASK.ID", std::to_string(taskId)});
    inputs.add(json_generator::input::NamedParameter{"TOP.LEVEL.GROUP", "0"});

    // The statement follows from the search as it was stored; the body of this request supplies
    // only the grid's options.
    const SearchTaskQuery query = parseSearchTaskQuery(search->query);
    const ESqlStatement statement = dbc::frontendQueryStatementForSection(searchResultsQueryName(query));
    return lists.produceCancellableResult(request, statement, json, token.getUserUuid(), token, std::move(inputs));
}

}  // namespace web
