#include "web/handlers/frontend/FrontendRuleMatchingTaskRoutes.h"

#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <boost/algorithm/string/trim.hpp>

#include "common/errors/ErrorCode.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "db/access/AuditActor.h"
#include "db/access/DataAccessTime.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/RuleMatchingTaskInfo.h"
#include "db/groups/IGroupsManager.h"
#include "db/groups/INode.h"
#include "web/access/AccessChecker.h"
#include "web/auth/AccessRights.h"
#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/FrontendConsoleServices.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/IUsersTasksControl.h"
#include "web/handlers/TimingSample.h"
#include "web/handlers/frontend/FrontendRouteContext.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

namespace web
{
namespace rule_matching_request_detail
{

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kTicksPerDay = 864'000'000'000;
constexpr std::int32_t kDefaultStorageDays = 31;

// A form the server cannot take: answered 400, nothing stored.
class BadRuleMatchingForm : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

std::tm utcFieldsOf(std::int64_t ticks)
{
    return da::toUtcTm(utils::TimePoint(utils::Ticks(ticks))).value_or(std::tm{});
}

// The member's date when it is a string ("2024-01-02 03:04:05", a 'T' instead of the blank, or the form
// with an offset); any other kind, or none, gives the default instant.
std::tm readOptionalTaskDate(const utils::JsonObject& object, const char* name, std::int64_t defaultTicks)
{
    const utils::JsonValuePtr member = object.find(name);
    if (!member || !member->isString())
        return utcFieldsOf(defaultTicks);
    const std::string& text = member->text();
    std::tm fields{};
    const bool isoT = text.size() > 10 && text[10] == 'T';
    if (!utils::parseDateTime(text, fields, isoT))
        throw BadRuleMatchingForm(std::string(name) + " is invalid");
    return fields;
}

bool isInteger(const utils::JsonValuePtr& value)
{
    return value && (value->kind() == utils::JsonValue::Int || value->kind() == utils::JsonValue::UInt);
}

bool isBoolean(const utils::JsonValuePtr& value)
{
    return value && (value->kind() == utils::JsonValue::True || value->kind() == utils::JsonValue::False);
}

// The integer in [low, high]; BadRuleMatchingForm for one outside.
std::int64_t integerIn(const utils::JsonValue& value, std::int64_t low, std::int64_t high, const char* name)
{
    const std::int64_t number = value.intValue();
    if ((value.kind() == utils::JsonValue::UInt && number < 0) || number < low || number > high)
        throw BadRuleMatchingForm(std::string(name) + " is invalid");
    return number;
}

std::string trimmed(const std::string& text)
{
    return boost::algorithm::trim_copy(text);
}

}  // namespace rule_matching_request_detail

FrontendRuleMatchingTaskRoutes::FrontendRuleMatchingTaskRoutes(const FrontendRouteContext& context, Data data,
                                                               Collaborators collaborators)
    : m_context(context), m_data(std::move(data)), m_collaborators(std::move(collaborators))
{
}

std::unique_ptr<da::RuleMatchingTaskInfo>
FrontendRuleMatchingTaskRoutes::readRuleMatchingTaskRequest(da::IConsoleSyncData& data, std::string_view body,
                                                            const jwt::Token& token) const
{
    using namespace rule_matching_request_detail;
    const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(body, true);
    const utils::JsonObject& object = root->asObject();
    auto task = std::make_unique<da::RuleMatchingTaskInfo>();
    task->state = da::BackgroundTaskState::Pending;
    task->maxAlarms = 100;

    task->name = trimmed(utils::JsonObject::get(root, "name")->asString());
    if (const utils::JsonValuePtr paused = object.find("paused"); paused && paused->asBool())
        task->state = da::BackgroundTaskState::Paused;
    if (const utils::JsonValuePtr comment = object.find("comment"))
        task->comment = trimmed(comment->asString());

    const std::int64_t now = m_context.time().now().time_since_epoch().count();
    task->creationTime = readOptionalTaskDate(object, "createdDate", now);
    // The creation time is UTC, as every stored time.
    const std::optional<utils::TimePoint> created = da::fromUtcTm(task->creationTime);
    const std::int64_t reference = created ? created->time_since_epoch().count() : now;
    const std::int32_t storageDays =
        m_collaborators.eventsStorageDays > 0 ? m_collaborators.eventsStorageDays : kDefaultStorageDays;
    task->fromDate = readOptionalTaskDate(object, "fromDate", (reference / kTicksPerDay - storageDays) * kTicksPerDay);
    task->toDate = readOptionalTaskDate(object, "toDate", reference + kTicksPerDay);

    if (const utils::JsonValuePtr group = object.find("groupId"); isInteger(group))
    {
        task->groupId = static_cast<std::int32_t>(integerIn(*group, INT32_MIN, INT32_MAX, "groupId"));
    }
    else
    {
        const groups::INodePtr top = m_context.access().groups.getRoot();
        if (!top)
            throw BadRuleMatchingForm("there is no group to match in");
        task->groupId = top->getId();
    }
    if (const utils::JsonValuePtr maxAlarms = object.find("maxAlarms"); isInteger(maxAlarms))
        task->maxAlarms = static_cast<std::uint32_t>(integerIn(*maxAlarms, 0, UINT32_MAX, "maxAlarms"));
    if (const utils::JsonValuePtr global = object.find("globalAlarms"); isBoolean(global))
        task->globalAlarms = global->asBool();
    if (const utils::JsonValuePtr ignore = object.find("ignoreExclusions"); isBoolean(ignore))
        task->ignoreExclusions = ignore->asBool();
    if (const utils::JsonValuePtr families = object.find("ruleFamilies"))
        for (const std::int64_t family : families->asInt64Vector())
        {
            if (family < INT32_MIN || family > INT32_MAX)
                throw BadRuleMatchingForm("ruleFamilies is invalid");
            task->ruleFamilyIds.push_back(static_cast<std::int32_t>(family));
        }

    task->authorUuid = token.getUserUuid().uuid();
    task->authorName = m_data.users().getUserName(token);
    if (task->name.empty())
        throw BadRuleMatchingForm("name can't be empty");
    if (task->ruleFamilyIds.empty())
        throw BadRuleMatchingForm("rules are required");

    // The task evaluates the rule versions in force now.
    const std::set<std::int64_t> rules = data.getActiveRuleIdsForFamilyIds(
        std::set<std::int64_t>(task->ruleFamilyIds.begin(), task->ruleFamilyIds.end()));
    if (rules.empty())
        throw BadRuleMatchingForm("rules are required");
    task->rules.assign(rules.begin(), rules.end());
    return task;
}

HttpReply FrontendRuleMatchingTaskRoutes::newRuleMatchingTask(const HttpRequest&, HttpRequestBodyView body,
                                                              const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    using namespace rule_matching_request_detail;
    const std::optional<TimingSample> timing = m_context.startTiming("newRuleMatchingTask");
    if (!m_collaborators.usersTasks)
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    const taliso::AccessRight right{rights::createManageTasks, taliso::AccessType::Write};
    const std::variant<std::int32_t, utils::ErrorCode> home = m_context.creationHomeGroup(token, right);
    if (const utils::ErrorCode* error = std::get_if<utils::ErrorCode>(&home))
        return replyForErrorCode(*error);
    const std::int32_t accessGroup = std::get<std::int32_t>(home);
    const HandlerAccessContext& context = m_context.access();
    const jwt::Token::UserUuid& user = token.getUserUuid();
    if (body.empty())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);

    const auto [backgroundTasks, consoleSync] =
        m_data.createData<da::IBackgroundTasksData, da::IConsoleSyncData>(token);
    std::unique_ptr<da::RuleMatchingTaskInfo> task;
    try
    {
        task = readRuleMatchingTaskRequest(*consoleSync, body.text(), token);
    }
    catch (const BadRuleMatchingForm& e)
    {
        m_context.reporting().info("Rule matching task not created: {}", exceptionTextForLog(e.what()));
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }

    // The task reads the events of every computer under the group and raises alarms on them: the caller
    // must see those computers.
    const groups::INodePtr node = context.groups.findById(task->groupId);
    if (!node)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const taliso::AccessRight visibility = group_rights::computerVisibility();
    const bool allowed = node->isGroup()
                             ? m_context.grid().isAccessToObjectsAllowed(
                                   task->groupId, user, std::span<const taliso::AccessRight>(&visibility, 1))
                             : m_context.canSeeNode(node, token);
    if (!allowed)
        return replyForErrorCode(utils::ErrorCode::Forbidden);

    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    const std::optional<std::int32_t> id = backgroundTasks->newBackgroundTask(*task, &actor, accessGroup);
    if (!id)
        return replyForErrorCode(utils::ErrorCode::Internal);
    if (task->state == da::BackgroundTaskState::Pending)
        m_collaborators.usersTasks->startTask(da::RuleMatchingTaskInfo::type, *id);
    m_context.grid().invalidateCachedLists();
    return HttpReply::stockReply(200);
}

}  // namespace web
