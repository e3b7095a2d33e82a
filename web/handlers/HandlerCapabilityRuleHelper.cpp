/*
 * Brings rule changes into the running engine and builds the record of a task that resolves
 * detections matched by an exclusion. A reload runs on the calling thread or as a pool task,
 * depending on the settings, and both ways go through the same helper. The two task entry points,
 * one reading a request body and one a stored exclusion, meet in makeResolveExclusionsTask and
 * turn its runtime errors into a logged null. The finished task is only handed to the caller, not
 * saved or started here.
 */
#include "web/handlers/HandlerCapabilityRuleHelper.h"

#include <chrono>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "common/errors/DomainError.h"
#include "common/json/JsonObject.h"
#include "common/localization/LocalizedString.h"
#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/Exclusion.h"
#include "db/access/IAlarmFloodData.h"
#include "db/access/IStoredRulesData.h"
#include "web/util/TrimmedText.h"

namespace web::rule_helper_detail
{

constexpr std::int32_t resolveTaskNameMessage = 199;
constexpr const char* cannotCreateTask = "Cannot create new exclusion resolve task.";

// Rounds down to whole seconds, also before the epoch: 1.9 s becomes 1 and -0.5 s becomes -1.
// gmtime_r fills the local struct, whereas gmtime would share a static buffer between threads. As
// usual for std::tm, months count from 0 and years from 1900.
std::tm utcCalendarTime(utils::TimePoint time)
{
    const std::time_t seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    std::tm fields{};
    gmtime_r(&seconds, &fields);
    return fields;
}

// Shared by the direct and the queued reload so that both keep one order: the engine is marked
// first, and if that throws, flood prevention is not refreshed.
void reloadEngine(IRulesReloadTarget& rules, const da::DataAreaSupplier<da::IAlarmFloodData>& flood, bool full)
{
    rules.markEngineForReload();
    rules.refreshFloodPrevention(flood, full);
}

}  // namespace web::rule_helper_detail

namespace web
{

void HandlerCapabilityRuleHelper::reloadRulesAndExclusions(bool full, bool reloadTargets) const
{
    if (reloadTargets)
        m_rules.reloadTargets();
    if (!m_settings.asyncReload)
    {
        // Nothing is caught on this path, so an exception reaches the caller, unlike in the queued
        // task, which catches its own.
        rule_helper_detail::reloadEngine(m_rules, m_data.defaultLanguageSupplier<da::IAlarmFloodData>(), full);
        return;
    }
    // The task holds the services themselves and its own supplier, not this capability: they belong to the
    // application and outlive any handler. The default tag is never held back by a per-tag limit, so a reload does not
    // wait behind uploads.
    auto task = m_serverPool.newTask(
        [&rules = m_rules, flood = m_data.defaultLanguageSupplier<da::IAlarmFloodData>(), &reporting = m_reporting,
         full] {
            // No caller waits for the task, so the log is the only place its errors can go.
            try
            {
                rule_helper_detail::reloadEngine(rules, flood, full);
            }
            catch (const std::exception& e)
            {
                reporting.logWithException(Error, e, "Reloading rules and exclusions failed");
            }
            catch (...)
            {
                reporting.error("Reloading rules and exclusions failed");
            }
        },
        0);
    // A refused task is logged and not run on this thread instead, so this call then leaves the
    // engine unmarked.
    if (m_serverPool.push(ServerTaskPool::Priority::Normal, task) != ServerTaskPool::PushResult::Queued)
        m_reporting.error("Reloading rules and exclusions was not queued: the Server Pool is stopping");
}

std::unique_ptr<da::ResolveExclusionsTaskInfo>
HandlerCapabilityRuleHelper::parseResolveExclusionsTask(HttpRequestBodyView body, const jwt::Token& token) const
{
    // Only std::runtime_error and its subclasses become null; others, such as std::bad_alloc, pass
    // through to the caller.
    try
    {
        const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body.text());
        const utils::JsonValuePtr definition = utils::JsonObject::get(root, "definition");
        std::string name;
        utils::JsonObject::getString(definition, "name", name);
        std::string comment;
        if (auto member = definition->asObject().find("comment"))
            comment = std::string(trimmedText(member->asString()));
        // A missing member gives null without a log entry, while an empty array goes on to
        // makeResolveExclusionsTask, which throws, and so ends as a logged null.
        const utils::JsonValuePtr ids = root->asObject().find("ruleFamilyIds");
        if (!ids)
            return nullptr;
        // The set drops duplicates and sorts: [7, 3, 7] becomes {3, 7}.
        std::set<std::int32_t> ruleFamilyIds;
        for (const int id : ids->asIntVector())
            ruleFamilyIds.insert(id);
        return makeResolveExclusionsTask(name, std::move(comment), std::move(ruleFamilyIds), token);
    }
    catch (const std::runtime_error& e)
    {
        m_reporting.logWithException(Error, e, "{}", rule_helper_detail::cannotCreateTask);
        return nullptr;
    }
}

std::unique_ptr<da::ResolveExclusionsTaskInfo> HandlerCapabilityRuleHelper::makeResolveExclusionsTaskForExclusion(
    da::IStoredRulesData& access, std::int32_t exclusionId, const jwt::Token& token) const
{
    try
    {
        const std::optional<da::StoredExclusion> stored = access.getExclusion(exclusionId);
        if (!stored)
        {
            m_reporting.error("Failed to get exclusion from Database.");
            return nullptr;
        }
        // A reference into the local optional, valid until this method returns. The comment is
        // passed on as stored, whereas the name is trimmed later for both entry points.
        const da::Exclusion& exclusion = stored->exclusion;
        return makeResolveExclusionsTask(
            exclusion.definition.name, exclusion.definition.comment,
            std::set<std::int32_t>(exclusion.ruleFamilyIds.begin(), exclusion.ruleFamilyIds.end()), token);
    }
    catch (const std::runtime_error& e)
    {
        m_reporting.logWithException(Error, e, "{}", rule_helper_detail::cannotCreateTask);
        return nullptr;
    }
}

std::unique_ptr<da::ResolveExclusionsTaskInfo>
HandlerCapabilityRuleHelper::makeResolveExclusionsTask(const std::string& exclusionName, std::string comment,
                                                       std::set<std::int32_t> ruleFamilyIds,
                                                       const jwt::Token& token) const
{
    // Checked before any lookup, so a call without rule families costs no language or user name
    // query.
    if (ruleFamilyIds.empty())
        throw utils::DomainError(utils::ErrorCode::InvalidInput, "rules are required");
    const std::int32_t language = m_translator.lookupUserValue(token.getUserUuid());
    auto task = std::make_unique<da::ResolveExclusionsTaskInfo>();
    // The text is rendered here and stored as a plain string, so the name keeps this language even
    // if the user later logs in with another.
    task->name = utils::makeLocalizedMessageList(rule_helper_detail::resolveTaskNameMessage,
                                                 std::string(trimmedText(exclusionName)))
                     .renderIn(language);
    task->comment = std::move(comment);
    task->ruleFamilyIds = std::move(ruleFamilyIds);
    task->authorUuid = token.getUserUuid().uuid();
    task->authorName = m_data.users().getUserName(token);
    task->creationTime = rule_helper_detail::utcCalendarTime(m_time.now());
    return task;
}

}  // namespace web
