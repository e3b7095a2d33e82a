#include "app/routing/RouteAssignments.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace application
{
namespace
{

constexpr std::array<std::string_view, 42> backgroundRoutes{
    R"(/FRONTEND/EXECUTABLES/(\d+))",
    R"(/FRONTEND/EVENTS/(\d+)/(\d+)/COUNT)",
    R"(/FRONTEND/EVENTS/(\d+)/(\d+)/(\d+))",
    R"(/FRONTEND/ALARMS/(\d+))",
    "/FRONTEND/ALARMS/COUNT",
    R"(/FRONTEND/ALARMS/GROUPS/(\d+))",
    R"(/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/(\d+))",
    R"(/FRONTEND/ALARMSBYGROUP/(\d+)/(\d+))",
    "/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/COUNT",
    R"(/FRONTEND/ALARMSBYGROUP/(\d+)/COUNT)",
    R"(/FRONTEND/ALARMSGROUPEDBYOCCURRENCES/GROUPS/(\d+))",
    R"(/FRONTEND/ALARMSBYGROUP/(\d+)/GROUPS/(\d+))",
    "/FRONTEND/DASHBOARD/ALARMS/RULES",
    "/FRONTEND/DASHBOARD/ALARMS/ENDPOINT",
    "/FRONTEND/DASHBOARD/ALARMS/TIMELINE",
    "/FRONTEND/DASHBOARD/ALARMS/COUNTBY",
    "/FRONTEND/DASHBOARD/COMPUTERS/STATUS",
    "/FRONTEND/DASHBOARD/COMPUTERS/CONNECTION",
    "/FRONTEND/DASHBOARD/COMPUTERS/RECEIVEDEVENTS",
    "/FRONTEND/DASHBOARD/MODULESCOUNT/BYSTATUS",
    R"(/FRONTEND/DASHBOARD/COMPUTERS/(\d+))",
    "/FRONTEND/DASHBOARD/EXECUTABLES/POPULARITY",
    "/FRONTEND/DASHBOARD/PURGE/TIMELINE",
    "/FRONTEND/DASHBOARD/ESTIMATED_DB_SIZE",
    "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE",
    "/FRONTEND/DASHBOARD/EVENTS_PER_EXECUTABLE_PER_INSTANCE",
    R"(/FRONTEND/DASHBOARD/TOP_EXECUTABLES/(\d+))",
    R"(/FRONTEND/DASHBOARD/TOP_EXECUTABLE_INSTANCES/(\d+))",
    R"(/FRONTEND/DASHBOARD/EXECUTABLES/(\d+))",
    "/FRONTEND/DASHBOARD/ALARMS2",
    "/FRONTEND/EXPECTEDCOUNT",
    R"(/FRONTEND/STATS/MEMORY/(\d+))",
    R"(/FRONTEND/STATS/CPU/(\d+))",
    R"(/FRONTEND/STATS/NETWORK/(\d+))",
    R"(/FRONTEND/STATS/DB_QUEUE_LENGTH/(\d+))",
    R"(/FRONTEND/STATS/DB_EVENT_RATE/(\d+))",
    R"(/FRONTEND/SCRIPTS/GROUPS/(\d+))",
    "/FRONTEND/SCRIPTS/COUNT",
    R"(/FRONTEND/SCRIPTS/(\d+))",
    "/FRONTEND/DASHBOARD/INCIDENTS/COUNTBY",
    "/FRONTEND/DASHBOARD/INCIDENTS/TIMELINE",
    "/FRONTEND/DASHBOARD/INCIDENTS/BYAUTHOR",
};

constexpr AuditAssignment auditTable[] = {
    {"POST", "/FRONTEND/EXECUTABLES/UNSAFE", ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Unsafe},
    {"POST", R"(/FRONTEND/PROCESS/(\d+)/DLLS/UNSAFE)", ah::DatabaseObjectType::Executable,
     ah::ActionHistoryOperation::Unsafe},
    {"POST", "/FRONTEND/EXECUTABLES/SAFE", ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Safe},
    {"POST", R"(/FRONTEND/PROCESS/(\d+)/DLLS/SAFE)", ah::DatabaseObjectType::Executable,
     ah::ActionHistoryOperation::Safe},
    {"POST", "/FRONTEND/EXECUTABLES/UNBLOCK", ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Unbanned},
    {"PUT", "/FRONTEND/HASHES/UNBLOCK", ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Unbanned},
    {"POST", R"(/FRONTEND/PROCESS/(\d+)/DLLS/UNBLOCK)", ah::DatabaseObjectType::Executable,
     ah::ActionHistoryOperation::Unbanned},
    {"PUT", "/FRONTEND/HASHES/BLOCK", ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Banned},
    {"POST", "/FRONTEND/REMEDIATEINCIDENT/BLOCKHASH", ah::DatabaseObjectType::Executable,
     ah::ActionHistoryOperation::Banned},
    {"PUT", "/FRONTEND/HASHES/CLEAN", ah::DatabaseObjectType::Executable, ah::ActionHistoryOperation::Cleaned},
    {"GET|POST", R"(/FRONTEND/DOWNLOAD/START/(\d+))", ah::DatabaseObjectType::Executable,
     ah::ActionHistoryOperation::DownloadStart},
    {"POST", "/FRONTEND/SUBMITTOSANDVAULT", ah::DatabaseObjectType::Executable,
     ah::ActionHistoryOperation::SubmitToSandvault},
    {"POST", "/FRONTEND/ALARMS/UNRESOLVED", ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::Unresolved},
    {"POST", "/FRONTEND/ALARMS/RESOLVED", ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::Resolved},
    {"PATCH", R"(/API/V1/DETECTIONS/([\w-]+)(\?.+)?)", ah::DatabaseObjectType::Alarm,
     ah::ActionHistoryOperation::Resolved},
    {"POST", "/FRONTEND/ALARMS/PRIORITY_0", ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::PriorityChanged},
    {"POST", "/FRONTEND/ALARMS/PRIORITY_1", ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::PriorityChanged},
    {"POST", "/FRONTEND/ALARMS/PRIORITY_2", ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::PriorityChanged},
    {"POST", "/FRONTEND/ALARMS/PRIORITY_3", ah::DatabaseObjectType::Alarm, ah::ActionHistoryOperation::PriorityChanged},
    {"POST", "/FRONTEND/SCRIPTS/UNSAFE", ah::DatabaseObjectType::Script, ah::ActionHistoryOperation::Unsafe},
    {"POST", "/FRONTEND/SCRIPTS/SAFE", ah::DatabaseObjectType::Script, ah::ActionHistoryOperation::Safe},
    {"GET|POST", R"(/FRONTEND/DOWNLOAD/SCRIPT/(\d+)/(-?\d+))", ah::DatabaseObjectType::Script,
     ah::ActionHistoryOperation::DownloadStart},
    {"POST", R"(/API/V1/EXECUTABLES/(.+)/BLOCK(\?.+)?)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::Banned},
    {"POST", R"(/API/V2/EXECUTABLES/(.+)/BLOCK(\?.+)?)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::Banned},
    {"POST", R"(/API/V1/EXECUTABLES/(.+)/UNBLOCK(\?.+)?)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::Banned},
    {"POST", R"(/API/V2/EXECUTABLES/(.+)/UNBLOCK(\?.+)?)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::Banned},
    {"POST", R"(/API/V1/MACHINES/([\w-]+)/ISOLATE(\?.+)?)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::Remediation},
    {"POST", R"(/API/V1/MACHINES/([\w-]+)/INTEGRATE(\?.+)?)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::Remediation},
    {"POST", R"(/API/V1/COMPUTERS/([\w-]+)/INTEGRATE(\?.+)?)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::Remediation},
    {"POST", R"(/API/V1/COMPUTERS/([\w-]+)/ISOLATE(\?.+)?)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::Remediation},
    {"POST", "/FRONTEND/REMEDIATION", ah::DatabaseObjectType::Computer, ah::ActionHistoryOperation::Remediation},
    {"POST", "/FRONTEND/REMEDIATEINCIDENT", ah::DatabaseObjectType::Computer, ah::ActionHistoryOperation::Remediation},
    {"GET", R"(/FRONTEND/PBLOGS/(\d+))", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::ProbelogLogDownload},
    {"POST", R"(/FRONTEND/PBLOG/(\d+)/(\d+))", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::ProbelogLogDownload},
    {"POST", R"(/FRONTEND/MACHINES/(\d+)/SHELL/CONNECT)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::RemoteConnect},
    {"POST", R"(/FRONTEND/MACHINES/(\d+)/SHELL/DISCONNECT)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::RemoteDisconnect},
    {"POST", R"(/FRONTEND/MACHINES/(\d+)/SHELL/COMMAND)", ah::DatabaseObjectType::Computer,
     ah::ActionHistoryOperation::RemoteCommand},
    {"POST", R"(/API/V1/MACHINES/([\w-]+)/KILL)", ah::DatabaseObjectType::Process, ah::ActionHistoryOperation::Kill},
    {"POST", "/API/V1/KELVOPROCESS/KILL", ah::DatabaseObjectType::Process, ah::ActionHistoryOperation::Kill},
    {"PUT", R"(/FRONTEND/RULE/(\d+)/AS)", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Created},
    {"PUT", "/FRONTEND/RULE", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Created},
    {"PUT", "/FRONTEND/EVENTSFILTERINGRULE", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Created},
    {"POST", "/FRONTEND/RULES/IMPORT", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Created},
    {"POST", "/API/V1/RULES", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Created},
    {"POST", "/API/V2/RULES", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Created},
    {"PUT", R"(/FRONTEND/RULE/(\d+))", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Modified},
    {"PUT", R"(/FRONTEND/RULE/(\d+)/(\d+))", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/RULES/RESTOREDEFAULTSTATE", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Modified},
    {"PUT", R"(/API/V1/RULES/([\w-]+)(\?.+)?)", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Modified},
    {"PUT", R"(/API/V2/RULES/([\w-]+)(\?.+)?)", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Modified},
    {"PATCH", R"(/API/V1/RULES/([\w-]+)(\?.+)?)", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/RULES/REMOVE", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Deleted},
    {"DELETE", R"(/API/V1/RULES/([\w-]+)(\?.+)?)", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Deleted},
    {"DELETE", R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)", ah::DatabaseObjectType::Rule,
     ah::ActionHistoryOperation::Deleted},
    {"POST", "/FRONTEND/RULES/ENABLE", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Enabled},
    {"POST", R"(/FRONTEND/RULES/ENABLENEW/(\d+))", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Enabled},
    {"POST", "/FRONTEND/RULES/DISABLE", ah::DatabaseObjectType::Rule, ah::ActionHistoryOperation::Disabled},
    {"PUT", R"(/FRONTEND/RULE/(\d+)/USERSACTIONS)", ah::DatabaseObjectType::Rule,
     ah::ActionHistoryOperation::UsersActionsModified},
    {"POST", R"(/FRONTEND/RULE/(\d+)/TARGETS)", ah::DatabaseObjectType::Rule,
     ah::ActionHistoryOperation::TargetsModified},
    {"POST", "/FRONTEND/RULES/ACCESS_GROUP", ah::DatabaseObjectType::Rule,
     ah::ActionHistoryOperation::AccessGroupModified},
    {"PUT", "/FRONTEND/EXCLUSION", ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Created},
    {"POST", "/FRONTEND/EXCLUSIONS/IMPORT", ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Created},
    {"POST", "/API/V1/EXCLUSIONS", ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Created},
    {"POST", "/API/V2/EXCLUSIONS", ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Created},
    {"POST", R"(/FRONTEND/EXCLUSION/(\d+))", ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Modified},
    {"PUT", R"(/API/V1/EXCLUSIONS/([\w-]+)(\?.+)?)", ah::DatabaseObjectType::Exclusion,
     ah::ActionHistoryOperation::Modified},
    {"PUT", R"(/API/V2/EXCLUSIONS/([\w-]+)(\?.+)?)", ah::DatabaseObjectType::Exclusion,
     ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/EXCLUSIONS/DELETE", ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Deleted},
    {"POST", "/FRONTEND/EXCLUSIONS/ENABLE", ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Enabled},
    {"POST", "/FRONTEND/EXCLUSIONS/DISABLE", ah::DatabaseObjectType::Exclusion, ah::ActionHistoryOperation::Disabled},
    {"POST", R"(/FRONTEND/EXCLUSION/(\d+)/TARGETS)", ah::DatabaseObjectType::Exclusion,
     ah::ActionHistoryOperation::TargetsModified},
    {"POST", "/FRONTEND/EXCLUSIONS/ACCESS_GROUP", ah::DatabaseObjectType::Exclusion,
     ah::ActionHistoryOperation::AccessGroupModified},
    {"POST", "/FRONTEND/RULEMATCHINGTASK", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::Created},
    {"POST", "/FRONTEND/SEARCHTASK", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::Created},
    {"POST", "/FRONTEND/BACKGROUNDTASK/REMOVE", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::Deleted},
    {"POST", "/FRONTEND/SEARCHTASK/REMOVE", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::Deleted},
    {"POST", "/FRONTEND/BACKGROUNDTASK/PAUSE", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::StateChanged},
    {"POST", "/FRONTEND/BACKGROUNDTASK/RESUME", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::StateChanged},
    {"POST", "/FRONTEND/SEARCHTASK/PAUSE", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::StateChanged},
    {"POST", "/FRONTEND/SEARCHTASK/RESUME", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::StateChanged},
    {"POST", "/FRONTEND/BACKGROUNDTASK/RENAME", ah::DatabaseObjectType::Task, ah::ActionHistoryOperation::StateChanged},
    {"POST", "/FRONTEND/BACKGROUNDTASKS/ACCESS_GROUP", ah::DatabaseObjectType::Task,
     ah::ActionHistoryOperation::AccessGroupModified},
    {"POST|PUT", "/FRONTEND/LOGIN", ah::DatabaseObjectType::User, ah::ActionHistoryOperation::Login},
    {"POST|PUT", "/API/V1/AUTHENTICATE", ah::DatabaseObjectType::User, ah::ActionHistoryOperation::Login},
    {"POST|PUT", "/FRONTEND/LOGOUT", ah::DatabaseObjectType::User, ah::ActionHistoryOperation::Logout},
    {"POST", "/FRONTEND/MACHINES/LEARNINGMODE", ah::DatabaseObjectType::Setting, ah::ActionHistoryOperation::Modified},
    {"PUT", R"(/FRONTEND/CONFIG/(\w+)/(\w+))", ah::DatabaseObjectType::Setting, ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/CONFIG", ah::DatabaseObjectType::Setting, ah::ActionHistoryOperation::Modified},
    {"DELETE", R"(/FRONTEND/CONFIG/(\w+))", ah::DatabaseObjectType::Setting, ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/REMLINK/ENABLE", ah::DatabaseObjectType::Setting, ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/REMLINK/DISABLE", ah::DatabaseObjectType::Setting, ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/SERVER/SETTINGS", ah::DatabaseObjectType::Setting, ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/SERVER/SETTINGS/CLEARCASTORE", ah::DatabaseObjectType::Setting,
     ah::ActionHistoryOperation::Modified},
    {"POST", "/FRONTEND/TAGS/UPDATE", static_cast<ah::DatabaseObjectType>(11), ah::ActionHistoryOperation::Modified},
    {"POST", R"(/FRONTEND/TAGS/(\d+)/DELETE)", static_cast<ah::DatabaseObjectType>(11),
     ah::ActionHistoryOperation::Deleted},
    {"POST", "/FRONTEND/INCIDENT/NEW", ah::DatabaseObjectType::Incident, ah::ActionHistoryOperation::Created},
    {"PUT", R"(/FRONTEND/INCIDENT/([\da-f\-]+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Modified},
    {"POST", R"(/FRONTEND/INCIDENTS/ASSIGNEE/([\w-]+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::AssigneeChanged},
    {"POST", R"(/FRONTEND/INCIDENTS/STATUS/(\d+)(?:/REASON/(\d+))?)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::StatusChanged},
    {"POST", R"(/FRONTEND/INCIDENTS/([\da-f\-]+)/OBJECTS)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::ObjectAdded},
    {"DELETE", R"(/FRONTEND/INCIDENTS/([\da-f\-]+)/OBJECTS)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::ObjectRemoved},
    {"POST", "/FRONTEND/INCIDENTS/ACCESS_GROUP", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::AccessGroupModified},
    {"POST", "/FRONTEND/NOTIFICATIONS/RESOLVE", ah::DatabaseObjectType::Notification,
     ah::ActionHistoryOperation::NotificationResolved},
    {"PUT", "/FRONTEND/COMMENTS/ADD", ah::DatabaseObjectType::Unknown, ah::ActionHistoryOperation::CommentAdded},
    {"PUT", "/FRONTEND/COMMENT/UPDATE", ah::DatabaseObjectType::Unknown, ah::ActionHistoryOperation::CommentUpdated},
    {"DELETE", "/FRONTEND/COMMENT", ah::DatabaseObjectType::Unknown, ah::ActionHistoryOperation::CommentDeleted},
    {"POST", "/API/V1/INCIDENTS", ah::DatabaseObjectType::Incident, ah::ActionHistoryOperation::Created},
    {"PATCH", R"(/API/V1/INCIDENTS/([\da-f\-]+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Modified},
    {"PUT", R"(/API/V1/INCIDENTS/(\d+)/COMMENTS)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Created},
    {"PATCH", R"(/API/V1/INCIDENTS/(\d+)/COMMENTS/([\w-]+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Modified},
    {"DELETE", R"(/API/V1/INCIDENTS/(\d+)/COMMENTS/([\w-]+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Deleted},
    {"PUT", R"(/API/V1/INCIDENTS/([\da-f\-]+)/MODULES)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Created},
    {"PUT", R"(/API/V1/INCIDENTS/([\da-f\-]+)/PROCESSES)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Created},
    {"PUT", R"(/API/V1/INCIDENTS/([\da-f\-]+)/COMPUTERS)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Created},
    {"PUT", R"(/API/V1/INCIDENTS/([\da-f\-]+)/DETECTIONS)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Created},
    {"DELETE", R"(/API/V1/INCIDENTS/([\da-f\-]+)/MODULES/(\d+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Deleted},
    {"DELETE", R"(/API/V1/INCIDENTS/([\da-f\-]+)/PROCESSES/(\d+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Deleted},
    {"DELETE", R"(/API/V1/INCIDENTS/([\da-f\-]+)/COMPUTERS/(\d+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Deleted},
    {"DELETE", R"(/API/V1/INCIDENTS/([\da-f\-]+)/DETECTIONS/(\d+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::Deleted},
    {"POST", R"(/API/V1/INCIDENTS/(\d+)/NODES)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::ObjectAdded},
    {"DELETE", R"(/API/V1/INCIDENTS/(\d+)/NODES/([\w-]+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::ObjectRemoved},
    {"POST", R"(/API/V1/INCIDENTS/(\d+)/EDGES)", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::ObjectAdded},
    {"DELETE", R"(/API/V1/INCIDENTS/(\d+)/EDGES/([\w-]+))", ah::DatabaseObjectType::Incident,
     ah::ActionHistoryOperation::ObjectRemoved},
};

// "GET|POST" admits "GET", "POST" and itself.
bool methodAdmits(std::string_view pattern, std::string_view method)
{
    if (pattern == method)
        return true;
    while (!pattern.empty())
    {
        std::size_t bar = pattern.find('|');
        if (pattern.substr(0, bar) == method)
            return true;
        if (bar == std::string_view::npos)
            break;
        pattern.remove_prefix(bar + 1);
    }
    return false;
}

}  // namespace

std::span<const std::string_view> backgroundAcceptedRoutes()
{
    return backgroundRoutes;
}

bool isAcceptedInBackground(std::string_view pathPattern)
{
    return std::find(backgroundRoutes.begin(), backgroundRoutes.end(), pathPattern) != backgroundRoutes.end();
}

std::span<const AuditAssignment> auditAssignments()
{
    return auditTable;
}

const AuditAssignment* findAuditAssignment(std::string_view method, std::string_view pathPattern)
{
    for (const AuditAssignment& entry : auditTable)
        if (entry.path == pathPattern && methodAdmits(entry.method, method))
            return &entry;
    return nullptr;
}

const AuditAssignment& requireAuditAssignment(std::string_view method, std::string_view pathPattern,
                                              const web::AuditHandler* audit)
{
    const AuditAssignment* pair = findAuditAssignment(method, pathPattern);
    if (!pair || !audit)
        throw std::logic_error("No audit for the route " + std::string(method) + " " + std::string(pathPattern));
    return *pair;
}

web::HttpRouteCallable makeAutoupdatePingRoute()
{
    return [](const web::HttpRequest&, web::HttpRequestBodyView, std::shared_ptr<web::IConnection>) {
        return web::HttpReply(200, {});
    };
}

}  // namespace application
