#include "app/application/Application.h"

#include <filesystem>
#include <optional>

#include "common/config/ApplicationFileLocations.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "modules/framework/AnyModuleFileVerifier.h"
#include "modules/framework/KorvanModulesFramework.h"
#include "modules/framework/ProcessFramework.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "modules/updater/ModuleUpdateTask.h"
#include "modules/updater/VouchedModuleDigests.h"
#include "platform/modules/DigestManifestVerifier.h"

namespace application
{

namespace
{

// The shipped module files and the digests the server trusts sit beside the program; the manifest stays
// outside the modules folder, whose tidying removes everything that is not a module.
std::filesystem::path programFolder()
{
    const std::string program = utils::getApplicationFileLocations().programPath();
    return program.empty() ? std::filesystem::current_path() : std::filesystem::path(program).parent_path();
}

// A module file is trusted when it is signed by a key whose chain ends at one of the roots and its digest is
// listed in the manifest, or in the list of digests the updater keeps for packages the update signer vouched for.
// The roots folder the build installs beside the program is used when present; a
// folder named in the settings is always used, so that a missing one trusts nothing rather than less.
korvan_modules_framework::IModuleFileVerifierPtr moduleFileVerifier(utils::ConfigurationManager& configuration,
                                                                    IReporting& reporting,
                                                                    const std::filesystem::path& manifest)
{
    const std::filesystem::path vouched = updater::VouchedModuleDigests::manifestIn(
        updater::readUpdaterSettings(configuration, updater::UpdaterProxySettings{}).downloadFolder);
    auto manifestCheck = std::make_shared<korvan_modules_framework::AnyModuleFileVerifier>(
        std::vector<korvan_modules_framework::IModuleFileVerifierPtr>{
            std::make_shared<korvan_modules_framework::DigestManifestVerifier>(manifest),
            std::make_shared<korvan_modules_framework::DigestManifestVerifier>(vouched)});
    std::filesystem::path roots = programFolder() / "module-roots";
    std::error_code error;
    if (std::optional<std::string> configured = configuration.findPathAtPath("Server.ModulesRootsPath"))
        roots = *configured;
    else if (!std::filesystem::is_directory(roots, error))
    {
        reporting.error("Korvan Modules: no module roots in {}, so module signatures are not checked", roots.string());
        return manifestCheck;
    }
    return std::make_shared<korvan_modules_framework::SignedModuleVerifier>(roots, reporting, std::move(manifestCheck));
}

}  // namespace

void Application::createModulesFramework(bool updaterEnabled)
{
    utils::ConfigurationManager& configuration = configurationManager();
    const std::filesystem::path modulesDirectory =
        configuration.getPathAtPath("Server.ModulesPath", (configuration.appDataDirectory(true) / "modules").string());
    std::optional<std::filesystem::path> staticModules;
    if (std::optional<std::string> configured = configuration.findPathAtPath("Server.StaticModulesPath"))
        staticModules = *configured;
    else if (std::error_code error; std::filesystem::is_directory(programFolder() / "modules-static", error))
        staticModules = programFolder() / "modules-static";
    const std::filesystem::path manifest =
        configuration.getPathAtPath("Server.ModulesManifestPath", (programFolder() / "modules.sha256").string());

    const bool dataMigrated = configuration.getBoolAtPath("Server.EdrDataMigrated", false);
    auto framework = std::make_shared<korvan_modules_framework::KorvanModulesFramework>(
        reporting(), modulesDirectory, staticModules,
        korvan_modules_framework::KorvanModulesFramework::applicationModuleIds(m_configuration.cloud, dataMigrated),
        moduleFileVerifier(configuration, reporting(), manifest));
    m_modulesFramework = korvan_modules_framework::swapMessageHandler(framework);
    if (framework->loadModules())
        reporting().info("Korvan Modules: modules successfully loaded");
    else if (!updaterEnabled)
        reporting().error("Korvan Modules: failed modules loading");
}

void Application::releaseModules()
{
    m_scheduler->removeTask("UpdateModules");
    if (!m_modulesFramework)
        return;
    m_modulesFramework->unloadModules();
    // Only this application's framework is taken back from the process; what the process held takes the place
    // of the application's own reference, so both go with the application and none is left to the process's
    // exit, when the core's own statics may already be gone.
    if (korvan_modules_framework::currentFramework() == m_modulesFramework)
        if (auto previous = korvan_modules_framework::swapMessageHandler(nullptr))
            m_modulesFramework = std::move(previous);
}

}  // namespace application
