#include "modules/updater/PackageScan.h"

#include <fstream>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/IniFile.h"
#include "modules/updater/PackageContainer.h"
#include "modules/updater/ProfileCache.h"
#include "modules/updater/UpdateFileVerifier.h"

namespace updater
{
namespace
{
constexpr std::string_view kPackageSuffix = ".dll.nup";
constexpr std::string_view kHeaderSection = "update_info";

std::optional<std::string> readAll(const std::filesystem::path& path, std::uintmax_t limit)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size > limit)
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// The record of a package's header, read through the profile cache from a file of its own.
bool readHeaderRecord(const std::string& headerText, const std::filesystem::path& headerFile, ComponentInfo& record)
{
    {
        std::ofstream out(headerFile, std::ios::binary | std::ios::trunc);
        out.write(headerText.data(), static_cast<std::streamsize>(headerText.size()));
        if (!out.flush())
            return false;
    }
    const std::lock_guard lock(ini::cacheLock());
    ini::forget(headerFile);
    ini::IniFile* file = ini::openCached(headerFile);
    if (file != nullptr && file->loaded())
    {
        if (ini::IniSection* section = file->findSection(u"update_info");
            section != nullptr && section->find(u"category") == ini::IniSection::kNotFound)
        {
            section->set(u"category", u"dll");
            if (section->find(u"platform") == ini::IniSection::kNotFound)
                section->set(u"platform", u"x64");
        }
    }
    const bool read = readComponent(headerFile, kHeaderSection, record);
    ini::forget(headerFile);
    return read;
}
}  // namespace

std::size_t scanPackages(const std::filesystem::path& folder, ComponentList& list, std::uint32_t addFlags,
                         bool onlyModules, bool skipKnown, const UpdateFileVerifier& verifier, std::uint64_t maxBytes)
{
    std::vector<std::filesystem::path> packages;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        std::error_code state;
        const std::string name = it->path().filename().string();
        if (std::filesystem::is_regular_file(std::filesystem::symlink_status(it->path(), state)) &&
            boost::algorithm::iends_with(name, kPackageSuffix))
            packages.push_back(it->path());
    }
    std::size_t added = 0;
    const std::filesystem::path headerFile = folder / "header.tmp";
    for (const std::filesystem::path& path : packages)
    {
        ComponentInfo record;
        const std::optional<std::string> bytes = readAll(path, maxBytes);
        const std::optional<VerifiedUpdateFile> verified =
            bytes ? verifier.verify(*bytes) : std::optional<VerifiedUpdateFile>();
        PackageContainer container;
        if (!verified || readPackageContainer(verified->content, container, true) != 0 ||
            !readHeaderRecord(container.headerText, headerFile, record))
        {
            std::filesystem::remove(path, error);
            continue;
        }
        record.flags |= component_flag::kLocal | addFlags;
        record.file = path.string();
        if (record.level < 0)
            record.level = 0;
        if (record.size == -1)
            record.size = static_cast<std::int32_t>(std::min<std::uintmax_t>(bytes->size(), INT32_MAX));
        if (onlyModules && record.category != component_category::kModule)
            continue;
        if (skipKnown && list.findExact(record) != ComponentList::kNone)
            continue;
        list.append(std::move(record));
        ++added;
    }
    std::filesystem::remove(headerFile, error);
    return added;
}

std::size_t scanDownloadFolder(const std::filesystem::path& updfiles, ComponentList& list,
                               const UpdateFileVerifier& verifier, std::uint64_t maxBytes)
{
    constexpr std::uint32_t kKept = component_flag::kLocal | component_flag::kHasBuild;
    std::size_t added = scanPackages(updfiles, list, kKept, true, false, verifier, maxBytes);
    added += scanPackages(updfiles / kContinuousFolder, list, kKept, true, false, verifier, maxBytes);
    added += scanPackages(updfiles / kPreliminaryFolder, list, component_flag::kPreliminaryFolder, true, false,
                          verifier, maxBytes);
    added += scanPackages(updfiles / kReverseFolder, list, kKept, true, false, verifier, maxBytes);
    return added;
}

}  // namespace updater
