#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/framework/IKorvanModulesFramework.h"
#include "modules/framework/KorvanModuleManager.h"
#include "modules/framework/ModuleCoreHolder.h"
#include "platform/modules/IModuleFileVerifier.h"

class IReporting;

namespace korvan_modules_framework
{

// The host of the module framework: loads the core from the modules directory and, through it, the modules it
// manages (configuration engine 40, translator 18, EDR data module 59), and lends them to exports objects.
class KorvanModulesFramework : public korvan_modules_framework::IKorvanModulesFramework
{
public:
    // A static-modules directory, when given, is copied into the modules directory first. Only module files the
    // verifier trusts are used; without a verifier nothing is.
    KorvanModulesFramework(IReporting& reporting, std::filesystem::path modulesDirectory,
                           std::optional<std::filesystem::path> staticModulesDirectory,
                           const std::vector<std::uint32_t>& moduleIds,
                           korvan_modules_framework::IModuleFileVerifierPtr verifier);
    ~KorvanModulesFramework() override;

    korvan_modules_framework::CoreAccess acquireCore() override;
    void releaseCore(const korvan_modules_framework::CoreAccess& core) override;
    const std::filesystem::path& modulesPath() const override { return m_modulesDirectory; }
    std::string_view moduleNames() const override { return m_moduleNames; }
    bool loadModules() override;
    bool unloadModules() override;
    void status(const StatusCallback& callback) override;
    std::shared_ptr<korvan_modules_framework::KorvanModuleManager> findModule(std::uint32_t id) override;
    bool verifyModuleFile(const std::filesystem::path& file, std::uint32_t flags) const override;
    korvan_modules_framework::IModuleFileVerifierPtr moduleVerifier() const override { return m_verifier; }

    // The ids the application asks for: 40 and 18, and 59 unless the server runs in the cloud with its EDR data
    // migrated there.
    static std::vector<std::uint32_t> applicationModuleIds(bool cloud, bool edrDataMigrated);

private:
    bool loadCore();
    enum class LoadOutcome
    {
        Loaded,
        // No file of the module in the modules directory: a module this installation does not have.
        Absent,
        Failed,
    };
    LoadOutcome loadModule(korvan_modules_framework::KorvanModuleManager& manager, bool lazy);
    void logLoaded(const std::string& name, const std::optional<std::pair<std::string, std::uint32_t>>& version);

    IReporting& m_reporting;
    std::filesystem::path m_modulesDirectory;
    korvan_modules_framework::IModuleFileVerifierPtr m_verifier;
    korvan_modules_framework::ModuleCoreHolderPtr m_core;
    std::string m_moduleNames;
    std::vector<korvan_modules_framework::KorvanModuleManagerPtr> m_managers;
    // The absent modules last reported, so that every reload does not say it again.
    std::string m_reportedAbsent;
};

// The version text (UTF-8), number and build a module instance reports (3022); none when it reports no text.
struct ModuleVersion
{
    std::string text;
    std::uint32_t number = 0;
    std::uint32_t build = 0;
};
std::optional<ModuleVersion> moduleVersion(const KorvanModuleManager& manager);
// The same record for a loaded core, from its module header; none without a version text.
std::optional<ModuleVersion> coreVersion(const LoadedCore& core);
}  // namespace korvan_modules_framework
