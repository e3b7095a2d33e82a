#include "tasks/search/JoinedPathSearchStep.h"

#include <optional>

#include "common/utils/TextConversion.h"
#include "db/access/IEventSearchData.h"
#include "db/access/SearchTaskInfo.h"
#include "tasks/search/LocationPrefixNames.h"

namespace tasks
{
namespace
{

// The location kind named by a mount-point part: the LIKE escapes undone and the separator after the
// name dropped.
std::optional<std::uint32_t> mountPointKind(const std::string& part)
{
    std::string name;
    for (std::size_t i = 0; i < part.size(); ++i)
    {
        if (part[i] == '@' && i + 1 < part.size())
            ++i;
        name.push_back(part[i]);
    }
    if (!name.empty() && (name.back() == '\\' || name.back() == '/'))
        name.pop_back();
    return locationKindOfPrefix(utils::toWideReplacing(name));
}

}  // namespace

void JoinedPathSearchStep::search(std::int64_t from, std::int64_t to, da::IEventSearchData& data,
                                  const da::SearchTaskInfo& record, std::int64_t allowance)
{
    if (!m_mountPoint)
    {
        data.searchActionsByJoinedDirectoryFile(record.taskId, matchKind(), from, to, m_directory,
                                                m_file.value_or(std::string()), allowance);
        return;
    }
    const std::optional<std::uint32_t> kind = mountPointKind(*m_mountPoint);
    // A prefix no location has: no event is stored under it.
    if (!kind)
        return;
    if (m_file)
        data.searchActionsByJoinedMountPointDirectoryFile(record.taskId, matchKind(), from, to, *kind, m_directory,
                                                          *m_file, allowance);
    else
        data.searchActionsByJoinedMountPointDirectory(record.taskId, matchKind(), from, to, *kind, m_directory,
                                                      allowance);
}

}  // namespace tasks
