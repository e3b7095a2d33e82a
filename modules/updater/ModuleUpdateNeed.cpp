#include "modules/updater/ModuleUpdateNeed.h"

#include <mutex>
#include <string>

#include "modules/updater/IniFile.h"
#include "modules/updater/ProfileCache.h"
#include "modules/updater/UpdateChannels.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
bool needsModuleUpdate(const std::filesystem::path& versionFile, const ComponentList& basePackages)
{
    const ComponentInfo* newest = nullptr;
    for (const ComponentInfo& record : basePackages.items)
        if (!record.removed() && record.packageKind == kFollowedPackageKind && record.platform == kThisPlatform &&
            (newest == nullptr || record.build > newest->build))
            newest = &record;
    if (newest == nullptr)
        return false;
    ComponentList offered;
    {
        const std::lock_guard lock(ini::cacheLock());
        const ini::IniFile* file = ini::openCached(versionFile);
        if (file != nullptr && file->loaded())
        {
            for (std::size_t index = 0; index < file->sectionCount(); ++index)
            {
                const std::string section = korvan_modules_framework::utf16ToUtf8(file->sectionNameAt(index));
                ComponentInfo record;
                if (recordChannel(section) != record_channel::kRegular ||
                    !readComponent(versionFile, section, record) || record.category != component_category::kModule)
                    continue;
                // A section without a level is a full package, as version files have always offered them.
                if (record.level < 0)
                    record.level = 0;
                offered.append(std::move(record));
            }
        }
    }
    const std::uint32_t build = offered.installedBuild(newest->type, newest->platform);
    return build == 0 || build < static_cast<std::uint32_t>(newest->build);
}

}  // namespace updater
