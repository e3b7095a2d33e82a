#include "modules/updater/ModuleUpdateNeed.h"

#include <mutex>
#include <string>

#include "modules/updater/IniFile.h"
#include "modules/updater/IniSection.h"
#include "modules/updater/ProfileCache.h"
#include "modules/updater/UpdateChannels.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
void assumeModulePackage(const ini::IniFile& file, std::size_t index)
{
    const std::u16string section = file.sectionNameAt(index);
    if (file.getString(section, u"category", nullptr) != nullptr || file.getString(section, u"ver", nullptr) != nullptr)
        return;
    ini::IniSection* writable = file.sectionAt(index);
    writable->set(u"category", u"dll");
    if (writable->find(u"platform") == ini::IniSection::kNotFound)
        writable->set(u"platform", u"x64");
}

std::vector<ComponentInfo> readRegularRecords(const std::filesystem::path& versionFile)
{
    std::vector<ComponentInfo> records;
    const std::lock_guard lock(ini::cacheLock());
    ini::forget(versionFile);
    const ini::IniFile* file = ini::openCached(versionFile);
    if (file == nullptr || !file->loaded())
        return records;
    for (std::size_t index = 0; index < file->sectionCount(); ++index)
    {
        const std::string section = korvan_modules_framework::utf16ToUtf8(file->sectionNameAt(index));
        if (recordChannel(section) != record_channel::kRegular)
            continue;
        // The cached copy with the defaults is dropped below.
        assumeModulePackage(*file, index);
        ComponentInfo record;
        if (readComponent(versionFile, section, record))
            records.push_back(std::move(record));
    }
    ini::forget(versionFile);
    return records;
}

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
    for (ComponentInfo& record : readRegularRecords(versionFile))
    {
        if (record.category != component_category::kModule)
            continue;
        // A section without a level is a full package.
        if (record.level < 0)
            record.level = 0;
        offered.append(std::move(record));
    }
    const std::uint32_t build = offered.installedBuild(newest->type, newest->platform);
    return build == 0 || build < static_cast<std::uint32_t>(newest->build);
}

}  // namespace updater
