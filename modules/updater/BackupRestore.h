#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "modules/updater/InstalledModules.h"

namespace updater
{
namespace restore
{
// The server group names no plain folder of the backup folder.
constexpr std::uint32_t kBadGroup = 0x1203;
constexpr std::uint32_t kMoveFailed = 0x101E;
}  // namespace restore

// Puts builds kept in the backup folder back where they are missing: for each module folder of
// <backupFolder>/<group> ("Release" for an empty group) and each numeric build folder in it, a build whose folder or
// non-empty module file is missing from the modules folder gets the kept module file, when the build its header
// records is the folder's; the file's ".raw" companion goes first and its catalog after it. restored receives
// each build moved, with its new path (".raw" appended when it came with one). The group folder is removed once
// every move succeeded; after a failed move it stays, so that the build it holds is not lost. Names on disk are
// used only as plain names, and nothing is moved from, into or through a symbolic link. 0, or the code of the last
// move that failed.
std::uint32_t restoreFromBackupFolder(const std::filesystem::path& backupFolder,
                                      const std::filesystem::path& modulesFolder, const std::string& group,
                                      const ModuleBuildReader& readBuild, std::vector<InstalledBuild>& restored);

}  // namespace updater
