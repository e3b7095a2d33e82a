#include "modules/updater/TeskStore.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <system_error>

#include <boost/algorithm/string/predicate.hpp>
#include <fmt/format.h>

#include "modules/updater/ComponentInfo.h"
#include "modules/updater/ModuleUpdateNeed.h"
#include "modules/updater/OptionStore.h"
#include "modules/updater/UpdaterFiles.h"

namespace updater
{
namespace
{
constexpr std::string_view kPictureExtension = ".pic";
constexpr std::string_view kRollbackMark = "_rollback";

template <typename Visit>
void forEachRegularRecord(const std::filesystem::path& versionFile, Visit&& visit)
{
    for (const ComponentInfo& record : readRegularRecords(versionFile))
        visit(record);
}

bool isWantedType(const std::vector<std::string>& wanted, const std::string& type)
{
    for (const std::string& candidate : wanted)
        if (boost::algorithm::iequals(candidate, type))
            return true;
    return false;
}

// A rename that never replaces what is already there.
bool renameWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace rename: the check and the rename are not one step, which only this
    // updater's own runs, one at a time, could race.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::symlink_status(to, error)))
        return false;
    std::filesystem::rename(from, to, error);
    return !error;
}
}  // namespace

std::string teskLastAppearedName(std::uint32_t id)
{
    return fmt::format("TeskLastAppeared_{}", id);
}

std::vector<std::string> wantedModuleTypes(const std::filesystem::path& versionFile,
                                           const std::function<bool(const std::string&)>& inGroups)
{
    std::vector<std::string> types;
    forEachRegularRecord(versionFile, [&](const ComponentInfo& record) {
        if (record.category != component_category::kModule || record.platform != kThisPlatform ||
            (record.flags & component_flag::kReference) != 0 || record.type.empty())
            return;
        if (!record.group.empty() && inGroups && !inGroups(record.group))
            return;
        if (!isWantedType(types, record.type))
            types.push_back(record.type);
    });
    return types;
}

TeskStore::TeskStore(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::size_t TeskStore::readTeskEntries(const std::filesystem::path& updVer, const std::filesystem::path& modVer,
                                       OptionStore* store, const std::vector<std::string>& wantedTypes,
                                       std::int64_t now)
{
    const std::lock_guard lock(m_lock);
    m_entries.clear();
    forEachRegularRecord(modVer, [&](const ComponentInfo& record) {
        // A section without an id has no folder of its own.
        if (record.category != component_category::kTesk || record.id < 0 || !isWantedType(wantedTypes, record.type))
            return;
        const auto id = static_cast<std::uint32_t>(record.id);
        if (m_entries.count(id) != 0)
            return;
        m_entries[id] = TeskEntry{id, record.base, record.interval, record.type, record.name};
        if (store != nullptr)
            store->writeNumber(teskLastAppearedName(id), static_cast<std::uint32_t>(now));
    });
    forEachRegularRecord(updVer, [&](const ComponentInfo& record) {
        if (record.category != component_category::kTesk || record.id < 0)
            return;
        if (const auto found = m_entries.find(static_cast<std::uint32_t>(record.id)); found != m_entries.end())
            found->second.interval = record.interval;
    });
    return m_entries.size();
}

void TeskStore::pruneTeskFiles()
{
    const std::lock_guard lock(m_lock);
    if (!isRealDirectory(m_folder))
        return;
    for (const auto& [id, entry] : m_entries)
    {
        const std::filesystem::path idFolder = m_folder / std::to_string(id);
        if (!isRealDirectory(idFolder))
            continue;
        for (const std::filesystem::path& file : entriesOf(idFolder))
        {
            const std::string name = file.filename().string();
            if (isRealDirectory(file) || name.size() < kPictureExtension.size() ||
                !boost::algorithm::iends_with(name, kPictureExtension))
                continue;
            const std::optional<std::uint64_t> number =
                parseDecimal64(std::string_view(name).substr(0, name.size() - kPictureExtension.size()));
            if (!number || (entry.minimum >= 0 && *number < static_cast<std::uint64_t>(entry.minimum)))
                deleteTree(file);
        }
    }
}

std::uint32_t TeskStore::removeAllTeskFiles()
{
    const std::lock_guard lock(m_lock);
    if (!isRealDirectory(m_folder))
        return 0;
    bool allDeleted = true;
    for (const std::filesystem::path& entry : entriesOf(m_folder))
        allDeleted = deleteTree(entry) && allDeleted;
    return allDeleted ? 0 : kDeletionFailed;
}

std::uint32_t TeskStore::removeStaleTeskFolders(const OptionStore* store, std::int64_t now)
{
    if (store == nullptr)
        return kNoOptionStore;
    const std::lock_guard lock(m_lock);
    if (!isRealDirectory(m_folder))
        return 0;
    bool allDeleted = true;
    for (const std::filesystem::path& entry : entriesOf(m_folder))
    {
        const std::optional<std::uint64_t> id = parseDecimal64(entry.filename().string());
        if (!id)
            continue;
        // An id beyond 32 bits was never listed by a version file.
        if (*id <= UINT32_MAX)
        {
            const std::optional<std::uint32_t> appeared =
                store->readNumber(teskLastAppearedName(static_cast<std::uint32_t>(*id)));
            if (appeared && static_cast<std::int64_t>(*appeared) >= now - kStaleAfterSeconds)
                continue;
        }
        allDeleted = deleteTree(entry) && allDeleted;
    }
    return allDeleted ? 0 : kDeletionFailed;
}

std::uint32_t TeskStore::undoTeskRollback()
{
    const std::lock_guard lock(m_lock);
    if (!isRealDirectory(m_folder))
        return 0;
    std::uint32_t result = 0;
    for (const std::filesystem::path& entry : entriesOf(m_folder))
    {
        const std::string name = entry.filename().string();
        const std::size_t mark = name.rfind(kRollbackMark);
        if (parseDecimal64(name) || mark == std::string::npos)
            continue;
        const std::string original = name.substr(0, mark);
        if (!isPlainName(original) || !renameWithoutReplacing(entry, m_folder / original))
            result = kRenameFailed;
    }
    return result;
}

std::vector<TeskEntry> TeskStore::entries() const
{
    const std::lock_guard lock(m_lock);
    std::vector<TeskEntry> list;
    for (const auto& [id, entry] : m_entries)
        list.push_back(entry);
    return list;
}

}  // namespace updater
