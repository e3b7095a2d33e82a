#include "platform/modules/ModuleCore.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <utility>

#include "platform/modules/InProcessModules.h"
#include "platform/modules/ModuleFileLookup.h"
#include "platform/modules/ModuleFileReading.h"
#include "platform/modules/ModuleText.h"

namespace modcore
{
namespace kmf = korvan_modules_framework;
namespace
{
constexpr std::uint32_t kVerifyFileService = 2065;
constexpr std::uint64_t kMaxModuleFileSize = 512ull * 1024 * 1024;
// A header is read up to its record area, and a record area larger than this is no header of ours.
constexpr std::uint64_t kMaxHeaderSize = 1024ull * 1024;

const char* knownFileName(std::uint32_t id)
{
    for (const KnownModule& module : kKnownModules)
    {
        if (module.id == id)
            return module.fileName;
    }
    return nullptr;
}

// The module file opened once: the core reads it through the descriptor and the host checks that same open file
// through "/proc/self/fd/N", so a file swapped on disk in between is not what either of them sees.
class OpenedModuleFile
{
public:
    explicit OpenedModuleFile(const std::filesystem::path& file) : m_fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        if (m_fd >= 0 && ::fstat(m_fd, &m_state) != 0)
        {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~OpenedModuleFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenedModuleFile(const OpenedModuleFile&) = delete;
    OpenedModuleFile& operator=(const OpenedModuleFile&) = delete;

    bool isOpen() const noexcept { return m_fd >= 0; }
    // The first bytes of the file up to the end of its header's record area; none when the file is shorter than a
    // header or its record area is larger than a header may be. readModuleHeader checks the rest.
    std::optional<std::vector<std::uint8_t>> headerBytes() const
    {
        std::vector<std::uint8_t> bytes(corelib::kModuleRecordsOffset);
        if (!readAt(bytes.data(), bytes.size(), 0))
            return std::nullopt;
        const std::uint64_t area = static_cast<std::uint64_t>(bytes[corelib::kModuleRecordLengthOffset]) |
                                   (static_cast<std::uint64_t>(bytes[corelib::kModuleRecordLengthOffset + 1]) << 8) |
                                   (static_cast<std::uint64_t>(bytes[corelib::kModuleRecordLengthOffset + 2]) << 16) |
                                   (static_cast<std::uint64_t>(bytes[corelib::kModuleRecordLengthOffset + 3]) << 24);
        if (area > kMaxHeaderSize || corelib::kModuleRecordsOffset + area > static_cast<std::uint64_t>(m_state.st_size))
            return std::nullopt;
        bytes.resize(corelib::kModuleRecordsOffset + static_cast<std::size_t>(area));
        if (!readAt(bytes.data() + corelib::kModuleRecordsOffset, static_cast<std::size_t>(area),
                    corelib::kModuleRecordsOffset))
            return std::nullopt;
        return bytes;
    }
    std::string path() const { return kmf::openedFilePath(m_fd).string(); }
    // Whether the open file is still as it was when opened: written to in place, it is not.
    bool unchanged() const noexcept
    {
        struct stat now
        {
        };
        return ::fstat(m_fd, &now) == 0 && now.st_size == m_state.st_size &&
               now.st_mtim.tv_sec == m_state.st_mtim.tv_sec && now.st_mtim.tv_nsec == m_state.st_mtim.tv_nsec &&
               now.st_ctim.tv_sec == m_state.st_ctim.tv_sec && now.st_ctim.tv_nsec == m_state.st_ctim.tv_nsec;
    }

private:
    bool readAt(std::uint8_t* target, std::size_t count, std::size_t offset) const noexcept
    {
        while (count > 0)
        {
            const ssize_t read = ::pread(m_fd, target, count, static_cast<off_t>(offset));
            if (read <= 0)
                return false;
            target += read;
            offset += static_cast<std::size_t>(read);
            count -= static_cast<std::size_t>(read);
        }
        return true;
    }

    int m_fd = -1;
    struct stat m_state
    {
    };
};

// A module's code is loaded from a sealed anonymous file holding the bytes read from the checked module file, so
// that what runs is exactly what the host checked.
class SealedCopy
{
public:
    explicit SealedCopy(const std::vector<std::uint8_t>& bytes)
    {
        m_fd = ::memfd_create("vq-module", MFD_CLOEXEC | MFD_ALLOW_SEALING);
        if (m_fd < 0)
            return;
        std::size_t written = 0;
        while (written < bytes.size())
        {
            const ssize_t count = ::write(m_fd, bytes.data() + written, bytes.size() - written);
            if (count <= 0)
                return;
            written += static_cast<std::size_t>(count);
        }
        if (::fcntl(m_fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
            m_path = "/proc/self/fd/" + std::to_string(m_fd);
    }
    ~SealedCopy()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SealedCopy(const SealedCopy&) = delete;
    SealedCopy& operator=(const SealedCopy&) = delete;

    // Empty when the copy could not be made.
    const std::string& path() const noexcept { return m_path; }
    // Hands the open file over to the caller, who closes it.
    int release() noexcept { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
    std::string m_path;
};

const corelib::ModuleResourceEntry* findResource(const corelib::ModuleHeader& header, std::uint32_t id)
{
    for (const corelib::ModuleResourceEntry& entry : header.resources)
    {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// Resources are kept with every bit inverted in the module file.
std::vector<std::uint8_t> resourceBytes(const std::vector<std::uint8_t>& image,
                                        const corelib::ModuleResourceEntry& entry)
{
    std::vector<std::uint8_t> bytes(image.begin() + entry.offset, image.begin() + entry.offset + entry.size);
    for (std::uint8_t& byte : bytes)
        byte = static_cast<std::uint8_t>(~byte);
    return bytes;
}

// A module's name is its header's, else its file's name up to the first dot (modules/<name>/<build>/<name>.dll).
std::u16string typeNameOf(const corelib::ModuleHeader& header, const std::filesystem::path& file)
{
    if (header.typeName && !header.typeName->empty())
        return kmf::utf8ToUtf16(*header.typeName);
    const std::string name = file.filename().string();
    return kmf::utf8ToUtf16(name.substr(0, name.find('.')));
}

std::size_t dataModuleSlotCount(std::uint32_t message)
{
    return message == kmf::module_message::kReplaceInstance ? 1 : 0;
}
}  // namespace

std::uint32_t dataModuleDispatch(std::uint32_t message, ...)
{
    VQ_RECEIVE_MODULE_ARGUMENTS(arguments, message, dataModuleSlotCount);
    switch (arguments.message())
    {
    case kmf::module_message::kReplaceInstance:
    case kmf::module_message::kKeepRunning:
        return kmf::status::kSuccess;
    default:
        return kmf::status::kNotHandled;
    }
}

ModuleCore::ModuleCore(kmf::ModuleCallback host) : m_host(host) {}

ModuleCore::~ModuleCore()
{
    std::map<std::uint64_t, std::shared_ptr<Instance>> instances;
    {
        const std::lock_guard lock(m_mutex);
        instances.swap(m_instances);
    }
    for (auto& [coreHandle, instance] : instances)
    {
        if (instance->entry != nullptr)
            instance->entry(1, nullptr, 0, 0, nullptr, 0, 0);
        unloadLibrary(*instance);
    }
}

void ModuleCore::unloadLibrary(Instance& instance)
{
    if (instance.libraryEntry != nullptr)
        instance.libraryEntry(1, nullptr, 0, 0, nullptr, 0, 0);
    instance.libraryEntry = nullptr;
    if (instance.library != nullptr)
        ::dlclose(instance.library);
    instance.library = nullptr;
    if (instance.libraryFile >= 0)
        ::close(instance.libraryFile);
    instance.libraryFile = -1;
}

std::uint32_t ModuleCore::loadLibrary(Instance& instance, const std::vector<std::uint8_t>& image,
                                      const corelib::ModuleHeader& header, kmf::ModuleCallback host,
                                      std::uint64_t coreHandle)
{
    const auto* code = findResource(header, kmf::module_resource::kSharedObject);
    if (code == nullptr)
        return kmf::status::kFailure;
    if (const auto* texts = findResource(header, kmf::module_resource::kTextContainer))
    {
        auto bytes = std::make_shared<const std::vector<std::uint8_t>>(resourceBytes(image, *texts));
        instance.texts = ResourceContainer::open(*bytes);
        if (!instance.texts)
            return kmf::status::kFailure;
        instance.container = std::move(bytes);
    }
    // The code is loaded from a sealed copy of the bytes the host checked with the whole file, never from a path
    // that could change in between.
    // The file stays open while the library is loaded: the loader knows a library by its path, and a reused
    // descriptor number would hand a newer instance the copy that is already loaded.
    SealedCopy copy(resourceBytes(image, *code));
    if (copy.path().empty())
        return kmf::status::kFailure;
    instance.library = ::dlopen(copy.path().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (instance.library == nullptr)
        return kmf::status::kFailure;
    instance.libraryFile = copy.release();
    instance.libraryEntry =
        reinterpret_cast<kmf::LibraryModuleInitEntry>(::dlsym(instance.library, "module_init_entry"));
    if (instance.libraryEntry == nullptr)
    {
        unloadLibrary(instance);
        return kmf::status::kFailure;
    }
    // The module passes core messages on to this core.
    instance.chainInterface = kmf::ModuleInterface{};
    instance.chainInterface.dispatch = m_ownDispatch;
    kmf::ModuleInterface* slot = m_ownDispatch != nullptr ? &instance.chainInterface : nullptr;
    const std::uint32_t result = instance.libraryEntry(0, &slot, 0, 0, host, 0, coreHandle);
    if (result != kmf::status::kSuccess || slot == nullptr || slot->dispatch == nullptr)
    {
        if (result == kmf::status::kSuccess)
            unloadLibrary(instance);
        else
        {
            instance.libraryEntry = nullptr;
            unloadLibrary(instance);
        }
        return result != kmf::status::kSuccess ? result : kmf::status::kFailure;
    }
    instance.dispatch = slot->dispatch;
    return kmf::status::kSuccess;
}

std::size_t ModuleCore::slotCount(std::uint32_t message)
{
    switch (message)
    {
    case kmf::core_message::kOpenHandle:
        return 6;
    case kmf::core_message::kCloseHandle:
    case kmf::core_message::kSetModulesDirectory:
    case kmf::core_message::kTakeOver:
        return 1;
    case kmf::core_message::kGetDispatch:
    case kmf::core_message::kReleaseResource:
        return 2;
    case kmf::core_message::kApplyPackage:
    case kmf::core_message::kGetNumbers:
        return 3;
    case kmf::core_message::kLendResource:
        return 5;
    case kmf::core_message::kGetInfo:
        return 7;
    default:
        return 0;
    }
}

std::size_t ModuleCore::openInstanceCount() const
{
    const std::lock_guard lock(m_mutex);
    return m_instances.size();
}

std::uint32_t ModuleCore::handle(const kmf::ReceivedArguments& arguments)
{
    switch (arguments.message())
    {
    case kmf::core_message::kOpenHandle:
        return open(arguments);
    case kmf::core_message::kCloseHandle:
        return close(arguments[0]);
    case kmf::core_message::kGetDispatch:
        return getDispatch(arguments);
    case kmf::core_message::kGetInfo:
        return getInfo(arguments);
    case kmf::core_message::kGetNumbers:
        return getNumbers(arguments);
    case kmf::core_message::kSetModulesDirectory: {
        const char* directory = arguments.pointer<const char*>(0);
        if (directory == nullptr)
            return kmf::status::kInvalidArgument;
        const std::lock_guard lock(m_mutex);
        m_modulesDirectory = directory;
        return kmf::status::kSuccess;
    }
    case kmf::core_message::kLendResource:
        return lendResource(arguments);
    case kmf::core_message::kReleaseResource:
        return releaseResource(arguments);
    case kmf::core_message::kTakeOver:
        // Each core opens its own instances; the previous one closes its own when it is unloaded.
        return kmf::status::kSuccess;
    default:
        // Package application (3011) belongs to module installation, which this core does not do.
        return kmf::status::kNotHandled;
    }
}

bool ModuleCore::hostTrusts(const std::string& openedPath) const
{
    return kmf::callModule(m_host, kVerifyFileService, {kmf::slot(openedPath.c_str()), kModuleVerificationFlags}) ==
           kmf::status::kSuccess;
}

std::shared_ptr<ModuleCore::Instance> ModuleCore::find(std::uint64_t coreHandle) const
{
    const std::lock_guard lock(m_mutex);
    const auto found = m_instances.find(coreHandle);
    return found == m_instances.end() ? nullptr : found->second;
}

std::uint32_t ModuleCore::open(const kmf::ReceivedArguments& arguments)
{
    const std::uint32_t moduleId = arguments.u32(0);
    const std::uint32_t flags = arguments.u32(2);
    const char* filePath = arguments.pointer<const char*>(3);
    const auto moduleHost = arguments.pointer<kmf::ModuleCallback>(4);
    auto* outHandle = arguments.pointer<std::uint64_t*>(5);
    if (outHandle == nullptr)
        return kmf::status::kInvalidArgument;

    std::filesystem::path file;
    if (filePath != nullptr && (flags & kmf::open_flag::kByFile) == kmf::open_flag::kByFile)
        return openHeader(filePath, outHandle);
    if (filePath != nullptr)
        file = filePath;
    else
    {
        const char* name = knownFileName(moduleId);
        if (name == nullptr)
            return kmf::status::kFileNotFound;
        std::filesystem::path directory;
        {
            const std::lock_guard lock(m_mutex);
            directory = m_modulesDirectory;
        }
        if (directory.empty())
            return kmf::status::kPathNotFound;
        const auto found = corelib::findModuleFile(directory, name);
        if (!found)
            return kmf::status::kFileNotFound;
        file = *found;
    }

    const OpenedModuleFile opened(file);
    if (!opened.isOpen())
        return kmf::status::kReadFailed;
    auto image = kmf::readWholeFile(opened.path(), kMaxModuleFileSize);
    if (!image)
        return kmf::status::kReadFailed;
    // Only a module the host trusts is used, and only as the host checked it; the host answers 7000 when it
    // offers no signature check.
    if (!hostTrusts(opened.path()) || !opened.unchanged())
        return kmf::status::kNotTrusted;
    const auto header = corelib::readModuleHeader(image->data(), image->size());
    if (!header || !corelib::resourcesFit(*header, image->size()))
        return kmf::status::kFailure;

    auto instance = std::make_shared<Instance>();
    instance->moduleId = moduleId;
    instance->build = header->build.value_or(0);
    instance->version = kmf::utf8ToUtf16(header->version.value_or(std::string()));
    instance->description = describe(*header, file);
    const std::string stem = file.stem().string();
    if (moduleId == 1 || stem == corelib::kModuleCoreName)
        instance->kind = Kind::Core;
    else if (findResource(*header, kmf::module_resource::kSharedObject) != nullptr)
    {
        if ((flags & kmf::open_flag::kProbe) == kmf::open_flag::kProbe)
            instance->kind = Kind::Described;
        else
        {
            // The module asks the core about itself while it loads: its handle is known before its entry runs.
            instance->kind = Kind::Library;
            std::uint64_t coreHandle = 0;
            {
                const std::lock_guard lock(m_mutex);
                coreHandle = ++m_nextHandle;
                m_instances.emplace(coreHandle, instance);
            }
            const std::uint32_t result =
                loadLibrary(*instance, *image, *header, moduleHost != nullptr ? moduleHost : m_host, coreHandle);
            if (result != kmf::status::kSuccess)
            {
                const std::lock_guard lock(m_mutex);
                m_instances.erase(coreHandle);
                return result;
            }
            *outHandle = coreHandle;
            return kmf::status::kSuccess;
        }
    }
    else if (!header->resources.empty() || (flags & kmf::open_flag::kDataModule) != 0)
    {
        instance->kind = Kind::Data;
        instance->dispatch = dataModuleDispatch;
        instance->resources = header->resources;
        instance->image = std::make_shared<const std::vector<std::uint8_t>>(std::move(*image));
    }
    else
    {
        instance->kind = Kind::Code;
        instance->entry = kmf::findInProcessModule(stem);
        if (instance->entry == nullptr)
            return kmf::status::kFailure;
        kmf::ModuleInterface moduleInterface;
        const std::uint32_t result =
            instance->entry(0, &moduleInterface, 0, 0, moduleHost != nullptr ? moduleHost : m_host, 0, 0);
        if (result != kmf::status::kSuccess)
            return result;
        instance->dispatch = moduleInterface.dispatch;
    }

    *outHandle = addInstance(std::move(instance));
    return kmf::status::kSuccess;
}

ModuleCore::Description ModuleCore::describe(const corelib::ModuleHeader& header, const std::filesystem::path& file)
{
    Description description;
    description.typeName = typeNameOf(header, file);
    description.platform = header.platform.value_or(kmf::kThisModulePlatform);
    if (description.typeName == kmf::utf8ToUtf16(std::string(corelib::kModuleCoreName)))
        description.packageKind = kmf::package_kind::kCore;
    else if (findResource(header, kmf::module_resource::kSharedObject) != nullptr)
        description.packageKind = kmf::package_kind::kLibrary;
    else if (!header.resources.empty())
        description.packageKind = kmf::package_kind::kData;
    else
        description.packageKind = kmf::package_kind::kCode;
    return description;
}

std::uint64_t ModuleCore::addInstance(std::shared_ptr<Instance> instance)
{
    const std::lock_guard lock(m_mutex);
    const std::uint64_t coreHandle = ++m_nextHandle;
    m_instances.emplace(coreHandle, std::move(instance));
    return coreHandle;
}

std::uint32_t ModuleCore::openHeader(const std::filesystem::path& file, std::uint64_t* outHandle)
{
    const OpenedModuleFile opened(file);
    if (!opened.isOpen())
        return kmf::status::kReadFailed;
    const std::optional<std::vector<std::uint8_t>> bytes = opened.headerBytes();
    if (!bytes)
        return kmf::status::kReadFailed;
    const std::optional<corelib::ModuleHeader> header = corelib::readModuleHeader(bytes->data(), bytes->size());
    if (!header || !header->build)
        return kmf::status::kFailure;
    auto instance = std::make_shared<Instance>();
    instance->kind = Kind::Described;
    instance->build = *header->build;
    instance->version = kmf::utf8ToUtf16(header->version.value_or(std::string()));
    instance->description = describe(*header, file);
    *outHandle = addInstance(std::move(instance));
    return kmf::status::kSuccess;
}

std::uint32_t ModuleCore::close(std::uint64_t coreHandle)
{
    std::shared_ptr<Instance> instance;
    {
        const std::lock_guard lock(m_mutex);
        const auto found = m_instances.find(coreHandle);
        if (found == m_instances.end())
            return kmf::status::kInvalidArgument;
        instance = std::move(found->second);
        m_instances.erase(found);
    }
    // The module's code runs without the core's lock: it may call back into the core.
    if (instance->entry != nullptr)
        instance->entry(1, nullptr, 0, 0, nullptr, 0, 0);
    unloadLibrary(*instance);
    return kmf::status::kSuccess;
}

std::uint32_t ModuleCore::getDispatch(const kmf::ReceivedArguments& arguments)
{
    auto* out = arguments.pointer<kmf::ModuleCallback*>(1);
    if (out == nullptr)
        return kmf::status::kInvalidArgument;
    const auto instance = find(arguments[0]);
    if (!instance)
        return kmf::status::kInvalidArgument;
    *out = instance->dispatch;
    return kmf::status::kSuccess;
}

std::uint32_t ModuleCore::getInfo(const kmf::ReceivedArguments& arguments)
{
    const auto instance = find(arguments[0]);
    if (!instance)
        return kmf::status::kInvalidArgument;
    if (auto* text = arguments.pointer<const char16_t**>(1))
        *text = instance->version.c_str();
    if (auto* number = arguments.pointer<std::uint32_t*>(2))
        *number = instance->moduleId;
    if (auto* build = arguments.pointer<std::uint32_t*>(3))
        *build = instance->build;
    // The first of the slots that other callers leave zero takes the module's type name.
    if (auto* typeName = arguments.pointer<const char16_t**>(4))
        *typeName = instance->description.typeName.c_str();
    return kmf::status::kSuccess;
}

std::uint32_t ModuleCore::getNumbers(const kmf::ReceivedArguments& arguments)
{
    const auto instance = find(arguments[0]);
    if (!instance)
        return kmf::status::kInvalidArgument;
    if (auto* kind = arguments.pointer<std::uint32_t*>(1))
        *kind = instance->description.packageKind;
    if (auto* platform = arguments.pointer<std::uint32_t*>(2))
        *platform = instance->description.platform;
    return kmf::status::kSuccess;
}

std::uint32_t ModuleCore::lendResource(const kmf::ReceivedArguments& arguments)
{
    auto* outData = arguments.pointer<const std::uint8_t**>(3);
    auto* outSize = arguments.pointer<std::uint64_t*>(4);
    if (outData == nullptr)
        return kmf::status::kInvalidArgument;
    const auto instance = find(arguments[0]);
    if (!instance)
        return kmf::status::kInvalidArgument;
    const std::uint32_t resourceId = arguments.u32(2);
    const std::uint8_t* data = nullptr;
    std::uint64_t size = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> owner;
    if (instance->kind == Kind::Library && instance->texts)
    {
        const auto block = instance->texts->block(arguments.u32(1), resourceId);
        if (block.empty())
            return kmf::status::kFileNotFound;
        data = block.data();
        size = block.size();
        owner = instance->container;
    }
    else if (instance->kind == Kind::Data)
    {
        const corelib::ModuleResourceEntry* entry = nullptr;
        for (const corelib::ModuleResourceEntry& candidate : instance->resources)
        {
            if (candidate.id == resourceId)
            {
                entry = &candidate;
                break;
            }
        }
        if (entry == nullptr)
            return kmf::status::kFileNotFound;
        data = entry->size != 0 ? instance->image->data() + entry->offset : nullptr;
        size = entry->size;
        owner = instance->image;
    }
    else
        return kmf::status::kNotHandled;
    if (outSize != nullptr)
        *outSize = size;
    *outData = nullptr;
    if (data == nullptr)
        return kmf::status::kSuccess;
    const std::lock_guard lock(m_mutex);
    // The block stays valid until it is released, even when its instance is closed first.
    LentBlock& lent = m_lent[data];
    lent.image = std::move(owner);
    ++lent.count;
    *outData = data;
    return kmf::status::kSuccess;
}

std::uint32_t ModuleCore::releaseResource(const kmf::ReceivedArguments& arguments)
{
    const auto* data = arguments.pointer<const std::uint8_t*>(1);
    const std::lock_guard lock(m_mutex);
    const auto found = m_lent.find(data);
    if (found == m_lent.end())
        return kmf::status::kInvalidArgument;
    if (--found->second.count == 0)
        m_lent.erase(found);
    return kmf::status::kSuccess;
}

}  // namespace modcore
