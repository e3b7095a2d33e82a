#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/Ticks.h"
#include "eventwriter/ModuleHashIndex.h"
#include "eventwriter/PathTokens.h"
#include "eventwriter/ProcessKey.h"
#include "eventwriter/WriterCollections.h"

namespace eventwriter
{
class ExistingModuleReference;
class ExistingPathTokenReference;
class ModuleReference;
class NewPathTokenReference;
class ProcessCache;
class StoredModules;
class StoredPathTokens;
}  // namespace eventwriter

class ProcessReference;

namespace eventwriter
{
class SqlWriterRetry;
class UserGroupReference;
class UserReference;
}  // namespace eventwriter

namespace eventwriter
{
struct ETWCacheStats;
}  // namespace eventwriter

namespace events
{
class PrefixedPath;
struct ProcessInfo;
struct UserInfo;
}  // namespace events

namespace eventwriter
{

// The reference maps of a writer worker and the getters that fill them: every distinct file name,
// directory, module, user and group of the worker is looked up at most once (one query, under the
// worker's retry wrapper) and inserted at most once, and every row that names it shares the one
// reference. The maps live on the worker's arena and keep their entries, with the ids learned, for all
// batches of the worker. Modules are asked of the server's stored modules first, and names of its stored
// names, when there are any; those found there are checked against the database once a batch
// (checkStoredModules, checkStoredPathTokens). One thread at a time; no locks.
class WorkerReferences
{
public:
    // A module seen at a path, for the module path steps.
    struct ModulePath
    {
        std::shared_ptr<ModuleReference> module;
        std::int32_t locationKind = 0;
        std::shared_ptr<PathTokenReference> directory;
        std::shared_ptr<PathTokenReference> fileName;
        bool pathOfInterest = false;
    };

    // stats, storedModules and storedPathTokens may be null; computerId is the worker's computer.
    WorkerReferences(std::pmr::memory_resource* arena, SqlWriterRetry& retry, eventwriter::ETWCacheStats* stats,
                     std::int32_t computerId, StoredModules* storedModules = nullptr,
                     StoredPathTokens* storedPathTokens = nullptr);

    std::shared_ptr<PathTokenReference> getPathToken(std::u16string_view text, bool isFile);
    // The file-name part first, then the directory part (separator included).
    PathTokens getPathTokens(const events::PrefixedPath& path);
    // Empty when the database has no such module.
    std::shared_ptr<ModuleReference> getModuleByHash(const utils::UniqueModuleIdentifier& identifier);
    // The modules taken from the server's stored modules since the last call are looked for in the
    // database by id, one statement a group; a module whose row is gone leaves the stored modules and is
    // looked up by its hashes again, and stored again (without the batch's flags or file) when the database
    // has no row for it, so that the batch's rows name a module that exists. Before the module step.
    void checkStoredModules();
    // The same for the names taken from the server's stored names: one statement a group of ids; a name whose
    // row is gone leaves the stored names and is looked up again, or stored again when the database has no
    // row for it. Before any step writes a name's id.
    void checkStoredPathTokens();
    // The names this worker's batches stored, once their rows are committed, join the server's stored names.
    // After the batch's last step.
    void shareStoredPathTokens();
    // A module known from elsewhere (the image of a cached process) is found by its hashes from now on,
    // unless the index knows it already.
    void addKnownModule(const std::shared_ptr<ModuleReference>& module);
    // A module the database does not have becomes a NewModuleReference, queued for the module step.
    std::shared_ptr<ModuleReference> getOrCreateModule(const utils::UniqueModuleIdentifier& identifier,
                                                       bool firstAttribute, bool secondAttribute,
                                                       std::shared_ptr<PathTokenReference> fileNameToken,
                                                       bool* created = nullptr);
    // Records the module seen at the path (earliest time, path record); returns the module.
    std::shared_ptr<ModuleReference> registerModuleAtPath(utils::TimePoint eventTime,
                                                          const utils::UniqueModuleIdentifier& identifier,
                                                          bool firstAttribute, bool secondAttribute,
                                                          const events::PrefixedPath& path, const PathTokens& tokens,
                                                          std::int32_t selector);
    std::shared_ptr<ModuleReference> registerModuleAtPath(utils::TimePoint eventTime,
                                                          const utils::UniqueModuleIdentifier& identifier,
                                                          bool firstAttribute, bool secondAttribute,
                                                          const events::PrefixedPath& path, std::int32_t selector);
    std::shared_ptr<UserReference> getUserReference(const events::UserInfo& user);
    std::shared_ptr<UserGroupReference> getUserGroupReference(std::u16string_view sid, std::u16string_view groupName,
                                                              std::int32_t sidNameUse);

    // The process of an event that started before this batch: from the computer's process cache, from the
    // batch's recorded ends (allowEnded), or from the database, where a running process joins the cache
    // and one whose stored end must be cleared joins clearedProcessEnds. An ended process found in the
    // database counts only with allowEnded. A process flagged compromised marks the info. Empty when none.
    std::shared_ptr<::ProcessReference>
    getRunningProcess(ProcessCache& cache, const ProcessEnds& processEnds,
                      std::vector<std::shared_ptr<::ProcessReference>>& clearedProcessEnds, events::ProcessInfo& info,
                      bool allowEnded);

    // True once a user was missing from the database (the worker then reports new users).
    bool usersAdded() const noexcept { return m_usersAdded; }
    void clearUsersAdded() noexcept { m_usersAdded = false; }
    // The new modules of the batch, in creation order; the module step inserts and empties it.
    WriterQueue<std::shared_ptr<ModuleReference>>& moduleReferences() noexcept { return m_moduleReferences; }

    struct ModulePathKey
    {
        const ModuleReference* module;
        std::int32_t locationKind;
        const PathTokenReference* directory;
        const PathTokenReference* fileName;
        friend auto operator<=>(const ModulePathKey&, const ModulePathKey&) = default;
    };
    WriterMap<ModulePathKey, ModulePath>& modulePaths() noexcept { return m_modulePaths; }
    WriterHashMap<std::shared_ptr<ModuleReference>, utils::TimePoint>& moduleFirstSeen() noexcept
    {
        return m_moduleFirstSeen;
    }

    // Whether a module path is worth its own record (see registerModuleAtPath).
    static bool isPathOfInterest(bool newModule, std::int32_t selector, std::int32_t locationKind,
                                 std::u16string_view fileName) noexcept;

private:
    // Keys (computer id, text) compared by id, then code unit by code unit; looked up without a copy.
    struct ComputerTextLess
    {
        using is_transparent = void;
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const noexcept
        {
            if (a.first != b.first)
                return a.first < b.first;
            return std::u16string_view(a.second) < std::u16string_view(b.second);
        }
    };
    using TokenMap = WriterMap<WriterU16String, std::shared_ptr<PathTokenReference>, std::less<>>;
    using ComputerTextKey = std::pair<std::int32_t, WriterU16String>;

    std::pmr::memory_resource* m_arena;
    SqlWriterRetry& m_retry;
    eventwriter::ETWCacheStats* m_stats;
    std::int32_t m_computerId;
    TokenMap m_fileNameTokens;
    TokenMap m_directoryTokens;
    eventwriter::ModuleHashIndex<std::shared_ptr<ModuleReference>> m_modulesByHash;
    StoredModules* m_storedModules;
    // The modules of the batch found in the stored modules, with the hashes they were asked for.
    struct TakenModule
    {
        std::shared_ptr<ExistingModuleReference> module;
        utils::UniqueModuleIdentifier lookup;
    };
    std::vector<TakenModule> m_takenModules;
    StoredPathTokens* m_storedPathTokens;
    // The names of the batch found in the stored names, and the new names of the worker, with the stored
    // names' generation taken before the look-up that found no row.
    struct TakenPathToken
    {
        std::shared_ptr<ExistingPathTokenReference> token;
        std::u16string text;
        bool isFile = false;
    };
    struct CreatedPathToken
    {
        std::shared_ptr<NewPathTokenReference> token;
        std::uint64_t generation = 0;
    };
    std::vector<TakenPathToken> m_takenPathTokens;
    std::vector<CreatedPathToken> m_createdPathTokens;
    WriterMap<ComputerTextKey, std::shared_ptr<UserReference>, ComputerTextLess> m_users;
    WriterMap<ComputerTextKey, std::shared_ptr<UserGroupReference>, ComputerTextLess> m_userGroups;
    WriterQueue<std::shared_ptr<ModuleReference>> m_moduleReferences;
    WriterMap<ModulePathKey, ModulePath> m_modulePaths;
    WriterHashMap<std::shared_ptr<ModuleReference>, utils::TimePoint> m_moduleFirstSeen;
    bool m_usersAdded = false;
};

}  // namespace eventwriter
