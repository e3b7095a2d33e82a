#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "app/service/ServiceErrorReporter.h"
#include "platform/ServiceControl.h"

namespace service
{

// The administrative operations of the command line: install, schedule, start, stop and uninstall the service.
// Progress goes to the output stream, failures through the error reporter under the service's name.
class ServiceAdministration
{
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    // sleeper null: the calling thread sleeps.
    ServiceAdministration(platform::ServiceManager manager, ServiceErrorReporter errors,
                          std::filesystem::path programPath, std::FILE* out = stdout, Sleeper sleeper = {});

    bool installService(const std::string& name);
    bool scheduleServiceInstall(const std::string& name);
    bool installOrScheduleService(const std::string& name);
    bool startService(const std::string& name);
    bool stopService(const std::string& name);
    bool uninstallService(const std::string& name);

    // Runs the installations scheduled for this start (install, then start), each marker removed afterwards.
    void honourScheduledInstalls();

    // attempts: none for no limit; errorOut receives the failure's error number (0 on success).
    bool createService(const std::string& name, std::optional<int> attempts, int* errorOut);

private:
    void print(const std::string& text);
    void sleep(std::chrono::milliseconds duration);

    platform::ServiceManager m_manager;
    ServiceErrorReporter m_errors;
    std::filesystem::path m_programPath;
    std::FILE* m_out;
    Sleeper m_sleeper;
};

}  // namespace service
