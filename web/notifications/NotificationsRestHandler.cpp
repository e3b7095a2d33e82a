/*
 * Serves the notification panel over HTTP: listing notifications, resolving selected ones,
 * checking whether any are active and closing announcements. Listing and selecting are limited by
 * the caller's rights through the shared grid helper, and resolving also checks the rights on each
 * exclusion or rule it would change. The resolution itself is left to the notification handler,
 * after which this code starts follow-up tasks and signals changed rules. The active check also
 * fetches announcements from a cloud portal, whose failure does not fail the request. Optional
 * services may be absent, and the steps that need them are then skipped.
 */
#include "web/notifications/NotificationsRestHandler.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include <sstream>
#include <stdexcept>

#include "common/config/ConfigurationManager.h"
#include "common/config/SettingsAccessors.h"
#include "common/http/HttpsClientSession.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/tls/OpenSslSecurityLevel.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/rights/AccessRight.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/INotificationsData.h"
#include "db/access/IObjectAccessGroupsData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/ResolveExclusionsTaskInfo.h"
#include "db/notifications/NotificationHandler.h"
#include "db/statements/SqlStatementId.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"
#include "web/handlers/HandlerCapabilityRuleHelper.h"
#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/handlers/IUsersTasksControl.h"
#include "web/handlers/RequestJsonBody.h"
#include "web/http/ErrorReplies.h"
#include "web/notifications/Announcement.h"

namespace web
{

namespace
{

// Used both for listing and for selecting what to resolve. Read access is enough at that point,
// because the rights to change something are checked per object through objectsChangedBy.
taliso::AccessRight notificationsViewRight()
{
    return {rights::groupsAndComputers, taliso::AccessType::Read};
}

// An exclusion or rule that resolving a notification changes, with the right its group must grant.
struct ChangedObject
{
    std::int64_t id;
    ah::DatabaseObjectType type;
    taliso::AccessRight right;
};

// Must stay in step with the switch in the handler's resolveNotifications: a type that changes an
// object there needs an entry here, or the change would go through without a rights check. An
// automatic exclusion touches two objects, so object id 7 with secondary id 42 requires write
// rights on exclusion 7 and on rule 42. Types in the default branch need no right beyond viewing.
std::vector<ChangedObject> objectsChangedBy(const da::NotificationInfo& notification)
{
    const taliso::AccessRight exclusions{rights::createManageExclusion, taliso::AccessType::Write};
    const taliso::AccessRight rules{rights::createManageRules, taliso::AccessType::Write};
    switch (notification.type)
    {
    case da::NotificationType::automaticExclusion:
        return {{notification.objectId, ah::DatabaseObjectType::Exclusion, exclusions},
                {notification.secondaryObjectId, ah::DatabaseObjectType::Rule, rules}};
    case da::NotificationType::enableExclusionSuggestion:
        return {{notification.objectId, ah::DatabaseObjectType::Exclusion, exclusions}};
    case da::NotificationType::automaticEventFilter:
        return {{notification.objectId, ah::DatabaseObjectType::Rule, rules}};
    default:
        return {};
    }
}

constexpr const char* kAnnouncementsTarget = "/api/announcements/get_current_cloud_service_announcement?serviceType=1";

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
    // The document is moved only here, after the group scope has been worked out from it.
    return m_services.grid.produceCancellableResult(request, dbc::sqlStatement<"notifications">(), std::move(document),
                                                    token.getUserUuid(), token, std::move(inputs));
}

// Works in a fixed order: validate the state, collect the selected ids, check the rights on all
// affected objects, resolve, then trigger the follow-up work. An error reply before the resolve
// step leaves the notifications and their objects unchanged.
HttpReply NotificationsRestHandler::resolveNotifications(const HttpRequest&, HttpRequestBodyView body,
                                                         const jwt::Token& token, AuditHandler::AuditHelper& audit)
{
    std::optional<TimingSample> sample;
    if (m_services.timing)
        sample.emplace(m_services.timing->startTimingSample("NotificationsRestHandler::resolveNotifications"));
    const utils::JsonValuePtr document = parseJsonBody(body);
    // Applies when the request names no state; the handler then picks one by notification type.
    da::NotificationState state = da::NotificationState::defaultResolve;
    if (const utils::JsonValuePtr sent = document->asObject().find("state"))
    {
        const std::int64_t value = sent->asInt();
        // The range is checked before the cast, so 0 or 7 is refused with InvalidInput and does
        // not become an enum value.
        if (value < 1 || value > 6)
        {
            m_services.reporting.error("Unable to resolve notification; invalid state {}.", value);
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        state = static_cast<da::NotificationState>(value);
    }

    const auto [notifications, accessGroups, ruleEdits, storedRules, tasks] =
        m_services.data.createData<da::INotificationsData, da::IObjectAccessGroupsData, da::IRulesEditingData,
                                   da::IStoredRulesData, da::IBackgroundTasksData>(token);
    std::vector<std::int64_t> selected;
    const HandlerCapabilityJsonGenerator::ExecuteOnSelectionResult result = m_services.grid.executeOnSelection(
        document, token, dbc::sqlStatement<"notifications">(), notificationsViewRight(),
        [&selected](std::int64_t id) { selected.push_back(id); }, &audit);
    // A failed selection is answered with its own status, and an empty one ends here as a success
    // with nothing to resolve.
    if (result.status != 200 || selected.empty())
        return HandlerCapabilityJsonGenerator::replyOfSelection(result, true);

    // Every exclusion and rule the resolution would change is checked before anything is resolved.
    const std::vector<da::NotificationInfo> current = notifications->getCurrentNotifications();
    const std::set<std::int64_t> wanted(selected.begin(), selected.end());
    // Filled from the current notifications, not from the selection, so selected ids that are no
    // longer current drop out and are not checked for rights.
    std::vector<int> ids;
    for (const da::NotificationInfo& notification : current)
    {
        if (!wanted.count(notification.id))
            continue;
        ids.push_back(notification.id);
        for (const ChangedObject& object : objectsChangedBy(notification))
        {
            // An object without an access group makes the whole request invalid, and a single
            // forbidden object refuses the whole batch. Partial resolution is avoided because
            // nothing has been written yet.
            const std::optional<int> group = accessGroups->getObjectAccessGroup(object.id, object.type);
            if (!group)
                return replyForErrorCode(utils::ErrorCode::InvalidInput);
            const taliso::AccessRight needed[] = {object.right};
            if (!m_services.grid.isAccessToObjectsAllowed(*group, token.getUserUuid(), needed))
                return replyForErrorCode(utils::ErrorCode::Forbidden);
        }
    }

    // Both variables are filled by the callback while the handler is still working, before the
    // states are stored. They are read only after the call returns, and the list of exclusions
    // only if storing succeeded.
    bool changed = false;
    std::vector<std::int64_t> acceptedExclusions;
    const bool stored = m_services.notifications.resolveNotifications(
        *notifications, *ruleEdits, ids, state,
        [&changed, &acceptedExclusions](da::NotificationType type, std::int64_t objectId,
                                        da::NotificationState resolved) {
            if (type == da::NotificationType::automaticExclusion ||
                type == da::NotificationType::enableExclusionSuggestion ||
                type == da::NotificationType::automaticEventFilter)
                changed = true;
            if (type == da::NotificationType::automaticExclusion && resolved == da::NotificationState::accepted)
                acceptedExclusions.push_back(objectId);
        },
        &audit);
    // A missing configuration counts as data not migrated, so the tasks are started in that case
    // too.
    if (stored && (!m_services.configuration || !utils::isEdrDataMigrated(m_services.configuration)))
        for (const std::int64_t exclusionId : acceptedExclusions)
            startResolvingDetections(*storedRules, *accessGroups, *tasks, exclusionId, token, audit);
    // Does not depend on stored: the handler changes exclusions and rules before it stores the
    // states, so they may have changed even when storing failed.
    if (changed && m_services.rulesAndExclusionsChanged)
        m_services.rulesAndExclusionsChanged();
    return HandlerCapabilityJsonGenerator::replyOfSelection(result, stored);
}

// Creates and starts a background task for one accepted exclusion. Without the rule helper or the
// task control it does nothing. The resolution is already stored by now, so the failures handled
// here do not alter the reply.
void NotificationsRestHandler::startResolvingDetections(da::IStoredRulesData& storedRules,
                                                        da::IObjectAccessGroupsData& accessGroups,
                                                        da::IBackgroundTasksData& tasks, std::int64_t exclusionId,
                                                        const jwt::Token& token, AuditHandler::AuditHelper& audit) const
{
    if (!m_services.ruleHelper || !m_services.usersTasks)
        return;
    // Logs why when the exclusion cannot be read or the task cannot be made.
    std::unique_ptr<da::ResolveExclusionsTaskInfo> task = m_services.ruleHelper->makeResolveExclusionsTaskForExclusion(
        storedRules, static_cast<std::int32_t>(exclusionId), token);
    if (!task)
        return;
    // An exclusion without a group passes -1 to the task storage.
    const int group = accessGroups.getObjectAccessGroup(exclusionId, ah::DatabaseObjectType::Exclusion).value_or(-1);
    task->exclusionId = static_cast<std::int32_t>(exclusionId);
    const da::AuditActor actor{audit.getUserUuid(), [&audit] { audit.markWritten(); }};
    // The task is stored first because starting it needs the id that storing returns. The actor
    // holds a reference to audit, which is enough as it is used within this call.
    if (const std::optional<std::int32_t> taskId = tasks.newBackgroundTask(*task, &actor, group))
        m_services.usersTasks->startTask(da::ResolveExclusionsTaskInfo::type, *taskId);
    else
        m_services.reporting.error("Cannot store the task resolving the detections of exclusion {}", exclusionId);
}

HttpReply NotificationsRestHandler::checkActiveNotifications(const HttpRequest&, HttpRequestBodyView,
                                                             const jwt::Token& token)
{
    std::optional<TimingSample> sample;
    if (m_services.timing)
        sample.emplace(m_services.timing->startTimingSample("NotificationsRestHandler::checkActiveNotifications"));
    const std::shared_ptr<da::INotificationsData> data = m_services.data.createData<da::INotificationsData>(token);
    // Stays 0 when no active notification exists at all or no accessibleGroups function is set.
    // The handler's answer covers the whole server, so the count limited to the caller's groups
    // decides what this user is told.
    std::int64_t active = 0;
    // Also resolves the notifications whose time has run out.
    if (m_services.notifications.hasActiveNotifications() && m_services.accessibleGroups)
        active = data->getNumberOfAccessibleActiveNotifications(m_services.accessibleGroups(token));

    std::vector<Announcement> announcements;
    const std::string address = m_services.configuration
                                    ? m_services.configuration->getStringAtPath("Server.AcctraServerAddress", "")
                                    : std::string();
    // A non-empty address also proves that the configuration exists, which currentAnnouncements
    // relies on when it dereferences the pointer. Dropping that test would need a null check
    // there.
    if (m_services.cloudServer && m_services.cloudServer() && !address.empty())
    {
        try
        {
            announcements = currentAnnouncements(address, token);
        }
        catch (const std::exception& e)
        {
            // The panel still shows the notifications when the portal cannot be asked.
            m_services.reporting.logWithException(Info, e, "ActiveNotifications error");
            announcements.clear();
        }
    }

    // With three accessible active notifications and no announcements the reply is
    // {"activeNotifications":true,"announcements":[]}; the number itself is not sent.
    utils::JsonSerializer json(false);
    json.beginObject();
    json.writeName("activeNotifications").writeBool(active >= 1);
    json.writeName("announcements").beginArray();
    for (const Announcement& announcement : announcements)
    {
        json.nextElement();
        announcement.write(json);
    }
    json.endArray();
    json.endObject();
    return HttpReply::jsonReply(200, json.takeText());
}

// Fetches the portal's list, updates the stored closing marks against it and returns what this
// user should see. It needs a configuration and throws on connection, format or database errors,
// which the caller turns into an empty list.
std::vector<Announcement> NotificationsRestHandler::currentAnnouncements(const std::string& address,
                                                                         const jwt::Token& token) const
{
    const utils::ConfigurationManager& configuration = *m_services.configuration;
    // The peer is verified against the trusted roots and must be the named host.
    http::HttpsClientSession session(m_services.reporting, address, m_services.announcementPort,
                                     m_services.trustedCertificates);
    // Has to come before connect, since the TLS handshake runs under the settings of this context.
    cert::applyOpenSslSecurityLevel(session.nativeContext(), &configuration);
    session.connect();
    std::optional<std::string> noBody;
    session.sendRequest(http::Method::Get, kAnnouncementsTarget, noBody);
    const std::string& body = session.getReply().body;

    utils::JsonValuePtr document;
    std::istringstream stream(body);
    utils::JsonValue::parseStream(document, stream, true);
    if (!document || !document->isArray())
        throw std::runtime_error("The announcements are no JSON array");
    // The whole answer is parsed before the database is touched. One malformed element throws
    // here, so the purge below does not run with a partial list of ids.
    std::vector<Announcement> offered;
    for (const utils::JsonValuePtr& element : document->asArray().elements())
        offered.push_back(Announcement::parse(element));

    const std::shared_ptr<da::INotificationsData> data = m_services.data.createData<da::INotificationsData>(token);
    std::vector<boost::uuids::uuid> current;
    for (const Announcement& announcement : offered)
        current.push_back(announcement.publicId);
    // Receives the ids of all offered announcements, including those hidden from this user,
    // because other users or settings may still need their marks.
    data->purgeOldAnnouncements(current);
    const std::vector<boost::uuids::uuid> closed = data->getClosedAnnouncements(token.getUserUuid());

    // A missing or unreadable setting becomes the nil UUID, which hides announcements aimed at
    // particular instances unless they list that very id.
    const boost::uuids::uuid instance =
        utils::tryParseUuid(configuration.getStringAtPath("TalisoServer.VqUuid", ""), true)
            .value_or(boost::uuids::uuid{});
    // The defaults apply when the settings are absent: an announcement for country "US" and
    // language "en-us" is then shown, as letter case does not matter.
    const std::string country = configuration.getStringAtPath("Server.Country", "US");
    const std::string locale = configuration.getStringAtPath("Server.Locale", "en-US");
    std::vector<Announcement> shown;
    for (Announcement& announcement : offered)
        if (!announcement.isHidden(closed, instance, country, locale))
            shown.push_back(std::move(announcement));
    return shown;
}

// Records the closing for the calling user only; the same user id selects the closed ids in
// currentAnnouncements. A missing parameter is answered with Internal, a malformed id with
// InvalidInput, and neither reaches the database.
HttpReply NotificationsRestHandler::closeAnnouncement(const HttpRequest& request, HttpRequestBodyView,
                                                      const jwt::Token& token)
{
    std::string text;
    if (!request.getParameter(text, "PUBLICID"))
        return replyForErrorCode(utils::ErrorCode::Internal);
    const std::optional<boost::uuids::uuid> publicId = utils::tryParseUuid(text, true);
    if (!publicId)
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    const std::shared_ptr<da::INotificationsData> data = m_services.data.createData<da::INotificationsData>(token);
    data->markAnnouncementAsClosed(da::Announcement{token.getUserUuid(), *publicId});
    return HttpReply::stockReply(200);
}

}  // namespace web
