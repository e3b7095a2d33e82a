#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/modules/ModuleAbi.h"
#include "platform/modules/ModuleArguments.h"
#include "platform/modules/ModuleFileHeader.h"
#include "platform/modules/ResourceContainer.h"

namespace modcore
{
// Module ids the core knows and the module files it opens for them.
struct KnownModule
{
    std::uint32_t id;
    const char* fileName;
};
inline constexpr KnownModule kKnownModules[] = {
    {1, "modcore"},
    {40, "modtamsel"},
    {18, "modres"},
    {59, "modedr"},
};

// Verification flags the core passes to the host's signature service for every module it opens.
constexpr std::uint32_t kModuleVerificationFlags = 0x1E7;

// The framework core of this program: opens module files from the modules directory (after the host has
// verified them), lends the resource blocks of data modules, and hands out the dispatch of code modules that are
// built into the program. Instances are identified by the core handles it writes out.
class ModuleCore
{
public:
    explicit ModuleCore(korvan_modules_framework::ModuleCallback host);
    ~ModuleCore();

    ModuleCore(const ModuleCore&) = delete;
    ModuleCore& operator=(const ModuleCore&) = delete;

    std::uint32_t handle(const korvan_modules_framework::ReceivedArguments& arguments);

    // How many slots a direct (not array-form) call of a core message carries.
    static std::size_t slotCount(std::uint32_t message);

    std::size_t openInstanceCount() const;

    // The core's own dispatch, which a module loaded from its shared object passes core messages to.
    void setOwnDispatch(korvan_modules_framework::ModuleCallback dispatch) noexcept { m_ownDispatch = dispatch; }

private:
    enum class Kind
    {
        Core,
        Data,
        Code,
        // A module that carries its own shared object and text container.
        Library,
        // A module file opened only to read its build and version.
        Described,
    };

    // What a file's header says of it, whatever it was opened for.
    struct Description
    {
        std::uint32_t packageKind = 0;
        std::uint32_t platform = 0;
        std::u16string typeName;
    };

    struct Instance
    {
        Kind kind = Kind::Data;
        std::uint32_t moduleId = 0;
        std::uint32_t build = 0;
        std::u16string version;
        Description description;
        korvan_modules_framework::ModuleCallback dispatch = nullptr;
        korvan_modules_framework::ModuleInitEntry entry = nullptr;
        std::shared_ptr<const std::vector<std::uint8_t>> image;
        std::vector<corelib::ModuleResourceEntry> resources;
        void* library = nullptr;
        int libraryFile = -1;
        korvan_modules_framework::LibraryModuleInitEntry libraryEntry = nullptr;
        std::shared_ptr<const std::vector<std::uint8_t>> container;
        // Checked once when the module loads; a view into `container`.
        std::optional<ResourceContainer> texts;
        korvan_modules_framework::ModuleInterface chainInterface;
    };

    struct LentBlock
    {
        std::shared_ptr<const std::vector<std::uint8_t>> image;
        std::size_t count = 0;
    };

    std::uint32_t open(const korvan_modules_framework::ReceivedArguments& arguments);
    std::uint32_t close(std::uint64_t coreHandle);
    std::uint32_t getDispatch(const korvan_modules_framework::ReceivedArguments& arguments);
    std::uint32_t getInfo(const korvan_modules_framework::ReceivedArguments& arguments);
    std::uint32_t getNumbers(const korvan_modules_framework::ReceivedArguments& arguments);
    // Opens a module file for its header alone (open flag 0x900 with a path).
    std::uint32_t openHeader(const std::filesystem::path& file, std::uint64_t* outHandle);
    std::uint64_t addInstance(std::shared_ptr<Instance> instance);
    static Description describe(const corelib::ModuleHeader& header, const std::filesystem::path& file);
    std::uint32_t lendResource(const korvan_modules_framework::ReceivedArguments& arguments);
    std::uint32_t releaseResource(const korvan_modules_framework::ReceivedArguments& arguments);
    std::shared_ptr<Instance> find(std::uint64_t coreHandle) const;
    bool hostTrusts(const std::string& openedPath) const;
    std::uint32_t loadLibrary(Instance& instance, const std::vector<std::uint8_t>& image,
                              const corelib::ModuleHeader& header, korvan_modules_framework::ModuleCallback host,
                              std::uint64_t coreHandle);
    static void unloadLibrary(Instance& instance);

    korvan_modules_framework::ModuleCallback m_host;
    korvan_modules_framework::ModuleCallback m_ownDispatch = nullptr;
    mutable std::mutex m_mutex;
    std::filesystem::path m_modulesDirectory;
    std::map<std::uint64_t, std::shared_ptr<Instance>> m_instances;
    std::map<const std::uint8_t*, LentBlock> m_lent;
    std::uint64_t m_nextHandle = 0x1000;
};

// The dispatch of data-module instances: they hold no code, accept every hand-over and keep running.
std::uint32_t dataModuleDispatch(std::uint32_t message, ...);

}  // namespace modcore
