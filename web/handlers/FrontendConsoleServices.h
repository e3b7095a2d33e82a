#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace utils
{
class ConfigurationManager;
}

namespace jwt
{
class Token;
}

namespace web
{

class AsyncRequestsHandler;
class HandlerCapabilityJsonGenerator;
class HandlerCapabilityTelemetry;
class IRulesChangeNotice;
struct HandlerAccessContext;

// What the web console's own routes for the user, diagnostic tasks, target lists and webhook receivers
// use beside the handler's data access. All borrowed from the application.
struct FrontendConsoleServices
{
    // The user's groups and rights.
    const HandlerAccessContext& access;
    IRulesChangeNotice& rulesChanged;
    // The password of the diagnostic report archives, read for each request; never logged.
    std::function<std::string()> archivePassword;
    // Where report folders are made (a folder "VQ" in it holds one folder per download).
    std::filesystem::path temporaryRoot;
    // The pool of the long requests; none when the application runs without one.
    AsyncRequestsHandler* asyncRequests = nullptr;
    // The grid queries of the lists, counts, dashboards and single objects; without it those routes answer
    // 503.
    const HandlerCapabilityJsonGenerator* grid = nullptr;
    // Settings that routes read at their point of use; without it every setting has its default.
    const utils::ConfigurationManager* configuration = nullptr;
    // Where the routes' timing samples go; none records nothing.
    const HandlerCapabilityTelemetry* telemetry = nullptr;
    // Alarm marking: whether the caller is a staff account, whose marked alarms get the tag of the setting
    // Qol.Tag; none treats every caller as a customer.
    std::function<bool(const jwt::Token&)> isStaffAccount;
};

}  // namespace web
