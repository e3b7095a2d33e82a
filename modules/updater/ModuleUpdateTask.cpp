#include "modules/updater/ModuleUpdateTask.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/DbMigrationListener.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicTask.h"
#include "common/utils/DurationText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/ProductIdentity.h"
#include "common/utils/Ticks.h"
#include "modules/framework/HostCallback.h"
#include "modules/framework/ModuleCoreLoader.h"
#include "modules/updater/UpdaterSession.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
constexpr char kTaskName[] = "UpdateModules";
constexpr char kProductCode[] = "zuviagent";
constexpr char kProductId[] = "com.korvan.apps.business.zuvi.agent";
constexpr char kLanguageTag[] = "en-us";
constexpr std::uint32_t kLanguageId = 1033;
constexpr char kDefaultServer[] = "http://upd.korvan.com/korvan_upd/taliso_agent/";
constexpr std::uint32_t kStructVersion = 0x02020E01;
constexpr std::size_t kUserAgentCapacity = 512;
constexpr std::size_t kUpdateGroupsCapacity = 512;
constexpr std::size_t kOptionStoreCapacity = 260;

template <std::size_t N>
void copyText(char16_t (&target)[N], const std::string& text)
{
    const std::u16string wide = korvan_modules_framework::utf8ToUtf16(text);
    const std::size_t count = std::min(wide.size(), N - 1);
    std::copy_n(wide.begin(), count, target);
    target[count] = 0;
}

const char* stateName(std::uint32_t state)
{
    if (state == 0)
        return "ready";
    if (state == 1)
        return "preparing";
    if (state == 2)
        return "downloading";
    if (state >= 3 && state <= 6)
        return "updating";
    if (state == 7)
        return "updated";
    return "unknown";
}

class DefaultEngine : public IUpdaterEngine
{
public:
    std::unique_ptr<UpdaterSession> createSession(const std::filesystem::path& downloadFolder,
                                                  const std::filesystem::path& modulesFolder,
                                                  const std::string& productVersion, const std::string& productCode,
                                                  utils::ITimeSource& time) override
    {
        return updater::createSession(downloadFolder, modulesFolder, productVersion, productCode, time);
    }
    std::uint32_t run(UpdaterSession& session, const UpdaterEngineOptions& options, std::uint32_t& resultFlags) override
    {
        return updater::run(&session, &options, resultFlags);
    }
    std::uint32_t cleanModules(UpdaterSession& session, const UpdaterEngineOptions& options) override
    {
        return updater::cleanModules(&session, &options);
    }
};
}  // namespace

UpdaterSettings readUpdaterSettings(const utils::ConfigurationManager& configuration, const UpdaterProxySettings& proxy)
{
    UpdaterSettings settings;
    settings.server = configuration.getSectionString("Updater", "URL", "AUTOSELECT");
    static const utils::ConfigurationManager::EnumTable kChannels{{"Generic", 0}, {"Prerelease", 1}, {"Deferred", 2}};
    settings.channel = static_cast<std::uint32_t>(configuration.getEnumValue("Updater.Channel", kChannels).value_or(0));
    if (const auto folder = configuration.findPathAtPath("Updater.TempModuleUpdaterDownloadDir"))
        settings.downloadFolder = *folder;
    else
        settings.downloadFolder = configuration.appDataDirectory(false) / "Updater";
    settings.proxyAddress = proxy.address;
    settings.proxyPort = proxy.port;
    settings.proxyEnabled = proxy.enabled;
    settings.proxyUser = proxy.user;
    settings.proxyPassword = proxy.password;
    settings.proxyDirectFallback = proxy.directFallback ? 1 : 0;
    // Without the setting the product's built-in update root is trusted.
    if (const auto roots = configuration.findPathAtPath("Updater.UpdateRootsPath"))
        settings.updateRoots = *roots;
    if (const auto roots = configuration.findPathAtPath("Updater.TrustedCertificatesPath"))
        settings.serverRoots = *roots;
    settings.allowPlainHttp = configuration.getBoolAtPath("Updater.AllowPlainHttp", true);
    settings.allowUnsignedVersionFile = configuration.getBoolAtPath("Updater.AllowUnsignedVersionFile", false);
    return settings;
}

std::string optionStoreAddress(const std::filesystem::path& downloadFolder)
{
    std::string address = "file://" + (downloadFolder / "update.cfg").string();
    if (address.size() > kOptionStoreCapacity - 1)
        address.resize(kOptionStoreCapacity - 1);
    return address;
}

std::unique_ptr<UpdaterEngineOptions> buildOptions(UpdaterHostContext& context, const UpdaterSettings& settings)
{
    auto options = std::make_unique<UpdaterEngineOptions>();
    options->reserved1024 = 1024;
    copyText(options->server, settings.server);
    copyText(options->defaultServer, kDefaultServer);
    if (settings.proxyEnabled)
    {
        options->proxyEnabled = 1;
        copyText(options->proxyAddress, settings.proxyAddress);
        options->proxyPort = settings.proxyPort;
        copyText(options->proxyUser, settings.proxyUser);
        copyText(options->proxyPassword, settings.proxyPassword);
        options->proxyDirectFallback = settings.proxyDirectFallback;
    }
    options->callback = &updaterHostCallback;
    options->userData = &context;
    copyText(options->optionStore, optionStoreAddress(settings.downloadFolder));
    options->languageId = kLanguageId;
    options->channel = settings.channel;
    copyText(options->languageTag, kLanguageTag);
    copyText(options->productId, kProductId);
    copyText(options->productVersion, std::string(utils::kProductFullVersion));
    options->structVersion = kStructVersion;
    return options;
}

std::uint32_t updaterHostCallback(std::uint32_t messageNumber, void* argument, void* userData)
{
    auto* context = static_cast<UpdaterHostContext*>(userData);
    if (context == nullptr)
        return 0;
    try
    {
        switch (messageNumber)
        {
        case message::kFileProgress: {
            const auto* progress = static_cast<const FileProgress*>(argument);
            if (progress == nullptr)
                return 0;
            const std::u16string_view name(progress->fileName, std::char_traits<char16_t>::length(progress->fileName));
            std::string text = korvan_modules_framework::utf16ToUtf8(name);
            if (text != context->lastProgressName)
            {
                context->reporting.debug("Korvan Modules Updater: {} {}",
                                         progress->kind == 1 ? "downloading" : "compiling", text);
                context->lastProgressName = std::move(text);
            }
            return 0;
        }
        case message::kState:
            if (argument != nullptr && context->reporting.passes(Debug))
                context->reporting.debug("Korvan Modules Updater: changed state to {}",
                                         stateName(*static_cast<const std::uint32_t*>(argument)));
            return 0;
        case message::kUserAgent: {
            auto* buffer = static_cast<char*>(argument);
            if (buffer == nullptr)
                return 0;
            const std::size_t count = std::min(context->componentName.size(), kUserAgentCapacity - 1);
            std::memcpy(buffer, context->componentName.data(), count);
            buffer[count] = 0;
            return 0;
        }
        case message::kUpdateGroups: {
            auto* buffer = static_cast<char16_t*>(argument);
            if (buffer == nullptr)
                return 0;
            const std::u16string groups = korvan_modules_framework::utf8ToUtf16(
                context->framework != nullptr ? std::string(context->framework->moduleNames()) : std::string());
            const std::size_t count = std::min(groups.size(), kUpdateGroupsCapacity - 1);
            std::copy_n(groups.begin(), count, buffer);
            buffer[count] = 0;
            return 0;
        }
        case message::kLoadCore: {
            auto* request = static_cast<UpdaterCoreRequest*>(argument);
            if (request == nullptr || request->modulesFolder == nullptr || context->framework == nullptr)
                return result::kNoCore;
            const auto verifier = context->framework->moduleVerifier();
            if (!verifier)
                return result::kNoCore;
            auto core = corelib::loadModuleCore(&korvan_modules_framework::reducedHostCallback, request->modulesFolder,
                                                *verifier);
            if (!core || core->dispatch() == nullptr)
                return result::kNoCore;
            request->core.dispatch = core->dispatch();
            request->core.core = core.release();
            return 0;
        }
        case message::kUnloadCore: {
            auto* request = static_cast<UpdaterCoreRequest*>(argument);
            if (request != nullptr)
            {
                delete request->core.core;
                request->core = {};
            }
            return 0;
        }
        case message::kAcquireCore: {
            auto* request = static_cast<UpdaterCoreRequest*>(argument);
            if (request == nullptr || context->framework == nullptr)
                return result::kNoCore;
            request->core = context->framework->acquireCore();
            return request->core ? 0 : result::kNoCore;
        }
        case message::kReleaseCore: {
            auto* request = static_cast<UpdaterCoreRequest*>(argument);
            if (request != nullptr && context->framework != nullptr)
            {
                context->framework->releaseCore(request->core);
                request->core = {};
            }
            return 0;
        }
        default:
            // No event, no address blocked, no configured server refused.
            return 0;
        }
    }
    catch (...)
    {
        // The engine's frames are not ours to unwind.
        return 0;
    }
}

std::shared_ptr<IUpdaterEngine> defaultUpdaterEngine()
{
    return std::make_shared<DefaultEngine>();
}

bool runOnce(IReporting& reporting, korvan_modules_framework::IKorvanModulesFramework& framework,
             const UpdaterSettings& settings, IUpdaterEngine& engine, utils::ITimeSource& time)
{
    auto session = engine.createSession(settings.downloadFolder, framework.modulesPath(),
                                        std::string(utils::kProductFullVersion), kProductCode, time);
    if (!session)
        return false;
    session->policy.updateRoots = settings.updateRoots;
    session->policy.serverRoots = settings.serverRoots;
    session->policy.allowPlainHttp = settings.allowPlainHttp;
    session->policy.allowUnsignedVersionFile = settings.allowUnsignedVersionFile;
    // A build the framework would refuse to load must not replace one it loads.
    const korvan_modules_framework::IModuleFileVerifierPtr moduleVerifier = framework.moduleVerifier();
    session->policy.checks.accepts = [&moduleVerifier](const std::filesystem::path& file) {
        return moduleVerifier && moduleVerifier->verifyFile(file, 0);
    };
    UpdaterHostContext context{reporting};
    context.framework = &framework;
    const auto options = buildOptions(context, settings);
    std::uint32_t resultFlags = 0;
    const std::uint32_t outcome = engine.run(*session, *options, resultFlags);
    engine.cleanModules(*session, *options);
    const std::string failure = session->lastFailure;
    const bool refused = session->lastRunRefused;
    const std::vector<std::string> setAside = session->setAside;
    const std::vector<std::string> restored = session->restored;
    const std::vector<std::string> leftovers = session->leftovers;
    session.reset();
    // A build set aside is no longer loaded: the operator should know which, and why.
    for (const std::string& build : setAside)
        reporting.info("Warning: Korvan Modules Updater: set aside {}", build);
    for (const std::string& build : restored)
        reporting.info("Korvan Modules Updater: restored {} from the backup folder", build);
    // Nothing deletes these later: the operator may.
    for (const std::string& folder : leftovers)
        reporting.info("Warning: Korvan Modules Updater: could not delete the work folder {}", folder);
    if ((resultFlags & 0x1) != 0)
        reporting.info("Korvan Modules Updater: new module builds installed");
    if (isSuccess(outcome))
        return true;
    reporting.debug("Korvan Modules Updater: failed({:x})", outcome);
    // A refused package may be an attack on the modules; an unreachable server is only a warning.
    if (refused)
        reporting.error("Korvan Modules Updater: {}", failure);
    else if (!failure.empty())
        reporting.info("Warning: Korvan Modules Updater: {}", failure);
    return false;
}

}  // namespace updater

namespace korvan_modules_framework
{
namespace
{
// "Updater"/"FrequencyMin": a bare number counts minutes; a number with a unit ("30s", "2h"), written as the
// server's other intervals are, is that duration, so that a period shorter than a minute can be set too.
utils::Ticks updateInterval(const utils::ConfigurationManager& configuration)
{
    constexpr int kDefaultMinutes = 60;
    utils::Ticks duration{};
    if (const std::optional<std::string> text = configuration.findString("Updater", "FrequencyMin");
        text && !text->empty() && (text->back() < '0' || text->back() > '9') && utils::parseDuration(*text, duration))
        return duration;
    return std::chrono::minutes(configuration.getInt("Updater", "FrequencyMin", kDefaultMinutes));
}
}  // namespace

std::unique_ptr<utils::PeriodicTask> createUpdater(IReporting& reporting, IKorvanModulesFrameworkPtr framework,
                                                   utils::ConfigurationManager& configuration,
                                                   std::function<void()> afterUpdate, utils::ITimeSource& time,
                                                   const updater::UpdaterProxySettings& proxy,
                                                   std::shared_ptr<updater::IUpdaterEngine> engine)
{
    const utils::Ticks interval = updateInterval(configuration);
    const utils::TimePoint reference = time.now();
    const updater::UpdaterSettings settings = updater::readUpdaterSettings(configuration, proxy);
    auto migration = std::make_shared<utils::DbMigrationListener>(reporting);
    configuration.addListener(migration->getListener());
    if (!engine)
        engine = updater::defaultUpdaterEngine();

    // The sink is the caller's and outlives the task; the capture names it, not this frame's parameter.
    auto body = [&sink = reporting, framework, settings, afterUpdate, migration, engine, &time]() {
        try
        {
            if (migration->skipDueToMigration(updater::kTaskName))
                return;
            if (framework && updater::runOnce(sink, *framework, settings, *engine, time))
            {
                framework->loadModules();
                if (afterUpdate)
                    afterUpdate();
            }
        }
        catch (...)
        {
            utils::logCaughtException(sink, fmt::format("Task {} failed", updater::kTaskName));
        }
    };
    return std::make_unique<utils::PeriodicTask>(std::move(body), reporting, updater::kTaskName,
                                                 utils::PeriodicTask::Function(), interval, reference + interval, time);
}
}  // namespace korvan_modules_framework
