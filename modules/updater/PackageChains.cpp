#include "modules/updater/PackageChains.h"

#include <algorithm>
#include <fstream>
#include <mutex>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/IniFile.h"
#include "modules/updater/ModuleUpdateNeed.h"
#include "modules/updater/ProfileCache.h"
#include "modules/updater/UpdateChannels.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace
{
// The record's module: its type, or when the section names none, its file without the extension.
std::string moduleKey(const ComponentInfo& record)
{
    if (!boost::algorithm::iequals(record.type, "module") || record.fileName.empty())
        return record.type;
    return std::filesystem::path(record.fileName).stem().string();
}

// A module file's name becomes part of paths: it is one plain name.
bool plainFileName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool isModulePackage(const ComponentInfo& record)
{
    return record.category == component_category::kModule && record.platform == kThisPlatform &&
           (record.flags & component_flag::kReference) == 0 && record.build > 0 && plainFileName(record.fileName) &&
           !record.file.empty();
}
}  // namespace

PackageChains::PackageChains(std::string_view versionFile, const std::filesystem::path& workFolder)
    : m_copy(workFolder / "chains.ver")
{
    std::error_code error;
    std::filesystem::create_directories(workFolder, error);
    {
        std::ofstream out(m_copy, std::ios::binary | std::ios::trunc);
        out.write(versionFile.data(), static_cast<std::streamsize>(versionFile.size()));
    }
    const std::lock_guard lock(ini::cacheLock());
    ini::forget(m_copy);
    const ini::IniFile* file = ini::openCached(m_copy);
    if (file == nullptr)
        return;
    for (std::size_t i = 0; i < file->sectionCount(); ++i)
    {
        const std::string section = korvan_modules_framework::utf16ToUtf8(file->sectionNameAt(i));
        ComponentInfo record;
        const std::u16string wideSection = file->sectionNameAt(i);
        assumeModulePackage(*file, i);
        if (!readComponent(m_copy, section, record) || !isModulePackage(record))
            continue;
        record.type = moduleKey(record);
        if (record.level < 0)
            record.level = 0;
        // The section is where the package's own values (its signature) are read again.
        record.id = static_cast<std::int32_t>(m_sections.size());
        m_sections.push_back(section);
        const char16_t* signature = file->getString(wideSection, u"signature", u"");
        m_signatures.push_back(korvan_modules_framework::utf16ToUtf8(signature));
        switch (record.channel)
        {
        case record_channel::kContinuous:
            m_continuous.append(std::move(record));
            break;
        case record_channel::kPreliminary:
            m_preliminary.append(std::move(record));
            break;
        case record_channel::kReverse:
            m_reverse.append(std::move(record));
            break;
        default:
            m_regular.append(std::move(record));
            break;
        }
    }
}

PackageChains::~PackageChains()
{
    ini::forget(m_copy);
    std::error_code error;
    std::filesystem::remove(m_copy, error);
}

PackageStep PackageChains::stepOf(const ComponentInfo& record) const
{
    PackageStep step;
    step.section = m_sections[static_cast<std::size_t>(record.id)];
    step.signature = m_signatures[static_cast<std::size_t>(record.id)];
    step.address = record.file;
    step.build = record.build;
    step.base = record.base;
    step.level = record.level;
    return step;
}

ModuleChain PackageChains::chainFor(std::string_view fullSection, std::uint64_t installed,
                                    const std::vector<std::uint64_t>& keptBases) const
{
    ModuleChain chain;
    std::ptrdiff_t start = ComponentList::kNone;
    for (std::size_t i = 0; i < m_regular.size(); ++i)
        if (m_regular[i].level == 0 &&
            boost::algorithm::iequals(m_sections[static_cast<std::size_t>(m_regular[i].id)], fullSection))
            start = static_cast<std::ptrdiff_t>(i);
    if (start == ComponentList::kNone)
        return chain;
    ComponentInfo current = m_regular[static_cast<std::size_t>(start)];
    chain.full.push_back(stepOf(current));
    std::ptrdiff_t installedStep = current.build == installed ? 0 : ComponentList::kNone;
    for (std::int32_t level = 1; level <= ComponentList::kMaxLevel; ++level)
    {
        const std::ptrdiff_t next = m_regular.findNextLevel(current, level);
        if (next == ComponentList::kNone)
            break;
        current = m_regular[static_cast<std::size_t>(next)];
        chain.full.push_back(stepOf(current));
        if (current.build == installed)
            installedStep = static_cast<std::ptrdiff_t>(chain.full.size()) - 1;
    }
    chain.target = current.build;
    if (installed == 0 || installed >= chain.target)
        return chain;
    // A continuous package goes from the installed build (or a kept base) to the newest in one step; the smallest
    // one is taken.
    const auto usableBase = [&](std::int64_t base) {
        return base >= 0 &&
               (static_cast<std::uint64_t>(base) == installed ||
                std::find(keptBases.begin(), keptBases.end(), static_cast<std::uint64_t>(base)) != keptBases.end());
    };
    std::ptrdiff_t chosen = ComponentList::kNone;
    for (std::size_t i = 0; i < m_continuous.size(); ++i)
    {
        const ComponentInfo& entry = m_continuous[i];
        if (!entry.removed() && boost::algorithm::iequals(entry.type, current.type) && entry.build == chain.target &&
            usableBase(entry.base) &&
            (chosen == ComponentList::kNone || entry.size < m_continuous[static_cast<std::size_t>(chosen)].size))
            chosen = static_cast<std::ptrdiff_t>(i);
    }
    if (chosen != ComponentList::kNone)
    {
        PackageStep step = stepOf(m_continuous[static_cast<std::size_t>(chosen)]);
        // Applied onto its base like the regular chain's next level.
        step.level = std::max(step.level, 1);
        chain.fromBuild = static_cast<std::uint64_t>(step.base);
        chain.fromInstalled.push_back(std::move(step));
    }
    else if (installedStep != ComponentList::kNone)
    {
        chain.fromBuild = installed;
        chain.fromInstalled.assign(chain.full.begin() + installedStep + 1, chain.full.end());
    }
    return chain;
}

std::filesystem::path keptBaseFile(const std::filesystem::path& updfiles, const std::string& fileName,
                                   std::uint64_t build)
{
    return updfiles / "base_nonnups" /
           (std::filesystem::path(fileName).stem().string() + "_" + std::to_string(build) + ".dll.raw");
}

std::vector<std::uint64_t> keptBaseBuilds(const std::filesystem::path& updfiles, const std::string& fileName)
{
    std::vector<std::uint64_t> builds;
    const std::string prefix = std::filesystem::path(fileName).stem().string() + "_";
    constexpr std::string_view kRaw = ".dll.raw";
    std::error_code error;
    for (std::filesystem::directory_iterator it(updfiles / "base_nonnups", error), end; !error && it != end;
         it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (!boost::algorithm::istarts_with(name, prefix) || !boost::algorithm::iends_with(name, kRaw))
            continue;
        const std::string number = name.substr(prefix.size(), name.size() - prefix.size() - kRaw.size());
        std::error_code state;
        if (!number.empty() && number.size() <= 19 && number.find_first_not_of("0123456789") == std::string::npos &&
            std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), state)))
            builds.push_back(std::stoull(number));
    }
    return builds;
}

std::uint64_t newestInstalledBuild(const std::filesystem::path& modulesFolder, const std::string& fileName)
{
    const std::filesystem::path moduleFolder = modulesFolder / std::filesystem::path(fileName).stem();
    std::uint64_t newest = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(moduleFolder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.size() > 19 || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::filesystem::path file = it->path() / fileName;
        std::error_code state;
        if (!std::filesystem::is_directory(std::filesystem::symlink_status(it->path(), state)) ||
            !std::filesystem::is_regular_file(std::filesystem::symlink_status(file, state)) ||
            std::filesystem::file_size(file, state) == 0 || state)
            continue;
        newest = std::max<std::uint64_t>(newest, std::stoull(name));
    }
    return newest;
}

}  // namespace updater
