#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/updater/UpdaterEngineOptions.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;
namespace utils
{
class ITimeSource;
class PeriodicTask;
}  // namespace utils

namespace updater
{
struct UpdaterSession;

// The proxy of section "Proxy" as the application reads it for the updater. The password is a secret.
struct UpdaterProxySettings
{
    bool enabled = false;
    std::string address;
    std::uint32_t port = 0;
    std::string user;
    std::string password;
    bool directFallback = false;
};

// What the task reads once, when it is created.
struct UpdaterSettings
{
    std::string server;
    std::uint32_t channel = 0;
    std::filesystem::path downloadFolder;
    std::string proxyAddress;
    std::uint32_t proxyPort = 0;
    bool proxyEnabled = false;
    std::string proxyUser;
    std::string proxyPassword;
    std::uint32_t proxyDirectFallback = 0;
    // "Updater.UpdateRootsPath": a file of the OpenPGP public keys that certify update signing keys; empty (the
    // default) trusts the product's built-in update root.
    std::filesystem::path updateRoots;
    // "Updater.TrustedCertificatesPath": roots trusted beside the system's for https update servers.
    std::filesystem::path serverRoots;
    // "Updater.AllowPlainHttp" (default true) and "Updater.AllowUnsignedVersionFile" (default false).
    bool allowPlainHttp = true;
    bool allowUnsignedVersionFile = false;
};

UpdaterSettings readUpdaterSettings(const utils::ConfigurationManager& configuration,
                                    const UpdaterProxySettings& proxy);

// Handed back with every engine message.
struct UpdaterHostContext
{
    explicit UpdaterHostContext(IReporting& sink) : reporting(sink) {}

    IReporting& reporting;
    korvan_modules_framework::IKorvanModulesFramework* framework = nullptr;
    std::string componentName = "vqa_updater";
    std::string lastProgressName;
};

// Argument of messages 26 to 29: a modules folder to load a core from, and the core with its dispatch.
struct UpdaterCoreRequest
{
    const char* modulesFolder = nullptr;
    korvan_modules_framework::CoreAccess core;
};

std::uint32_t updaterHostCallback(std::uint32_t message, void* argument, void* userData);

// The options of one run, from the settings and the context; everything not named stays zero.
std::unique_ptr<UpdaterEngineOptions> buildOptions(UpdaterHostContext& context, const UpdaterSettings& settings);

// "file://", the download folder and "/update.cfg", at most 259 characters.
std::string optionStoreAddress(const std::filesystem::path& downloadFolder);

// The engine the task drives, one session per period.
class IUpdaterEngine
{
public:
    virtual ~IUpdaterEngine() = default;
    virtual std::unique_ptr<UpdaterSession> createSession(const std::filesystem::path& downloadFolder,
                                                          const std::filesystem::path& modulesFolder,
                                                          const std::string& productVersion,
                                                          const std::string& productCode, utils::ITimeSource& time) = 0;
    virtual std::uint32_t run(UpdaterSession& session, const UpdaterEngineOptions& options,
                              std::uint32_t& resultFlags) = 0;
    virtual std::uint32_t cleanModules(UpdaterSession& session, const UpdaterEngineOptions& options) = 0;
};

std::shared_ptr<IUpdaterEngine> defaultUpdaterEngine();

// One update run on the task's clock; true when it succeeded and the modules are to be reloaded.
bool runOnce(IReporting& reporting, korvan_modules_framework::IKorvanModulesFramework& framework,
             const UpdaterSettings& settings, IUpdaterEngine& engine, utils::ITimeSource& time);

}  // namespace updater

namespace korvan_modules_framework
{
// The periodic task "UpdateModules": every "Updater"/"FrequencyMin" minutes (default 60; a value with a unit such
// as "30s" is that duration; the first run one interval after creation, on `time`) it runs the updater once and, when that succeeded, reloads the framework's modules and calls
// afterUpdate. Periods during a database migration are skipped.
std::unique_ptr<utils::PeriodicTask> createUpdater(IReporting& reporting, IKorvanModulesFrameworkPtr framework,
                                                   utils::ConfigurationManager& configuration,
                                                   std::function<void()> afterUpdate, utils::ITimeSource& time,
                                                   const updater::UpdaterProxySettings& proxy = {},
                                                   std::shared_ptr<updater::IUpdaterEngine> engine = nullptr);
}  // namespace korvan_modules_framework
