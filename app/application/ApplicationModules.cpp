#include "app/application/Application.h"

#include <filesystem>
#include <optional>

#include "common/config/ApplicationFileLocations.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/scheduler/PeriodicScheduler.h"
#include "common/utils/ITimeSource.h"
#include "modules/framework/KorvanModulesFramework.h"
#include "modules/framework/ProcessFramework.h"
#include "modules/framework/SignedModuleVerifier.h"
#include "modules/updater/ModuleUpdateTask.h"

namespace application
{

namespace
{

// The shipped module files and the roots their catalogs chain to sit beside the program.
std::filesystem::path programFolder()
{
    const std::string program = utils::getApplicationFileLocations().programPath();
    return program.empty() ? std::filesystem::current_path() : std::filesystem::path(program).parent_path();
}

// A module file is trusted when a signed catalog beside it lists it (or, for a file of a kind that carries its
// own signature, when that signature verifies) and the signer's chain ends at one of the roots. The roots folder
// the build installs beside the program is used unless the settings name one; without roots nothing is trusted.
korvan_modules_framework::IModuleFileVerifierPtr moduleFileVerifier(utils::ConfigurationManager& configuration,
                                                                    IReporting& reporting)
{
    std::filesystem::path roots = programFolder() / "module-roots";
    std::error_code error;
    if (std::optional<std::string> configured = configuration.findPathAtPath("Server.ModulesRootsPath"))
        roots = *configured;
    else if (!std::filesystem::is_directory(roots, error))
        reporting.error("Korvan Modules: no module roots in {}, so no module file is trusted", roots.string());
    return std::make_shared<korvan_modules_framework::SignedModuleVerifier>(roots, reporting,
                                                                            utils::defaultTimeSource());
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

    const bool dataMigrated = configuration.getBoolAtPath("Server.EdrDataMigrated", false);
    auto framework = std::make_shared<korvan_modules_framework::KorvanModulesFramework>(
        reporting(), modulesDirectory, staticModules,
        korvan_modules_framework::KorvanModulesFramework::applicationModuleIds(m_configuration.cloud, dataMigrated),
        moduleFileVerifier(configuration, reporting()));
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
