#include "corelib/runtime/CrashDumpSettings.h"

#include "corelib/runtime/RegistryStore.h"
#include "corelib/runtime/Utf8Codec.h"

#include <sys/resource.h>
#include <unistd.h>

#include <exception>

namespace corelib
{

namespace
{

constexpr std::size_t kDumpPathCapacity = 4096;

}  // namespace

std::string appDataDirectory(RegistryStore& store)
{
    RegistryKey key;
    if (!store.openKey(nullptr, kAppDataInfoKey, key, kKeyRead))
        return std::string();
    char16_t text[kDumpPathCapacity];
    std::uint32_t length = 0;
    if (!store.readString(key, "AppDataDir", text, kDumpPathCapacity, &length) || length <= 1)
        return std::string();
    return wideToUtf8(std::u16string_view(text, length - 1));
}

std::string defaultDumpFolder(RegistryStore& store)
{
    std::string folder = appDataDirectory(store);
    if (folder.empty())
        return folder;
    if (folder.back() != '/')
        folder += '/';
    return folder + "Diagnostics/";
}

std::string ownExecutableName()
{
    char path[kDumpPathCapacity];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    if (length <= 0)
        return std::string();
    const std::string full(path, static_cast<std::size_t>(length));
    const std::size_t slash = full.rfind('/');
    return slash == std::string::npos ? std::string() : full.substr(slash + 1);
}

std::string crashDumpApplicationName(const std::string& fileName)
{
    const std::string name = fileName.substr(0, fileName.find('.'));
    return name.empty() ? "korvan" : name;
}

void configureLocalDumps(RegistryStore& store, std::uint32_t mode, const std::optional<std::string>& folder,
                         const std::optional<std::string>& applicationFileName)
{
    try
    {
        const std::string dumpFolder = folder ? *folder : defaultDumpFolder(store);
        const std::string application = applicationFileName ? *applicationFileName : ownExecutableName();
        if (dumpFolder.empty() || application.empty())
            return;
        RegistryKey dumps;
        if (!store.openKey(nullptr, kLocalDumpsKey, dumps, kKeyWrite))
            return;
        if (mode == 0)
        {
            store.deleteKey(&dumps, application);
            return;
        }
        RegistryKey settings;
        if (!store.openKey(&dumps, application, settings, kKeyWrite))
            return;
        store.writeString(settings, "DumpFolder", utf8ToWideReplacing(dumpFolder));
        store.writeDword(settings, "DumpType", 0);
        store.writeDword(settings, "CustomDumpFlags", mode == 1 ? kSmallDumpFlags : kFullDumpFlags);
        // Only the kernel writes a dump of this process: it needs room for a core file.
        rlimit limit{};
        if (::getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur != limit.rlim_max)
        {
            limit.rlim_cur = limit.rlim_max;
            ::setrlimit(RLIMIT_CORE, &limit);
        }
    }
    catch (const std::exception&)
    {
        // Nothing is reported: the program goes on without local-dump settings.
    }
}

}  // namespace corelib
