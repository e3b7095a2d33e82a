#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "web/auth/AuditHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/HandlerData.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"

class IReporting;
namespace da
{
class IBackgroundTasksData;
class INotificationsData;
class IObjectAccessGroupsData;
class IRulesEditingData;
class IStoredRulesData;
class NotificationHandler;
}  // namespace da
namespace utils
{
class ConfigurationManager;
}

namespace web
{

class HandlerCapabilityJsonGenerator;
class HandlerCapabilityRuleHelper;
class HandlerCapabilityTelemetry;
class IUsersTasksControl;

struct Announcement;

// The console's notification panel: the paged list, whether any notification is active together with the
// cloud service's announcements the user has not closed, the resolution of selected notifications and the
// closing of an announcement. A resolution that changes exclusions or rules (accepting or rejecting an
// automatic exclusion, an exclusion suggestion or an automatic event filter) needs the right to manage
// them in their groups; without it nothing of the selection is resolved.
class NotificationsRestHandler
{
public:
    // The notifications, and what a resolution reads and changes: the objects' groups, the rules and
    // exclusions it edits, and the stored exclusion and task of an accepted automatic exclusion.
    using Data = HandlerData<da::IBackgroundTasksData, da::INotificationsData, da::IObjectAccessGroupsData,
                             da::IRulesEditingData, da::IStoredRulesData>;

    // Everything borrowed outlives the handler.
    struct Services
    {
        IReporting& reporting;
        Data data;
        const HandlerCapabilityJsonGenerator& grid;
        da::NotificationHandler& notifications;
        // May be null.
        const HandlerCapabilityTelemetry* timing = nullptr;
        // After a resolution changed exclusions or rules: cached lists, rule engine and agents follow.
        std::function<void()> rulesAndExclusionsChanged{};
        // Server.AcctraServerAddress, TalisoServer.VqUuid, Server.Country, Server.Locale and the TLS
        // security level of the announcement fetch; without it no announcement is fetched.
        const utils::ConfigurationManager* configuration = nullptr;
        // Server.Cloud as the server read it at start; announcements exist only for a cloud server.
        std::function<bool()> cloudServer{};
        // The ids of the groups whose computers the caller may see; empty: no notification counts.
        std::function<std::vector<std::int32_t>(const jwt::Token&)> accessibleGroups{};
        // The announcement service's port, and certificates it may present besides the machine's
        // trusted roots (a file or a folder; empty for none).
        std::uint16_t announcementPort = 443;
        std::string trustedCertificates{};
        // An accepted automatic exclusion resolves the detections it matches in a background task, on a
        // server whose detections are still stored here; without both no task is started.
        const HandlerCapabilityRuleHelper* ruleHelper = nullptr;
        IUsersTasksControl* usersTasks = nullptr;
    };

    explicit NotificationsRestHandler(Services services);

    // GET|POST "/FRONTEND/NOTIFICATIONS/(\d+)"
    HttpReply notifications(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // GET "/FRONTEND/NOTIFICATIONS/CHECKACTIVE": {"activeNotifications": bool, "announcements": [...]}.
    HttpReply checkActiveNotifications(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/ANNOUNCEMENT/CLOSE/([\w-]+)", capture "PUBLICID": the caller no longer sees it.
    HttpReply closeAnnouncement(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token);
    // POST "/FRONTEND/NOTIFICATIONS/RESOLVE": {"state"?, "selection", ...}; {"affectedRows": n}.
    HttpReply resolveNotifications(const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                                   AuditHandler::AuditHelper& audit);

private:
    // The announcements the caller should see, in the service's order. Throws std::runtime_error (JSON,
    // transport and database failures).
    std::vector<Announcement> currentAnnouncements(const std::string& address, const jwt::Token& token) const;
    // The background task that resolves the detections the accepted exclusion matches.
    void startResolvingDetections(da::IStoredRulesData& storedRules, da::IObjectAccessGroupsData& accessGroups,
                                  da::IBackgroundTasksData& tasks, std::int64_t exclusionId, const jwt::Token& token,
                                  AuditHandler::AuditHelper& audit) const;

    Services m_services;
};

}  // namespace web
