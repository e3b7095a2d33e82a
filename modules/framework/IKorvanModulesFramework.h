#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/modules/IModuleFileVerifier.h"
#include "platform/modules/ModuleAbi.h"

namespace korvan_modules_framework
{

class KorvanModuleManager;
class ScopedModuleHandleLocked;
struct LoadedCore;

// A loaded core with its dispatch function, as lent out by IKorvanModulesFramework::acquireCore.
struct CoreAccess
{
    LoadedCore* core = nullptr;
    korvan_modules_framework::ModuleCallback dispatch = nullptr;

    explicit operator bool() const noexcept { return core != nullptr && dispatch != nullptr; }
};

// The host of the module framework: loads the core and the modules it manages and lends them out.
class IKorvanModulesFramework
{
public:
    using StatusCallback = std::function<void(std::string_view name, ScopedModuleHandleLocked& module)>;

    virtual ~IKorvanModulesFramework() = default;

    // Takes the core lock shared and keeps it when a core is loaded; an empty result holds no lock.
    virtual CoreAccess acquireCore() = 0;
    // Releases what a non-empty acquireCore result holds; each such result is released exactly once.
    virtual void releaseCore(const CoreAccess& core) = 0;
    // The modules directory, ending in a separator.
    virtual const std::filesystem::path& modulesPath() const = 0;
    // "loader" and the names of the managed modules, separated by commas: the updater's update groups.
    virtual std::string_view moduleNames() const = 0;
    virtual bool loadModules() = 0;
    virtual bool unloadModules() = 0;
    virtual void status(const StatusCallback& callback) = 0;
    // The manager of a managed module (a lazy module is opened first), or none.
    virtual std::shared_ptr<KorvanModuleManager> findModule(std::uint32_t id) = 0;
    // Whether a module file may be used (the modules' own signature service asks this too).
    virtual bool verifyModuleFile(const std::filesystem::path& file, std::uint32_t flags) const = 0;
    // What decides that trust; none when nothing is trusted.
    virtual korvan_modules_framework::IModuleFileVerifierPtr moduleVerifier() const = 0;
};

using IKorvanModulesFrameworkPtr = std::shared_ptr<IKorvanModulesFramework>;

}  // namespace korvan_modules_framework
