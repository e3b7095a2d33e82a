#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "agents/control/IControlHandler.h"
#include "common/utils/Ticks.h"
#include "web/http/RouteCallables.h"

namespace utils
{
class IPeriodicScheduler;
class ITimeSource;
}  // namespace utils

namespace application
{

inline constexpr const char* incidentUpdatesTaskName = "TovraIncidentUpdatesTask";

// Handed to the agents' control handler and to the console handler: runs the incident updates one
// second from now (as time reads it) instead of at their next regular time. Safe from any thread; both
// outlive the trigger.
std::function<void()> makeIncidentUpdatesTrigger(utils::IPeriodicScheduler& scheduler, utils::ITimeSource& time);

// The "clearConnectorOffline" job of the agents' control channel: forwards each agent's status request to
// the offline-clearing routine with the configured value and answers whether the routine replied.
control_channel::ControlJob makeConnectorOfflineClearingJob(std::string configured);

// The stand-by server's one route: whatever was asked, the stand-by page with 200. Files is the file
// handler of the stand-by application (its pageReply answers a page of the web root with a status).
template <typename Files>
web::HttpRouteCallable makeStandbyReply(std::shared_ptr<Files> files, std::string pageName)
{
    return [files = std::move(files),
            pageName = std::move(pageName)](const web::HttpRequest&, web::HttpRequestBodyView,
                                            std::shared_ptr<web::IConnection> connection) -> web::HttpReply {
        connection.reset();
        return files->pageReply(pageName, 200);
    };
}

// The id that an audit export sink returns: the last entry exported or passed over. The entry type
// keeps its id in a member named `id`. With both lists empty there is nothing to return, so the sink
// answers the id it answered last (at first -1, the export's initial "nothing exported").
template <typename Entry>
class AuditExportIds
{
public:
    std::int64_t remember(std::int64_t id)
    {
        *m_last = id;
        return id;
    }
    std::int64_t last() const { return *m_last; }

    static std::optional<std::int64_t> lastIdOf(const std::vector<Entry>& entries)
    {
        return entries.empty() ? std::nullopt : std::optional<std::int64_t>(entries.back().id);
    }

    // The larger last id of the two lists, or the one given last when both are empty.
    std::int64_t largestOrLast(const std::vector<Entry>& first, const std::vector<Entry>& second)
    {
        std::optional<std::int64_t> a = lastIdOf(first);
        std::optional<std::int64_t> b = lastIdOf(second);
        if (a && b)
            return remember(std::max(*a, *b));
        if (a || b)
            return remember(a ? *a : *b);
        return last();
    }

private:
    std::shared_ptr<std::int64_t> m_last = std::make_shared<std::int64_t>(-1);
};

template <typename Entry>
using AuditExportSink = std::function<std::int64_t(const std::vector<Entry>&, const std::vector<Entry>&)>;

// The "RemoteSyslogServer" target: the first list goes to the syslog writer, which answers the id it
// got to (or nothing); the second list only moves the id on.
template <typename Entry>
AuditExportSink<Entry>
makeSyslogExportSink(std::function<std::optional<std::int64_t>(const std::vector<Entry>&)> syslogWriter)
{
    return [writer = std::move(syslogWriter), ids = AuditExportIds<Entry>()](
               const std::vector<Entry>& first, const std::vector<Entry>& second) mutable -> std::int64_t {
        if (first.empty())
            return ids.largestOrLast(first, second);
        if (std::optional<std::int64_t> written = writer(first))
            return ids.remember(*written);
        return ids.largestOrLast(first, second);
    };
}

// The management console target: publishes the first list and waits for the console; an audit
// reporter, when there is one, logs both lists.
template <typename Entry>
AuditExportSink<Entry> makeConsoleExportSink(std::function<void(const std::vector<Entry>&)> publishAndWait,
                                             std::function<void(const std::vector<Entry>&)> auditReporter = {})
{
    return [publish = std::move(publishAndWait), reporter = std::move(auditReporter), ids = AuditExportIds<Entry>()](
               const std::vector<Entry>& first, const std::vector<Entry>& second) mutable -> std::int64_t {
        publish(first);
        if (reporter)
        {
            reporter(first);
            reporter(second);
        }
        return ids.largestOrLast(first, second);
    };
}

}  // namespace application
