#include "modules/updater/BackupRestore.h"

#include <system_error>

#include "modules/framework/SignedModuleVerifier.h"
#include "modules/updater/UpdaterFiles.h"
#include "platform/modules/ModuleFileLookup.h"

namespace updater
{
namespace
{
constexpr std::string_view kDefaultGroup = "Release";
constexpr std::string_view kRawExtension = ".raw";

bool isRealFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) && !error;
}

bool isNonEmptyRealFile(const std::filesystem::path& path)
{
    std::error_code error;
    return isRealFile(path) && std::filesystem::file_size(path, error) > 0 && !error;
}

bool existsAsEntry(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// The folder made or found as a real folder; a link where a folder belongs is refused.
bool makeRealFolder(const std::filesystem::path& folder)
{
    std::error_code error;
    if (!existsAsEntry(folder))
        std::filesystem::create_directory(folder, error);
    return isRealDirectory(folder);
}

// Moves a real file over the target, which is replaced; across file systems by a copy. The target's folder is
// known to be a real folder of the modules folder.
bool moveReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (!isRealFile(from))
        return false;
    std::error_code error;
    if (existsAsEntry(to) && !isRealFile(to))
    {
        // A link or folder in the file's place is no module file; a copy would follow a link.
        if (!deleteTree(to))
            return false;
    }
    std::filesystem::rename(from, to, error);
    if (!error)
        return true;
    if (error != std::errc::cross_device_link)
        return false;
    std::filesystem::remove(to, error);
    error.clear();
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
    {
        std::filesystem::remove(to, error);
        return false;
    }
    std::filesystem::remove(from, error);
    return true;
}

bool isModuleFolderName(const std::string& name)
{
    return isPlainName(name) && name.compare(0, corelib::kModulePrefix.size(), corelib::kModulePrefix) == 0;
}

// Restores one kept build; 0, or the code of a failed move.
std::uint32_t restoreBuild(const std::filesystem::path& source, const std::filesystem::path& modulesFolder,
                           const std::string& module, std::uint64_t build, const ModuleBuildReader& readBuild,
                           std::vector<InstalledBuild>& restored)
{
    const std::string fileName = module + std::string(corelib::kModuleFileExtension);
    const std::filesystem::path moduleFolder = modulesFolder / module;
    const std::filesystem::path buildFolder = moduleFolder / std::to_string(build);
    const std::filesystem::path target = buildFolder / fileName;
    if (isRealDirectory(buildFolder) && isNonEmptyRealFile(target))
        return 0;
    const std::filesystem::path file = source / fileName;
    if (!isNonEmptyRealFile(file))
        return 0;
    // A kept file that records another build would be loaded as a build it is not.
    const std::optional<std::uint64_t> recorded = readBuild(file);
    if (!recorded || *recorded != build)
        return 0;
    if (!makeRealFolder(moduleFolder) || !makeRealFolder(buildFolder))
        return restore::kMoveFailed;
    const std::filesystem::path raw = file.string() + std::string(kRawExtension);
    const bool hasRaw = isRealFile(raw);
    if (hasRaw && !moveReplacing(raw, target.string() + std::string(kRawExtension)))
        return restore::kMoveFailed;
    if (!moveReplacing(file, target))
        return restore::kMoveFailed;
    restored.push_back(
        {module, build, hasRaw ? std::filesystem::path(target.string() + std::string(kRawExtension)) : target});
    // The framework loads a module file only beside the catalog that lists it.
    const std::filesystem::path catalog = korvan_modules_framework::SignedModuleVerifier::catalogOf(file);
    if (isRealFile(catalog) &&
        !moveReplacing(catalog, korvan_modules_framework::SignedModuleVerifier::catalogOf(target)))
        return restore::kMoveFailed;
    return 0;
}
}  // namespace

std::uint32_t restoreFromBackupFolder(const std::filesystem::path& backupFolder,
                                      const std::filesystem::path& modulesFolder, const std::string& group,
                                      const ModuleBuildReader& readBuild, std::vector<InstalledBuild>& restored)
{
    const std::string folderName = group.empty() ? std::string(kDefaultGroup) : group.substr(0, 63);
    if (!isPlainName(folderName))
        return restore::kBadGroup;
    const std::filesystem::path source = backupFolder / folderName;
    if (!isRealDirectory(source) || !isRealDirectory(modulesFolder))
        return 0;
    std::uint32_t result = 0;
    for (const std::filesystem::path& moduleSource : entriesOf(source))
    {
        const std::string module = moduleSource.filename().string();
        if (!isModuleFolderName(module) || !isRealDirectory(moduleSource))
            continue;
        for (const std::filesystem::path& buildSource : entriesOf(moduleSource))
        {
            const std::optional<std::uint64_t> build = parseDecimal64(buildSource.filename().string());
            if (!build || !isRealDirectory(buildSource))
                continue;
            if (const std::uint32_t moved =
                    restoreBuild(buildSource, modulesFolder, module, *build, readBuild, restored);
                moved != 0)
                result = moved;
        }
    }
    if (result == 0)
        deleteTree(source);
    return result;
}

}  // namespace updater
