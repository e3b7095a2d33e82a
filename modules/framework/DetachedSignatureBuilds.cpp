#include "modules/framework/DetachedSignatureBuilds.h"

#include <system_error>

#include "common/reporting/IReporting.h"
#include "platform/modules/ModuleFileLookup.h"

namespace korvan_modules_framework
{

std::vector<std::filesystem::path> setAsideDetachedSignatureBuilds(const std::filesystem::path& modulesDirectory,
                                                                   IReporting& reporting)
{
    std::vector<std::filesystem::path> setAside;
    std::error_code error;
    for (const auto& module : std::filesystem::directory_iterator(modulesDirectory, error))
    {
        std::error_code moduleError;
        if (!module.is_directory(moduleError))
            continue;
        const std::string fileName = module.path().filename().string() + std::string(corelib::kModuleFileExtension);
        std::vector<std::filesystem::path> builds;
        for (const auto& build : std::filesystem::directory_iterator(module.path(), moduleError))
            if (corelib::parseBuildFolderName(build.path().filename().string()))
                builds.push_back(build.path());
        for (const std::filesystem::path& build : builds)
        {
            const std::filesystem::path file = build / fileName;
            std::error_code fileError;
            if (!std::filesystem::exists(file.string() + ".p7s", fileError) ||
                std::filesystem::exists(file.string() + ".cat", fileError))
                continue;
            std::filesystem::path target = build;
            target += ".detached-signature";
            std::filesystem::rename(build, target, fileError);
            if (fileError)
            {
                reporting.logErrorCode(fileError,
                                       "Korvan Modules: cannot set aside {}, a build with a detached signature that is "
                                       "no longer trusted",
                                       build.string());
                continue;
            }
            reporting.info("Warning: Korvan Modules: {} was installed with a detached signature, which this server no "
                           "longer trusts: set aside as {}; the update installs the build again with its catalog",
                           build.string(), target.string());
            setAside.push_back(target);
        }
    }
    return setAside;
}

}  // namespace korvan_modules_framework
