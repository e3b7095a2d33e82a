/*
 * Turns the names, modules, users, groups and earlier processes that events mention into shared
 * reference objects. Names and modules are sought in the worker's maps, then in the server's
 * stored rows if there are any, then in the database; users and groups skip the middle step. What
 * comes from the stored rows is also put on a "taken" list, and the two check methods correct a
 * stale id inside the shared object, so rows already holding it see the new id. A batch therefore
 * gathers its references first, runs the checks before ids are written, and shares its new names
 * after its last step.
 */
#include "eventwriter/WorkerReferences.h"

#include <algorithm>
#include <array>
#include <cwctype>
#include <string>
#include <unordered_set>
#include <utility>

#include "common/memory/LoggingMemoryResource.h"
#include "common/reporting/IReporting.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/model/UserInfo.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/ExistingModuleReference.h"
#include "eventwriter/ExistingPathTokenReference.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/NewModuleReference.h"
#include "eventwriter/NewPathTokenReference.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlWriterRetry.h"
#include "eventwriter/StatementRowGroups.h"
#include "eventwriter/StoredModules.h"
#include "eventwriter/StoredPathTokens.h"
#include "eventwriter/UserGroupReference.h"
#include "eventwriter/UserReference.h"

using events::PrefixedPath;
using events::ProcessInfo;
using events::UserInfo;

namespace eventwriter
{

namespace
{

// Location kinds of paths written with "/" separators.
bool workerReferencesSlashKind(std::int32_t kind) noexcept
{
    // Both ranges include their ends: 101 and 270 count as slash kinds, 102 and 255 do not.
    // isPathOfInterest accepts these kinds without looking at the file extension.
    return (kind >= 64 && kind <= 101) || (kind >= 256 && kind <= 270);
}

// The most module ids one check of the stored modules names.
constexpr std::size_t kWorkerReferencesCheckedPerStatement = 64;

// Folds A to Z only and leaves other code units as they are, so the result does not depend on the
// locale.
char16_t workerReferencesLower(char16_t unit) noexcept
{
    return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit - u'A' + u'a') : unit;
}

}  // namespace

// Keeps the arena, the retry wrapper and the stored collections by pointer or reference, so they
// must outlive this object. The null checks in the getters let a worker run without statistics or
// stored rows.
WorkerReferences::WorkerReferences(std::pmr::memory_resource* arena, SqlWriterRetry& retry,
                                   eventwriter::ETWCacheStats* stats, std::int32_t computerId,
                                   StoredModules* storedModules, StoredPathTokens* storedPathTokens)
    : m_arena(arena),
      m_retry(retry),
      m_stats(stats),
      m_computerId(computerId),
      m_fileNameTokens(arena),
      m_directoryTokens(arena),
      m_modulesByHash(arena),
      m_storedModules(storedModules),
      m_storedPathTokens(storedPathTokens),
      m_users(arena),
      m_userGroups(arena),
      m_moduleReferences(arena),
      m_modulePaths(arena),
      m_moduleFirstSeen(
          makeWriterHashCollection<WriterHashMap<std::shared_ptr<ModuleReference>, utils::TimePoint>>(arena))
{
}

// File names and directories have separate maps, so the same text used as both gives two
// references. The text is copied where it is kept; the caller's view need only last for the call.
std::shared_ptr<PathTokenReference> WorkerReferences::getPathToken(std::u16string_view text, bool isFile)
{
    TokenMap& map = isFile ? m_fileNameTokens : m_directoryTokens;
    if (const auto found = map.find(text); found != map.end())
    {
        if (m_stats)
            ++m_stats->pathTokenHits;
        return found->second;
    }
    std::shared_ptr<PathTokenReference> reference;
    if (m_storedPathTokens)
    {
        // A name found here costs no query and counts as a hit below, so pathTokenMisses counts
        // the names that had to be asked of the database.
        if (const std::optional<std::int32_t> id = m_storedPathTokens->find(text, isFile))
        {
            auto existing = std::allocate_shared<eventwriter::ExistingPathTokenReference>(
                vqalloc::track::LoggingAllocator<eventwriter::ExistingPathTokenReference>{}, *id);
            // The list and the map share one object. When checkStoredPathTokens later sets another
            // id on it, the map and the rows that hold it follow without being touched.
            m_takenPathTokens.push_back(TakenPathToken{existing, std::u16string(text), isFile});
            map.emplace(WriterU16String(text, m_arena), existing);
            if (m_stats)
                ++m_stats->pathTokenHits;
            return existing;
        }
    }
    // Read before the query, so the number passed on with the result describes the stored names as
    // they were when the look-up began, not after it.
    const std::uint64_t generation = m_storedPathTokens ? m_storedPathTokens->generation() : 0;
    // The wrapper may run the callback again, so it does nothing but assign the result; a repeated
    // run simply replaces it.
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        reference = PathTokenReference::find(*connection, m_retry.statements(), text, isFile);
    });
    if (m_storedPathTokens)
    {
        // The type of the result tells the two cases apart. A new name has no id to share yet and
        // waits, with its generation, for shareStoredPathTokens; a name the database already had
        // can join the stored names at once.
        if (auto created = std::dynamic_pointer_cast<NewPathTokenReference>(reference))
            m_createdPathTokens.push_back(CreatedPathToken{std::move(created), generation});
        else
            m_storedPathTokens->add(text, isFile, reference->getId(), generation);
    }
    map.emplace(WriterU16String(text, m_arena), reference);
    if (m_stats)
        ++m_stats->pathTokenMisses;
    return reference;
}

// Both parts go through getPathToken, so paths in one directory share its directory reference and
// two paths can be compared later by their token pointers.
PathTokens WorkerReferences::getPathTokens(const PrefixedPath& path)
{
    PathTokens tokens;
    tokens.locationKind = static_cast<std::int32_t>(path.kind);
    tokens.fileName = getPathToken(PathTokens::fileNamePart(path), true);
    tokens.directory = getPathToken(PathTokens::directoryPart(path), false);
    return tokens;
}

std::shared_ptr<ModuleReference> WorkerReferences::getModuleByHash(const utils::UniqueModuleIdentifier& identifier)
{
    // Modules created but not yet inserted are in this index too, so a reference returned from
    // here may still have the id -1.
    if (auto* entry = m_modulesByHash.findReconciled(identifier))
    {
        if (m_stats)
            ++m_stats->sha1Hits;
        return entry->data;
    }
    if (m_storedModules)
    {
        if (const std::optional<StoredModules::Row> row = m_storedModules->find(identifier))
        {
            if (m_stats)
                ++m_stats->sha1Hits;
            auto module = std::allocate_shared<eventwriter::ExistingModuleReference>(
                vqalloc::track::LoggingAllocator<eventwriter::ExistingModuleReference>{}, row->id, row->identifier);
            // Indexed under the identifier of the stored row, which need not equal the one asked
            // for. The one asked for is kept in the taken list, because checkStoredModules repeats
            // the look-up with it if the row is gone.
            m_modulesByHash.insert(module->getIdentifier(), module);
            m_takenModules.push_back(TakenModule{module, identifier});
            return module;
        }
    }
    // Counted before the query, so a module the database lacks is a miss as well. Such a result is
    // not remembered: the next call for it queries again, unless getOrCreateModule has indexed a
    // new module meanwhile.
    if (m_stats)
        ++m_stats->sha1Misses;
    // As for path tokens, the generation must be read before the query whose result it
    // accompanies.
    const std::uint64_t generation = m_storedModules ? m_storedModules->generation() : 0;
    std::shared_ptr<ModuleReference> module;
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        module = ModuleReference::findByHash(*connection, m_retry.statements(), identifier);
    });
    if (module)
    {
        m_modulesByHash.insert(module->getIdentifier(), module);
        if (m_storedModules)
            m_storedModules->add(StoredModules::Row{module->getId(), module->getIdentifier()}, generation);
    }
    return module;
}

void WorkerReferences::checkStoredModules()
{
    if (m_takenModules.empty())
        return;
    // Emptying the member first means that each taken module is checked in one call only, and that
    // modules taken afterwards start a new list.
    const std::vector<TakenModule> taken = std::exchange(m_takenModules, {});
    std::unordered_set<std::int64_t> present;
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        // A repeated run starts again from the first group, so ids collected by an earlier attempt
        // must not remain.
        present.clear();
        for (std::size_t begin = 0; begin < taken.size(); begin += kWorkerReferencesCheckedPerStatement)
        {
            const std::size_t count = std::min(kWorkerReferencesCheckedPerStatement, taken.size() - begin);
            // The number of marks comes from the group rather than the exact count, so that few
            // statement texts are needed and the cached ones are reused.
            const std::size_t group = statementRowGroup(count);
            const std::string marks = statementRowsText(group, "?", ", ?");
            auto select = connection->prepareCachedStatement(m_retry.statements().formatStatement(
                dbc::sqlStatement<"WRITER_GET_STORED_MODULE_IDS">(), dbc::SqlFragment(marks)));
            // Places beyond the count repeat the last id, which cannot change the set of ids
            // found. With 70 modules the second pass has begin 64 and count 6; were its group 8,
            // places 6 and 7 would both take entry 69.
            for (std::size_t i = 0; i < group; ++i)
                select->setInt64(static_cast<std::uint32_t>(i), taken[begin + std::min(i, count - 1)].module->getId());
            auto rows = select->executeQuery();
            while (rows && rows->next())
                present.insert(rows->getInt64(0));
        }
    });
    for (const TakenModule& entry : taken)
    {
        ExistingModuleReference& module = *entry.module;
        if (present.contains(module.getId()))
            continue;
        // Deleted behind this server's back since it was learned: what the database holds now counts.
        m_storedModules->forget(StoredModules::Row{module.getId(), module.getIdentifier()});
        // Kept for the message below, since setId overwrites it. The forget call above also needs
        // the old id and so has to come before setId.
        const std::int64_t staleId = module.getId();
        std::shared_ptr<ModuleReference> found;
        m_retry.retrySqlCall([&](dbc::Connection* connection) {
            // Uses the hashes the event asked with, not those of the vanished row.
            found = ModuleReference::findByHash(*connection, m_retry.statements(), entry.lookup);
        });
        if (found)
        {
            // Changing the id in place keeps the object that the index and the batch's rows
            // already share. This method does not add the row to the stored modules again.
            module.setId(found->getId());
        }
        else
        {
            // A temporary used just to insert the row and learn its id; the batch goes on with the
            // existing reference.
            NewModuleReference again(entry.lookup, false, false, nullptr);
            // The second callback lets the wrapper drop an id assigned in an attempt that did not
            // stand, so that the next attempt inserts afresh.
            m_retry.retrySqlTransaction(
                [&](dbc::Connection* connection) { again.insert(*connection, m_retry.statements()); },
                [&] { again.forgetId(); });
            module.setId(again.getId());
        }
        m_retry.reporting().debug("SqlWriter: module {} was gone from the database, stored as {}", staleId,
                                  module.getId());
    }
}

void WorkerReferences::checkStoredPathTokens()
{
    if (m_takenPathTokens.empty())
        return;
    const std::vector<TakenPathToken> taken = std::exchange(m_takenPathTokens, {});
    std::vector<const TakenPathToken*> files;
    std::vector<const TakenPathToken*> directories;
    // The two lists point into taken, which is const and lives to the end of the method, so the
    // pointers stay valid.
    for (const TakenPathToken& entry : taken)
        (entry.isFile ? files : directories).push_back(&entry);
    // Present ids, by kind: file names first. Both lists of a statement take the same group of ids, so that
    // a few prepared texts serve every batch; a kind with none at hand takes an id no row has.
    std::unordered_set<std::int32_t> present[2];
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        present[0].clear();
        present[1].clear();
        // The longer list sets the number of passes. With 70 files and 10 directories the first
        // pass checks 64 and 10, the second 6 and 0.
        for (std::size_t begin = 0; begin < std::max(files.size(), directories.size());
             begin += kWorkerReferencesCheckedPerStatement)
        {
            // The test against the size comes first because the subtraction is unsigned and would
            // wrap once begin has passed the end of the shorter list.
            const auto slice = [&](const std::vector<const TakenPathToken*>& all) {
                return begin < all.size() ? std::min(kWorkerReferencesCheckedPerStatement, all.size() - begin)
                                          : std::size_t{0};
            };
            const std::size_t counts[2] = {slice(files), slice(directories)};
            const std::size_t group = statementRowGroup(std::max(counts[0], counts[1]));
            const std::string marks = statementRowsText(group, "?", ", ?");
            auto select = connection->prepareCachedStatement(
                m_retry.statements().formatStatement(dbc::sqlStatement<"WRITER_GET_STORED_PATH_TOKEN_IDS">(),
                                                     dbc::SqlFragment(marks), dbc::SqlFragment(marks)));
            // Runs on across both kinds and is not reset: file names fill parameters 0 to group -
            // 1, directories group to 2 * group - 1, in the order of the two mark lists.
            std::uint32_t index = 0;
            for (const std::size_t kind : {0u, 1u})
            {
                const std::vector<const TakenPathToken*>& all = kind == 0 ? files : directories;
                // As with modules, spare places repeat the last id of the kind. The test for a
                // zero count must come first, since counts[kind] - 1 would wrap.
                for (std::size_t i = 0; i < group; ++i)
                    select->setInt32(
                        index++, counts[kind] == 0 ? -1 : all[begin + std::min(i, counts[kind] - 1)]->token->getId());
            }
            auto rows = select->executeQuery();
            // The first column gives the kind, 1 for a file name, and the second the id. The sets
            // stay apart so that an id found as a directory does not vouch for a file name with
            // the same number.
            while (rows && rows->next())
                present[rows->getInt32(0) == 1 ? 0 : 1].insert(rows->getInt32(1));
        }
    });
    for (const TakenPathToken& entry : taken)
    {
        ExistingPathTokenReference& token = *entry.token;
        if (present[entry.isFile ? 0 : 1].contains(token.getId()))
            continue;
        // Deleted behind this server's back since it was learned: what the database holds now counts.
        m_storedPathTokens->forget(entry.text, entry.isFile);
        const std::int32_t staleId = token.getId();
        // Read after the forget and before the look-up, so the add below carries the state in
        // which the look-up began.
        const std::uint64_t generation = m_storedPathTokens->generation();
        std::shared_ptr<PathTokenReference> found;
        m_retry.retrySqlCall([&](dbc::Connection* connection) {
            // Look-up and save share one callback, so a retry looks the name up again instead of
            // saving the object of a failed attempt. For a name without a row, save is what gives
            // it the id used below.
            found = PathTokenReference::find(*connection, m_retry.statements(), entry.text, entry.isFile);
            found->save(*connection, m_retry.statements());
        });
        token.setId(found->getId());
        m_storedPathTokens->add(entry.text, entry.isFile, token.getId(), generation);
        m_retry.reporting().debug("SqlWriter: {} name {} was gone from the database, stored as {}",
                                  entry.isFile ? "file" : "directory", staleId, token.getId());
    }
}

void WorkerReferences::shareStoredPathTokens()
{
    if (!m_storedPathTokens)
        return;
    // A name not saved yet (its rows wait for a later batch) stays for the next time.
    std::erase_if(m_createdPathTokens, [&](const CreatedPathToken& entry) {
        if (entry.token->getId() == -1)
            return false;
        // Passes the generation kept since getPathToken's look-up, possibly from an earlier batch,
        // rather than the current one.
        m_storedPathTokens->add(entry.token->text(), entry.token->isFile(), entry.token->getId(), entry.generation);
        return true;
    });
}

void WorkerReferences::addKnownModule(const std::shared_ptr<ModuleReference>& module)
{
    // An entry already in the index wins, because rows may hold that reference. A module added
    // here is not on the taken list, so checkStoredModules does not look at it.
    if (!module || m_modulesByHash.findReconciled(module->getIdentifier()))
        return;
    m_modulesByHash.insert(module->getIdentifier(), module);
}

std::shared_ptr<ModuleReference> WorkerReferences::getOrCreateModule(const utils::UniqueModuleIdentifier& identifier,
                                                                     bool firstAttribute, bool secondAttribute,
                                                                     std::shared_ptr<PathTokenReference> fileNameToken,
                                                                     bool* created)
{
    auto module = getModuleByHash(identifier);
    // Set before the early return, so the caller's flag is written in both outcomes. True means
    // that neither the index, the stored modules nor the database had the module.
    if (created)
        *created = !module;
    if (module)
        return module;
    // The attributes and the file-name token matter for a new module only; for one that was found
    // they are ignored.
    module = std::allocate_shared<eventwriter::NewModuleReference>(
        vqalloc::track::LoggingAllocator<eventwriter::NewModuleReference>{}, identifier, firstAttribute,
        secondAttribute, std::move(fileNameToken));
    // Queued and indexed together: a second request for the same hashes finds the index entry and
    // does not queue the module again.
    m_moduleReferences.push_back(module);
    m_modulesByHash.insert(identifier, module);
    return module;
}

bool WorkerReferences::isPathOfInterest(bool newModule, std::int32_t selector, std::int32_t locationKind,
                                        std::u16string_view fileName) noexcept
{
    if (newModule || selector != 1)
        return false;
    if (workerReferencesSlashKind(locationKind))
        return true;
    // Guards the substr below, whose start would wrap for a name shorter than three units.
    if (fileName.size() < 3)
        return false;
    static constexpr std::array<std::u16string_view, 6> kExtensions = {u"dll", u"exe", u"mui", u"cpl", u"drv", u"sys"};
    // Compares just the last three units, without asking for a dot: "Setup.DLL" gives "DLL", which
    // folds to "dll" and matches, and so would "mydll".
    const std::u16string_view tail = fileName.substr(fileName.size() - 3);
    for (const auto extension : kExtensions)
    {
        bool same = true;
        for (std::size_t i = 0; i < 3 && same; ++i)
            same = workerReferencesLower(tail[i]) == extension[i];
        if (same)
            return true;
    }
    return false;
}

std::shared_ptr<ModuleReference> WorkerReferences::registerModuleAtPath(utils::TimePoint eventTime,
                                                                        const utils::UniqueModuleIdentifier& identifier,
                                                                        bool firstAttribute, bool secondAttribute,
                                                                        const PrefixedPath& path,
                                                                        const PathTokens& tokens, std::int32_t selector)
{
    bool created = false;
    auto module = getOrCreateModule(identifier, firstAttribute, secondAttribute, tokens.fileName, &created);
    // Events may come out of time order, so the earliest time is kept: times 5, 2 and 7 for one
    // module leave 2.
    auto [seen, inserted] = m_moduleFirstSeen.try_emplace(module, eventTime);
    if (!inserted && eventTime < seen->second)
        seen->second = eventTime;

    const auto kind = static_cast<std::int32_t>(path.kind);
    // For these kinds an empty relative path names no place to record. The module and its
    // first-seen time above are kept all the same.
    if ((kind == 0 || kind == 64 || kind == 256) && path.relativePath().empty())
        return module;
    // The created flag is true just for the call that made the module. A new module seen twice at
    // "a.dll" with selector 1 gives false the first time and true the second.
    const bool ofInterest = isPathOfInterest(created, selector, kind, PathTokens::fileNamePart(path));
    // Pointers can serve as the key because equal texts share one token and equal hashes one
    // module. The record stored beside the key owns all three objects, so their addresses are not
    // reused while the entry exists.
    const ModulePathKey key{module.get(), tokens.locationKind, tokens.directory.get(), tokens.fileName.get()};
    auto [entry, added] = m_modulePaths.try_emplace(
        key, ModulePath{module, tokens.locationKind, tokens.directory, tokens.fileName, ofInterest});
    // Once true the mark stays, whatever later sightings of the same path say.
    if (!added)
        entry->second.pathOfInterest = entry->second.pathOfInterest || ofInterest;
    return module;
}

std::shared_ptr<ModuleReference> WorkerReferences::registerModuleAtPath(utils::TimePoint eventTime,
                                                                        const utils::UniqueModuleIdentifier& identifier,
                                                                        bool firstAttribute, bool secondAttribute,
                                                                        const PrefixedPath& path, std::int32_t selector)
{
    // Tokens come before the module, since a new module takes the file-name token when it is
    // constructed.
    const PathTokens tokens = getPathTokens(path);
    return registerModuleAtPath(eventTime, identifier, firstAttribute, secondAttribute, path, tokens, selector);
}

std::shared_ptr<UserReference> WorkerReferences::getUserReference(const UserInfo& user)
{
    const UserReference::Key key = UserReference::keyFor(user, m_computerId);
    // A pair with a view instead of an owned string; ComputerTextLess compares it with the stored
    // keys directly, so a hit copies no text into the arena.
    const std::pair<std::int32_t, std::u16string_view> lookup{key.computerId, key.text};
    if (const auto found = m_users.find(lookup); found != m_users.end())
    {
        if (m_stats)
            ++m_stats->userHits;
        // The key may be a SID while the names differ from event to event, so the shared reference
        // is told the names of each later event too.
        found->second->setName(user.userName);
        found->second->setPrincipalName(user.userPrincipalName);
        return found->second;
    }
    if (m_stats)
        ++m_stats->userMisses;
    std::shared_ptr<UserReference> reference;
    bool created = false;
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        reference = UserReference::find(*connection, m_retry.statements(), key, user, &created);
    });
    // Only ever raised here; it stays set over further look-ups until clearUsersAdded is called.
    if (created)
        m_usersAdded = true;
    m_users.emplace(ComputerTextKey(key.computerId, WriterU16String(key.text, m_arena)), reference);
    return reference;
}

std::shared_ptr<UserGroupReference>
WorkerReferences::getUserGroupReference(std::u16string_view sid, std::u16string_view groupName, std::int32_t sidNameUse)
{
    // The SID-name-use can change which computer the group belongs to, so the computer id must be
    // settled before the key is built. On a hit the group name passed in is not used.
    const std::int32_t computerId = UserGroupReference::computerIdFor(sidNameUse, m_computerId);
    const std::pair<std::int32_t, std::u16string_view> lookup{computerId, sid};
    if (const auto found = m_userGroups.find(lookup); found != m_userGroups.end())
        return found->second;
    std::shared_ptr<UserGroupReference> reference;
    m_retry.retrySqlCall([&](dbc::Connection* connection) {
        reference = UserGroupReference::find(*connection, m_retry.statements(), computerId, sid, groupName, sidNameUse);
    });
    m_userGroups.emplace(ComputerTextKey(computerId, WriterU16String(sid, m_arena)), reference);
    return reference;
}

std::shared_ptr<::ProcessReference>
WorkerReferences::getRunningProcess(ProcessCache& cache, const ProcessEnds& processEnds,
                                    std::vector<std::shared_ptr<::ProcessReference>>& clearedProcessEnds,
                                    ProcessInfo& info, bool allowEnded)
{
    // Cached processes come first and need neither a module look-up nor a query.
    std::shared_ptr<::ProcessReference> result = cache.find(info);
    if (result)
    {
        if (m_stats)
            ++m_stats->processHits;
    }
    else
    {
        const auto [first, last] = processEnds.equal_range(ProcessKey::of(info));
        if (allowEnded)
        {
            // Walks the range backwards, so the last matching entry wins. The step back comes
            // before the access because last points past the range.
            for (auto entry = last; entry != first;)
            {
                --entry;
                const auto module = entry->second.reference ? entry->second.reference->getModule() : nullptr;
                // The process key alone is not enough: the image must match too, or the entry
                // belongs to another process with the same key.
                if (module && module->getIdentifier() == info.imageIdentity)
                    return entry->second.reference;
            }
        }
        const auto module = getModuleByHash(info.imageIdentity);
        // The query needs the module's id. A module without one is not in the database yet, so no
        // stored process can name it, and the query and its miss count are skipped.
        if (!module || module->getId() == -1)
            return nullptr;
        if (m_stats)
            ++m_stats->processMisses;
        std::optional<::ProcessReference::StoredRow> row;
        m_retry.retrySqlCall([&](dbc::Connection* connection) {
            row =
                ::ProcessReference::findStored(*connection, m_retry.statements(), info, m_computerId, module->getId());
        });
        if (!row)
            return nullptr;
        if (m_stats)
            ++m_stats->processesFromDatabase;
        if (!allowEnded)
        {
            if (row->ended)
                return nullptr;
            // The database may not know of an end recorded in this batch, so its row can still
            // look like a running process. A recorded end with the same id rules it out.
            for (auto entry = first; entry != last; ++entry)
                if (entry->second.endKind != 0 && entry->second.reference &&
                    entry->second.reference->getId() == row->id)
                    return nullptr;
        }
        result = eventwriter::ExistingProcessReference::fromStoredRow(*row, module);
        // Ended processes stay out of the cache, which would otherwise return them to callers that
        // asked for a running one.
        if (!row->ended)
        {
            cache.add(info, result);
            // The process runs again: its stored end is cleared by the process steps.
            if (row->hasStoredEnd)
                clearedProcessEnds.push_back(result);
        }
    }
    // Reached by cached and database results alike. The mark is written into the caller's info,
    // which is why that parameter is not const.
    if ((result->flags & ::ProcessReference::kFlagCompromised) != 0)
        info.compromised = true;
    return result;
}

}  // namespace eventwriter
