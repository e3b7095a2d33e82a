/*
 * Loads, reloads and unloads the core and the managed modules, and hands them to callers. The
 * constructor only prepares the directory and creates a manager for each known id; modules are
 * opened later, by loadModules, status or findModule. These three share loadModule, whose outcome
 * tells a missing module from a broken one. Modules are let go before the core, because their
 * handles were opened through it.
 */
#include "modules/framework/KorvanModulesFramework.h"

#include <system_error>

#include "common/reporting/IReporting.h"
#include "modules/framework/DetachedSignatureBuilds.h"
#include "modules/framework/HostCallback.h"
#include "modules/framework/ModuleCoreLoader.h"
#include "platform/modules/ModuleArguments.h"
#include "platform/modules/ModuleText.h"

namespace kmf = korvan_modules_framework;

namespace korvan_modules_framework
{

namespace
{
constexpr char kLoaderName[] = "loader";
constexpr std::uint32_t kCoreModuleId = 1;

std::string versionText(const std::optional<std::pair<std::string, std::uint32_t>>& version)
{
    return version ? fmt::format("{} build {}", version->first, version->second) : std::string("??");
}
}  // namespace

KorvanModulesFramework::KorvanModulesFramework(IReporting& reporting, std::filesystem::path modulesDirectory,
                                               std::optional<std::filesystem::path> staticModulesDirectory,
                                               const std::vector<std::uint32_t>& moduleIds,
                                               kmf::IModuleFileVerifierPtr verifier)
    : m_reporting(reporting),
      m_modulesDirectory(std::move(modulesDirectory)),
      m_verifier(std::move(verifier)),
      m_core(std::make_shared<korvan_modules_framework::ModuleCoreHolder>(&kmf::hostCallback))
{
    if (staticModulesDirectory)
    {
        // One error code runs through these steps: a failed directory creation skips the copy, and
        // a failure is logged without ending construction, so modules already in the directory can
        // still be loaded.
        std::error_code error;
        if (!std::filesystem::exists(m_modulesDirectory, error))
            std::filesystem::create_directories(m_modulesDirectory, error);
        if (!error)
            std::filesystem::copy(
                *staticModulesDirectory, m_modulesDirectory,
                std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing, error);
        if (error)
            m_reporting.logErrorCode(error, "Failed copying static modules");
        else
            m_reporting.info("Modules successfully copied {} -> {}", staticModulesDirectory->string(),
                             m_modulesDirectory.string());
    }
    // Runs after the copy, so that files just copied in are covered too.
    setAsideDetachedSignatureBuilds(m_modulesDirectory, m_reporting);
    // The directory text always ends in a separator, as the updater and the core join names to it.
    if (!m_modulesDirectory.empty() && !m_modulesDirectory.filename().empty())
        m_modulesDirectory /= "";
    m_reporting.info("Korvan Modules: loading modules from {}", m_modulesDirectory.string());

    m_moduleNames = kLoaderName;
    for (const std::uint32_t id : moduleIds)
    {
        // An id without a descriptor is passed over: it gets no manager and no place in the update
        // groups, and findModule returns null for it.
        const ModuleDescriptor* descriptor = findModuleDescriptor(id);
        if (descriptor == nullptr)
            continue;
        m_managers.push_back(
            std::make_shared<korvan_modules_framework::KorvanModuleManager>(m_core, *descriptor, &kmf::hostCallback));
        m_moduleNames += ',';
        m_moduleNames += descriptor->name;
    }
}

KorvanModulesFramework::~KorvanModulesFramework()
{
    for (const auto& manager : m_managers)
        manager->dropInstance();
    m_managers.clear();
    m_core->setCore(nullptr);
}

std::vector<std::uint32_t> KorvanModulesFramework::applicationModuleIds(bool cloud, bool edrDataMigrated)
{
    std::vector<std::uint32_t> ids{kmf::kConfigurationEngineModuleId, kmf::kTranslatorModuleId};
    // Both conditions are needed to leave 59 out: a cloud server whose data is not yet migrated
    // still gets 40, 18 and 59.
    if (!(cloud && edrDataMigrated))
        ids.push_back(kmf::kEdrServerModuleId);
    return ids;
}

korvan_modules_framework::CoreAccess KorvanModulesFramework::acquireCore()
{
    return m_core->acquire();
}

void KorvanModulesFramework::releaseCore(const korvan_modules_framework::CoreAccess& core)
{
    m_core->release(core);
}

bool KorvanModulesFramework::verifyModuleFile(const std::filesystem::path& file, std::uint32_t flags) const
{
    return m_verifier && m_verifier->verifyFile(file, flags);
}

void KorvanModulesFramework::logLoaded(const std::string& name,
                                       const std::optional<std::pair<std::string, std::uint32_t>>& version)
{
    m_reporting.debug("Korvan Modules: loaded module {} ({})", name, versionText(version));
}

bool KorvanModulesFramework::loadCore()
{
    if (const auto running = m_core->coreVersion())
    {
        // A running core of the same build as the one on disk stays.
        korvan_modules_framework::ModuleHandle probe(m_core, kCoreModuleId, nullptr);
        const std::uint32_t diskBuild = probe.open(kmf::open_flag::kProbe) ? probe.build() : 0;
        probe.close();
        if (diskBuild == running->second)
        {
            logLoaded(kLoaderName, running);
            return true;
        }
    }
    std::unique_ptr<korvan_modules_framework::LoadedCore> core;
    if (m_verifier)
        core = corelib::loadModuleCore(&kmf::hostCallback, m_modulesDirectory, *m_verifier, &m_reporting);
    // The order of these tests matters. setCore would take a null core as an unload and report
    // success, and it calls a new core's dispatch without checking it, so both cases must be
    // caught first. Without a verifier the core is still null here and loading fails.
    if (!core || core->dispatch() == nullptr || !m_core->setCore(std::move(core)))
    {
        m_reporting.error("Korvan Modules: failed loading module {}", kLoaderName);
        return false;
    }
    logLoaded(kLoaderName, m_core->coreVersion());
    return true;
}

KorvanModulesFramework::LoadOutcome
KorvanModulesFramework::loadModule(korvan_modules_framework::KorvanModuleManager& manager, bool lazy)
{
    const ModuleDescriptor& descriptor = manager.descriptor();
    // A lazy module counts as loaded without a look at its file, so a missing file shows up only
    // when findModule or status opens the module.
    if (lazy)
    {
        m_reporting.info("Korvan Modules: {} will be lazy loaded", descriptor.name);
        return LoadOutcome::Loaded;
    }
    const std::uint32_t result = manager.reload();
    // A module that is not installed is no broken one: the caller says once which are absent.
    if (result == kmf::status::kFileNotFound)
    {
        m_reporting.debug("Korvan Modules: module {} is not installed", descriptor.name);
        return LoadOutcome::Absent;
    }
    if (!kmf::succeeded(result) && result != kmf::status::kAlreadyLoaded)
    {
        m_reporting.error("Korvan Modules: failed loading module {}", descriptor.name);
        return LoadOutcome::Failed;
    }
    // This also runs after kAlreadyLoaded, as when status visits a running module, so an init
    // function has to bear being called again. When it refuses, the instance is dropped, so that a
    // module without its setup does not stay current.
    if (descriptor.init != nullptr && !descriptor.init(manager))
    {
        manager.dropInstance();
        m_reporting.info("Korvan Modules: failed initializing module {}", descriptor.name);
        return LoadOutcome::Failed;
    }
    std::optional<std::pair<std::string, std::uint32_t>> version;
    {
        // Keeps the instance from being swapped or dropped while it is asked for its version;
        // moduleVersion does not take the module lock itself.
        manager.lockShared();
        if (const auto reported = kmf::moduleVersion(manager))
            version.emplace(reported->text, reported->build);
        manager.unlockShared();
    }
    logLoaded(descriptor.name, version);
    return LoadOutcome::Loaded;
}

bool KorvanModulesFramework::loadModules()
{
    // Loading starts from nothing: if the core then fails to load, the framework is left without a
    // core or module instances, and the managers are not tried.
    unloadModules();
    if (!loadCore())
        return false;
    // A module that fails does not keep the ones after it from loading: the configuration engine does not exist
    // on every installation, and the modules after it are independent of it.
    bool allLoaded = true;
    std::string absent;
    for (const auto& manager : m_managers)
    {
        switch (loadModule(*manager, manager->descriptor().lazy))
        {
        case LoadOutcome::Loaded:
            break;
        case LoadOutcome::Absent:
            absent += absent.empty() ? "" : ", ";
            absent += manager->descriptor().name;
            break;
        case LoadOutcome::Failed:
            allLoaded = false;
            break;
        }
    }
    // With modules a and b missing, "a, b" is logged once, and again only after the list has
    // changed in between. An absent module does not make the result false.
    if (!absent.empty() && absent != m_reportedAbsent)
        m_reporting.info("Warning: Korvan Modules: not installed, so what they serve is off: {}", absent);
    m_reportedAbsent = absent;
    return allLoaded;
}

bool KorvanModulesFramework::unloadModules()
{
    for (const auto& manager : m_managers)
    {
        // deinit comes before the drop, so it can still reach the instance. It is also called for
        // modules that were never opened, such as an unused lazy one, and must cope with there
        // being no instance.
        if (manager->descriptor().deinit != nullptr)
            manager->descriptor().deinit(*manager);
        manager->dropInstance();
    }
    return m_core->setCore(nullptr);
}

void KorvanModulesFramework::status(const StatusCallback& callback)
{
    for (const auto& manager : m_managers)
    {
        // Passing false opens lazy modules too. For a module that already runs, reload either
        // keeps the instance or installs the build now on disk.
        const LoadOutcome outcome = loadModule(*manager, false);
        if (outcome == LoadOutcome::Absent)
            continue;
        if (outcome == LoadOutcome::Failed)
        {
            m_reporting.error("The modules were not loaded\n");
            continue;
        }
        {
            korvan_modules_framework::ScopedModuleHandleLocked locked(manager);
            if (callback)
                callback(manager->descriptor().name, locked);
        }
        // The block above has ended and with it the shared lock; dropInstance takes the same lock
        // exclusively and could not get it while this thread still held it. A lazy module is let
        // go again once its report is done.
        if (manager->descriptor().lazy)
        {
            if (manager->descriptor().deinit != nullptr)
                manager->descriptor().deinit(*manager);
            manager->dropInstance();
        }
    }
}

std::shared_ptr<korvan_modules_framework::KorvanModuleManager> KorvanModulesFramework::findModule(std::uint32_t id)
{
    for (const auto& manager : m_managers)
    {
        if (manager->id() != id)
            continue;
        // A module that is not lazy is returned as it stands, even when it failed to load, so the
        // caller has to check instance().
        if (!manager->descriptor().lazy)
            return manager;
        // The lazy module stays open after this call; status and unloadModules drop it.
        const LoadOutcome outcome = loadModule(*manager, false);
        // A module asked for by name is one its caller needs: its absence is an error there.
        if (outcome == LoadOutcome::Absent)
            m_reporting.error("Korvan Modules: failed loading module {}: it is not installed",
                              manager->descriptor().name);
        if (outcome != LoadOutcome::Loaded)
            return nullptr;
        return manager;
    }
    return nullptr;
}

std::optional<ModuleVersion> moduleVersion(const KorvanModuleManager& manager)
{
    const auto instance = manager.instance();
    if (!instance || !instance->isOpen())
        return std::nullopt;
    // Starts as null, so that a success answer without a text can be told apart and gives no
    // version.
    const char16_t* text = nullptr;
    ModuleVersion version;
    if (instance->core()->call(core_message::kGetInfo, {instance->coreHandle(), slot(&text), slot(&version.number),
                                                        slot(&version.build), 0, 0, 0}) != status::kSuccess ||
        text == nullptr)
        return std::nullopt;
    version.text = utf16ToUtf8(text);
    return version;
}

std::optional<ModuleVersion> coreVersion(const LoadedCore& core)
{
    if (core.version.empty())
        return std::nullopt;
    // A LoadedCore keeps no separate number, so the build fills both fields: build 1200 gives
    // number 1200 and build 1200.
    return ModuleVersion{core.version, core.build, core.build};
}

}  // namespace korvan_modules_framework
