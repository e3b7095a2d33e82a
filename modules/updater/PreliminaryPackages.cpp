#include "modules/updater/PreliminaryPackages.h"

#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/PackageApplication.h"
#include "modules/updater/PackageChains.h"
#include "modules/updater/PackageContainer.h"
#include "modules/updater/PackageScan.h"
#include "modules/updater/UpdateDownloader.h"
#include "modules/updater/UpdateFileVerifier.h"
#include "modules/updater/VersionFileFetcher.h"

namespace updater
{
namespace
{
// File names made of the module's name and numbers only: nothing from the version file reaches a path otherwise.
bool plainModuleName(const std::string& name)
{
    return !name.empty() && name.size() <= 64 && name != "." && name != ".." &&
           name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-.") ==
               std::string::npos;
}

bool isKeptPackage(const std::filesystem::path& path, const ComponentInfo& record, const UpdateFileVerifier& verifier)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::optional<VerifiedUpdateFile> verified = verifier.verify(bytes);
    PackageContainer container;
    if (!verified || readPackageContainer(verified->content, container) != 0)
        return false;
    return container.header.value("update_info", "build") == std::to_string(record.build) &&
           boost::algorithm::iequals(container.header.value("update_info", "filename").value_or(""), record.fileName);
}
}  // namespace

std::size_t fetchPreliminaryPackages(const FetchedVersionFile& file, UpdateDownloader& downloader,
                                     const UpdateFileVerifier& verifier, const std::filesystem::path& updfiles,
                                     const std::filesystem::path& modulesFolder)
{
    const std::filesystem::path folder = updfiles / kPreliminaryFolder;
    ComponentList kept;
    scanPackages(folder, kept, 0, true, false, verifier, downloader.maxBytes());
    std::error_code error;
    for (const ComponentInfo& record : kept.items)
        if (record.build <= newestInstalledBuild(modulesFolder, record.fileName))
            std::filesystem::remove(record.file, error);

    const PackageChains chains(file.content, updfiles);
    std::size_t fetched = 0;
    for (const ComponentInfo& record : chains.preliminary().items)
    {
        const std::string stem = std::filesystem::path(record.fileName).stem().string();
        if (!plainModuleName(stem) || boost::algorithm::istarts_with(record.file, "data") ||
            record.build <= newestInstalledBuild(modulesFolder, record.fileName))
            continue;
        bool known = false;
        for (const ComponentInfo& copy : kept.items)
            known = known || (boost::algorithm::iequals(copy.fileName, record.fileName) && copy.build == record.build &&
                              (record.level <= 0 || copy.base == record.base));
        if (known)
            continue;
        std::string name = stem + "_" + std::to_string(record.build);
        if (record.level > 0)
            name += "_" + std::to_string(record.base);
        const std::filesystem::path target = folder / (name + ".dll.nup");
        std::filesystem::create_directories(folder, error);
        std::filesystem::remove(target, error);
        if (downloader.fetchToFileWithRetry(packageLocation(record.file, file.server), target) != 0 ||
            !isKeptPackage(target, record, verifier))
        {
            std::filesystem::remove(target, error);
            continue;
        }
        ++fetched;
    }
    return fetched;
}

}  // namespace updater
