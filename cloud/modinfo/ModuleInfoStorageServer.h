#pragma once

#include <string>

#include "cloud/modinfo/IModuleInfoStorage.h"
#include "db/access/DataAreaSupplier.h"

class IReporting;

namespace da
{
class IModuleInformationData;
class IPerformanceStatsData;
struct ModuleMetadata;
}  // namespace da

namespace cloudutils
{

// The module information storage over the database. Holds no state: every operation makes its own
// data-access object on the calling thread's connection, so any number of threads may call at once.
// Write failures are logged, not raised; read failures yield nothing.
class ModuleInfoStorageServer : public cloudutils::IModuleInfoStorage
{
public:
    // The modules' records come from the module information, the failed reputation batches go to the server
    // performance statistics; the reporting must outlive the storage.
    ModuleInfoStorageServer(IReporting& reporting, da::DataAreaSupplier<da::IModuleInformationData> modules,
                            da::DataAreaSupplier<da::IPerformanceStatsData> statistics);

    void updateModuleMetadata(const utils::UniqueModuleIdentifier& identifier, const da::ModuleMetadata& metadata,
                              std::int64_t version) override;
    std::optional<cloudutils::ModuleInfo> loadModuleInfo(const utils::UniqueModuleIdentifier& identifier) override;
    std::vector<cloudutils::ModuleInfo>
    loadModuleInfos(const std::vector<utils::UniqueModuleIdentifier>& identifiers) override;
    void updateModuleCloudInfo(const utils::UniqueModuleIdentifier& identifier, const cloudutils::RepunetRecord& record,
                               bool create, std::int64_t version) override;
    // Database errors of the refresh query are logged, never raised.
    void getModulesWithStaleRepunetInfo(std::unordered_set<utils::UniqueModuleIdentifier>& modules) override;
    std::vector<std::int32_t> loadSafeFlagTargets(const utils::UniqueModuleIdentifier& identifier) override;
    void onModulesSafeFlagsSet(const std::vector<cloudutils::ModuleSafeFlag>& flags) override;
    bool reservedQuery8(const utils::UniqueModuleIdentifier& identifier) override;
    void onModulesSafeFlagsCleared() override;
    void reservedHook10() override;
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier& identifier) override;
    void reservedHook12(const utils::UniqueModuleIdentifier& identifier) override;
    bool reservedQuery13(const utils::UniqueModuleIdentifier& identifier) override;
    // One row of server performance statistics: value 0, measurement type 8.
    void reportRepunetFailure() override;
    void reservedHook15() override;

    // Where the module's file came from on that computer, which only the database knows.
    std::optional<std::int32_t> moduleFileOrigin(const utils::UniqueModuleIdentifier& identifier,
                                                 std::int32_t computerId) const;

    // A stored module record as the cache keeps it. Calendar times are read as UTC, the way they are
    // written; a reputation record whose received time does not convert is left out.
    static cloudutils::ModuleInfo toModuleInfo(const da::StoredModuleMetadata& record);
    static da::ModuleMetadata toModuleMetadata(const da::StoredModuleMetadata& record);
    // "sha1: {}, sha256: {}", each hash in hexadecimal or "<EMPTY>".
    static std::string identifierText(const utils::UniqueModuleIdentifier& identifier);

private:
    IReporting& m_reporting;
    da::DataAreaSupplier<da::IModuleInformationData> m_modules;
    da::DataAreaSupplier<da::IPerformanceStatsData> m_statistics;
};

}  // namespace cloudutils
