#include "modules/updater/InstalledModules.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/ModuleSwapList.h"
#include "modules/updater/PackageHeader.h"
#include "platform/modules/ModuleFileLookup.h"

namespace updater
{
namespace
{
bool isRealFolder(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_directory(std::filesystem::symlink_status(path, error)) && !error;
}

// A name quarantineBuild gives: a reason, '_' and eight hexadecimal digits.
bool isQuarantineName(const std::string& name)
{
    for (std::string_view reason : {quarantine::kEmpty, quarantine::kCorrupted, quarantine::kMismatch,
                                    quarantine::kObsolete, quarantine::kRaw, quarantine::kSwitch})
        if (name.size() == reason.size() + 9 && name.compare(0, reason.size(), reason) == 0 &&
            name[reason.size()] == '_' &&
            std::all_of(name.begin() + static_cast<std::ptrdiff_t>(reason.size()) + 1, name.end(),
                        [](unsigned char c) { return std::isxdigit(c) != 0; }))
            return true;
    return false;
}

// Whether the version file offers the module, but to none of the host's groups.
bool isObsolete(const GroupCheck& check, const std::string& module)
{
    if (!check.inGroups)
        return false;
    const std::string fileName = module + ".dll";
    bool offered = false;
    for (const ModuleOffer& offer : check.offers)
    {
        if (!boost::algorithm::iequals(offer.fileName, fileName))
            continue;
        if (offer.groups.empty() || check.inGroups(offer.groups))
            return false;
        offered = true;
    }
    return offered;
}
}  // namespace

bool isQuarantined(const std::filesystem::path& buildFolder)
{
    std::error_code error;
    bool any = false;
    for (std::filesystem::directory_iterator it(buildFolder, error), end; !error && it != end; it.increment(error))
    {
        if (!isRealFolder(it->path()) || !isQuarantineName(it->path().filename().string()))
            return false;
        any = true;
    }
    return any && !error;
}

std::filesystem::path quarantineBuild(const std::filesystem::path& buildFolder, std::string_view reason)
{
    std::vector<std::filesystem::path> entries;
    std::error_code error;
    for (std::filesystem::directory_iterator it(buildFolder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error)
        return {};
    const std::string pattern = std::string(reason) + "_%08X";
    const std::filesystem::path target = makeUniqueFolder(buildFolder, pattern.c_str());
    if (target.empty())
        return {};
    bool moved = true;
    for (const std::filesystem::path& entry : entries)
    {
        std::filesystem::rename(entry, target / entry.filename(), error);
        moved = moved && !error;
    }
    return moved ? target : std::filesystem::path{};
}

ModuleHeaderReader coreHeaderReader(const korvan_modules_framework::CoreAccess& core)
{
    return [core](const std::filesystem::path& file) -> std::optional<ComponentInfo> {
        ComponentList read;
        if (!readPackageHeader(read, core, file))
            return std::nullopt;
        return std::move(read[0]);
    };
}

ModuleHeaderReader buildOnlyHeaderReader(ModuleBuildReader readBuild)
{
    return [readBuild = std::move(readBuild)](const std::filesystem::path& file) -> std::optional<ComponentInfo> {
        const std::optional<std::uint64_t> build = readBuild(file);
        if (!build)
            return std::nullopt;
        ComponentInfo record;
        record.build = *build;
        record.platform = kThisPlatform;
        record.category = component_category::kModule;
        record.flags = component_flag::kFromHeader;
        record.level = 0;
        record.file = file.string();
        return record;
    };
}

std::vector<InstalledBuild> scanInstalledModules(const std::filesystem::path& modulesFolder,
                                                 const ModuleHeaderReader& readHeader, const GroupCheck* groupCheck,
                                                 std::vector<SetAsideBuild>* setAside)
{
    std::vector<InstalledBuild> installed;
    std::error_code error;
    std::vector<std::filesystem::path> modules;
    for (std::filesystem::directory_iterator it(modulesFolder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.compare(0, corelib::kModulePrefix.size(), corelib::kModulePrefix) == 0 && isRealFolder(it->path()))
            modules.push_back(it->path());
    }
    std::sort(modules.begin(), modules.end());
    for (const std::filesystem::path& module : modules)
    {
        const std::string name = module.filename().string();
        std::vector<std::pair<std::uint64_t, std::filesystem::path>> builds;
        for (std::filesystem::directory_iterator it(module, error), end; !error && it != end; it.increment(error))
            if (const std::optional<std::uint32_t> build =
                    corelib::parseBuildFolderName(it->path().filename().string());
                build && isRealFolder(it->path()))
                builds.emplace_back(*build, it->path());
        std::sort(builds.begin(), builds.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        for (const auto& [build, folder] : builds)
        {
            const auto setAsideAs = [&, build = build, folder = folder](std::string_view reason) {
                if (!quarantineBuild(folder, reason).empty() && setAside != nullptr)
                    setAside->push_back({name, build, reason});
            };
            const std::filesystem::path file = folder / (name + ".dll");
            std::error_code status;
            const bool present = std::filesystem::is_regular_file(std::filesystem::symlink_status(file, status)) &&
                                 std::filesystem::file_size(file, status) > 0 && !status;
            if (!present)
            {
                // Quarantined once is enough: a folder is not nested deeper with every scan.
                if (!isQuarantined(folder))
                    setAsideAs(quarantine::kEmpty);
                continue;
            }
            const std::optional<ComponentInfo> header = readHeader(file);
            if (!header)
            {
                setAsideAs(quarantine::kCorrupted);
                continue;
            }
            if (header->build != build)
            {
                setAsideAs(quarantine::kMismatch);
                continue;
            }
            if (groupCheck != nullptr && isObsolete(*groupCheck, name))
            {
                setAsideAs(quarantine::kObsolete);
                continue;
            }
            installed.push_back({name, build, file, header->packageKind, header->platform});
            break;
        }
    }
    return installed;
}

}  // namespace updater
