#include "modules/updater/PackageHeader.h"

#include <string>
#include <system_error>
#include <vector>

#include <boost/algorithm/string/predicate.hpp>

#include "modules/updater/ModuleUpdateTask.h"
#include "modules/updater/UpdaterEngineOptions.h"
#include "platform/modules/ModuleArguments.h"
#include "platform/modules/ModuleText.h"

namespace updater
{
namespace kmf = korvan_modules_framework;
namespace
{
constexpr std::size_t kHeaderTypeCapacity = 64;
constexpr std::size_t kHeaderVersionCapacity = 32;
constexpr std::string_view kBaseSuffix = ".dll.nup";
constexpr std::string_view kCompanionSuffix = ".raw";
// The text a module lends stays its own: it is read no further than this.
constexpr std::size_t kMaxLentModuleText = 4096;

std::string lentModuleText(const char16_t* text, std::size_t capacity)
{
    if (text == nullptr)
        return {};
    std::size_t length = 0;
    while (length < kMaxLentModuleText && text[length] != 0)
        ++length;
    return kmf::utf16ToUtf8(std::u16string_view(text, std::min(length, capacity - 1)));
}

bool isPlainFile(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, error)) && !error;
}
}  // namespace

bool readPackageHeader(ComponentList& list, const kmf::CoreAccess& core, const std::filesystem::path& file)
{
    if (!core)
        return false;
    const std::string path = file.string();
    std::uint64_t handle = 0;
    if (kmf::callModule(core.dispatch, kmf::core_message::kOpenHandle,
                        {0, kmf::slot(nullptr), kmf::open_flag::kByFile, kmf::slot(path.c_str()), kmf::slot(nullptr),
                         kmf::slot(&handle)}) != kmf::status::kSuccess)
        return false;
    std::uint32_t kind = 0;
    std::uint32_t platform = 0;
    const char16_t* version = nullptr;
    const char16_t* typeName = nullptr;
    std::uint32_t build = 0;
    bool read = kmf::callModule(core.dispatch, kmf::core_message::kGetNumbers,
                                {handle, kmf::slot(&kind), kmf::slot(&platform)}) == kmf::status::kSuccess &&
                kmf::callModule(core.dispatch, kmf::core_message::kGetInfo,
                                {handle, kmf::slot(&version), 0, kmf::slot(&build), kmf::slot(&typeName), 0, 0}) ==
                    kmf::status::kSuccess;
    ComponentInfo record;
    if (read)
    {
        // The texts belong to the opened file: copied before it is closed.
        record.type = lentModuleText(typeName, kHeaderTypeCapacity);
        record.version = lentModuleText(version, kHeaderVersionCapacity);
        read = !record.type.empty() && build != 0;
    }
    kmf::callModule(core.dispatch, kmf::core_message::kCloseHandle, {handle});
    if (!read)
        return false;
    record.file = path;
    if (const std::filesystem::path raw = path + std::string(kCompanionSuffix); isPlainFile(raw))
        record.file = raw.string();
    record.level = 0;
    record.build = build;
    record.platform = static_cast<std::int32_t>(platform);
    record.packageKind = static_cast<std::int32_t>(kind);
    record.channel = 0;
    record.flags = component_flag::kFromHeader;
    record.category = component_category::kModule;
    list.append(std::move(record));
    return true;
}

HostCore::HostCore(const UpdaterEngineOptions& options) : m_options(options)
{
    if (options.callback == nullptr)
        return;
    UpdaterCoreRequest request;
    if (options.callback(message::kAcquireCore, &request, options.userData) == 0 && request.core)
        m_core = request.core;
    else if (request.core.core != nullptr)
    {
        // A host that lent half a core still holds it for us.
        options.callback(message::kReleaseCore, &request, options.userData);
    }
}

HostCore::~HostCore()
{
    if (!m_core)
        return;
    UpdaterCoreRequest request;
    request.core = m_core;
    m_options.callback(message::kReleaseCore, &request, m_options.userData);
}

std::size_t scanBaseNonNups(ComponentList& list, const kmf::CoreAccess& core, const std::filesystem::path& updfiles)
{
    if (!core)
        return list.size();
    const std::filesystem::path folder = updfiles / kBaseNonNupsFolder;
    std::vector<std::filesystem::path> packages;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (isPlainFile(it->path()) && boost::algorithm::iends_with(name, kBaseSuffix))
            packages.push_back(it->path());
    }
    for (const std::filesystem::path& package : packages)
    {
        if (readPackageHeader(list, core, package))
            continue;
        // An unreadable base is no base; the next reverse package rebuilds it.
        std::error_code removal;
        std::filesystem::remove(package, removal);
        std::filesystem::remove(package.string() + std::string(kCompanionSuffix), removal);
    }
    return list.size();
}

}  // namespace updater
