#include "web/notifications/NotificationsRestHandler.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IDataAccess.h"
#include "db/statements/ESqlStatement.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerCapabilityDataAccess.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/notifications/NotificationHandler.h"

namespace web
{

namespace
{

taliso::AccessRight notificationsViewRight()
{
    return {rights::groupsAndComputers, taliso::AccessType::Read};
}

// An exclusion or rule that resolving a notification changes, with the right its group must grant.
struct ChangedObject
{
    std::int64_t id;
    DatabaseObjectType type;
    taliso::AccessRight right;
};

std::vector<ChangedObject> objectsChangedBy(const da::NotificationInfo& notification)
{
    const taliso::AccessRight exclusions{rights::createManageExclusion, taliso::AccessType::Write};
    const taliso::AccessRight rules{rights::createManageRules, taliso::AccessType::Write};
    switch (notification.type)
    {
    case NotificationType::automaticExclusion:
        return {{notification.objectId, DatabaseObjectType::Exclusion, exclusions},
                {notification.secondaryObjectId, DatabaseObjectType::Rule, rules}};
    case NotificationType::enableExclusionSuggestion:
        return {{notification.objectId, DatabaseObjectType::Exclusion, exclusions}};
    case NotificationType::automaticEventFilter:
        return {{notification.objectId, DatabaseObjectType::Rule, rules}};
    default:
        return {};
    }
}

}  // namespace

NotificationsRestHandler::NotificationsRestHandler(Services services) : m_services(std::move(services)) {}

HttpReply NotificationsRestHandler::notifications(const HttpRequest& request, HttpRequestBodyView body,
                                                  const jwt::Token& token)
{
    std::optional<TimingSample> sample;
    if (m_services.timing)
        sample.emplace(m_services.timing->startTimingSample("NotificationsRestHandler::notifications"));
    utils::JsonValuePtr document = parseJsonBody(body);
    // The list is scoped to the groups the caller may see; HttpError 403 for a group outside them.
    json_generator::JGInputFilters inputs = m_services.grid.makeGroupScopedQueryParameters(
        document, token, notificationsViewRight(), AccessChecker::Collect::SubtreeGroupsAndComputers);
    return m_services.grid.produceCancellableResult(request, ESqlStatement::notifications, std::move(document),
                                                    token.getUserUuid(), token, std::move(inputs));
}

HttpReply NotificationsRestHandler::resolveNotifications(const HttpRequest&, HttpRequestBodyView body,
                                                         const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    std::optional<TimingSample> sample;
    if (m_services.timing)
        sample.emplace(m_services.timing->startTimingSample("NotificationsRestHandler::resolveNotifications"));
    const utils::JsonValuePtr document = parseJsonBody(body);
    NotificationState state = NotificationState::defaultResolve;
    if (const utils::JsonValuePtr sent = document->asObject().find("state"))
    {
        const std::int64_t value = sent->asInt();
        if (value < 1 || value > 6)
        {
            m_services.reporting.error("Unable to resolve notification; invalid state {}.", value);
            return HttpReply::stockReply(400);
        }
        state = static_cast<NotificationState>(value);
    }

    const std::shared_ptr<da::IDataAccess> data = m_services.data.createDataAccess(token);
    std::vector<std::int64_t> selected;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_services.grid.executeOnSelection(
        *data, document, token, ESqlStatement::notifications, notificationsViewRight(),
        [&selected](std::int64_t id) { selected.push_back(id); }, &audit);
    if (result.status != 200 || selected.empty())
        return HandlerCapabilityJsonGenerator::replyOfSelection(result, true);

    // Every exclusion and rule the resolution would change is checked before anything is resolved.
    std::vector<da::NotificationInfo> current;
    if (!data->getCurrentNotifications(&current))
        return HttpReply::stockReply(500);
    const std::set<std::int64_t> wanted(selected.begin(), selected.end());
    std::vector<int> ids;
    for (const da::NotificationInfo& notification : current)
    {
        if (!wanted.count(notification.id))
            continue;
        ids.push_back(notification.id);
        for (const ChangedObject& object : objectsChangedBy(notification))
        {
            int group = 0;
            if (!data->getObjectAccessGroup(object.id, object.type, group))
                return HttpReply::stockReply(500);
            if (group == -1)
                return HttpReply::stockReply(400);
            const taliso::AccessRight needed[] = {object.right};
            if (!m_services.grid.isAccessToObjectsAllowed(group, token.getUserUuid(), needed))
                return HttpReply::stockReply(403);
        }
    }

    bool changed = false;
    const bool stored = m_services.notifications.resolveNotifications(
        data.get(), ids, state,
        [&changed](NotificationType type, std::int64_t, NotificationState) {
            if (type == NotificationType::automaticExclusion || type == NotificationType::enableExclusionSuggestion ||
                type == NotificationType::automaticEventFilter)
                changed = true;
        },
        &audit);
    if (changed && m_services.rulesAndExclusionsChanged)
        m_services.rulesAndExclusionsChanged();
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, stored);
}

}  // namespace web
