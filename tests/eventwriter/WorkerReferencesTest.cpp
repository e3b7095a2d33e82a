/*
 * Checks the per-worker store of references to path names, modules, users, groups and processes.
 * Each getter first tries what the worker already holds and turns to the database on a miss, and
 * the counters in stats show which of the two happened. For running processes the caller also
 * passes a cache, the ends recorded in the batch and a list that receives processes whose stored
 * end has to be cleared. The second fixture adds a stored module and process rows for those tests.
 */
#include <gtest/gtest.h>

#include <memory>
#include <memory_resource>
#include <string>

#include "EventReferencesDb.h"
#include "common/utils/ITimeSource.h"
#include "db/manager/ConnectionManager.h"
#include "events/model/PrefixedPath.h"
#include "events/model/ProcessInfo.h"
#include "events/model/UserInfo.h"
#include "eventwriter/ETWCacheStats.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/NewModuleReference.h"
#include "eventwriter/NewUserReference.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/SqlWriterRetry.h"
#include "eventwriter/UserGroupReference.h"
#include "eventwriter/WorkerReferences.h"

using events::PrefixedPath;
using events::ProcessInfo;
using events::UserInfo;

namespace
{

// Builds the store on a real connection manager for the database of the base fixture. The worker's
// computer id is 7, which is why keys and stored rows below use that number.
class WorkerReferencesDb : public vqtest::EventReferencesDb
{
protected:
    WorkerReferencesDb()
        : connections(log, std::make_unique<dbc::my_sql::DriverImpl>(), database.settings(), nullptr, false, false,
                      false, utils::defaultTimeSource()),
          retry(log, connections, *catalogue),
          references(&arena, retry, &stats, 7)
    {
    }

    // The order of these members matters: retry is built from connections, and references takes
    // the arena, retry and the address of stats. Members are built from top to bottom and
    // destroyed in reverse, so references has to stay last.
    std::pmr::monotonic_buffer_resource arena;
    dbc::ConnectionManager connections;
    eventwriter::SqlWriterRetry retry;
    eventwriter::ETWCacheStats stats;
    eventwriter::WorkerReferences references;
};

// Fills each requested digest with one repeated byte, so equal seeds give equal hashes and
// different seeds give different ones. A hash that is not requested stays absent, which is not the
// same as a digest of zeros.
utils::UniqueModuleIdentifier workerReferencesModule(std::uint8_t seed, bool sha1, bool sha256)
{
    utils::UniqueModuleIdentifier identifier;
    if (sha1)
    {
        utils::UniqueModuleIdentifier::Sha1Digest digest{};
        digest.fill(seed);
        identifier.sha1 = digest;
    }
    if (sha256)
    {
        utils::UniqueModuleIdentifier::Sha256Digest digest{};
        digest.fill(seed);
        identifier.sha256 = digest;
    }
    return identifier;
}

TEST_F(WorkerReferencesDb, EachNameIsLookedUpOnceAndSharedByItsRows)
{
    const PrefixedPath path(0, u"windows\\system32\\cmd.exe");
    const eventwriter::PathTokens tokens = references.getPathTokens(path);
    EXPECT_EQ(tokens.locationKind, 0);
    // One path costs two look-ups, one for its file name and one for its directory; the second
    // call for the same path then counts two hits.
    EXPECT_EQ(stats.pathTokenMisses, 2);
    const eventwriter::PathTokens again = references.getPathTokens(path);
    EXPECT_EQ(again.fileName, tokens.fileName);
    EXPECT_EQ(again.directory, tokens.directory);
    EXPECT_EQ(stats.pathTokenHits, 2);
    // A file name and a directory of the same text are different tokens.
    EXPECT_NE(references.getPathToken(u"cmd.exe", false), tokens.fileName);

    tokens.directory->save(*connection, *catalogue);
    // The split falls after the last backslash, and the directory keeps that backslash.
    EXPECT_EQ(single("SELECT mdName FROM modules_directory"), "windows\\system32\\");
}

TEST_F(WorkerReferencesDb, ModulesAreCreatedOnceAndFoundByEitherHash)
{
    bool created = false;
    const auto identifier = workerReferencesModule(1, true, true);
    auto module = references.getOrCreateModule(identifier, true, false, nullptr, &created);
    EXPECT_TRUE(created);
    ASSERT_EQ(references.moduleReferences().size(), 1u);
    // Only the SHA-1 is given this time, yet it has to lead to the module that was created with
    // both hashes.
    EXPECT_EQ(references.getOrCreateModule(workerReferencesModule(1, true, false), false, false, nullptr, &created),
              module);
    EXPECT_FALSE(created);
    EXPECT_EQ(references.moduleReferences().size(), 1u);
    EXPECT_EQ(stats.sha1Misses, 1);
    EXPECT_EQ(stats.sha1Hits, 1);

    // A module stored by another writer under its SHA-1 only is found, and not created again.
    eventwriter::NewModuleReference stored(workerReferencesModule(2, true, false), false, false, nullptr);
    ASSERT_TRUE(stored.insert(*connection, *catalogue));
    // The reverse case: the search has both hashes while the row has a SHA-1 only, so a look-up
    // that insisted on both would miss it.
    auto found = references.getModuleByHash(workerReferencesModule(2, true, true));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getId(), stored.getId());
    // This getter never creates a module; an unknown hash gives null and the caller has to handle
    // it.
    EXPECT_EQ(references.getModuleByHash(workerReferencesModule(3, true, false)), nullptr);
}

TEST_F(WorkerReferencesDb, ModulesSeenAtPathsKeepTheirEarliestTimeAndPaths)
{
    const auto identifier = workerReferencesModule(4, true, false);
    eventwriter::NewModuleReference stored(identifier, false, false, nullptr);
    // Stored before the first registration, so the worker meets the module as an existing one.
    // That is what lets its path be of interest further down.
    ASSERT_TRUE(stored.insert(*connection, *catalogue));
    const PrefixedPath dll(0, u"windows\\system32\\kernel32.dll");
    auto module =
        references.registerModuleAtPath(utils::TimePoint(utils::Ticks(500)), identifier, false, false, dll, 1);
    references.registerModuleAtPath(utils::TimePoint(utils::Ticks(200)), identifier, false, false, dll, 1);
    references.registerModuleAtPath(utils::TimePoint(utils::Ticks(900)), identifier, false, false, dll, 1);
    // The times arrive as 500, 200 and 900. The second lowers the stored value and the third must
    // not raise it again, so batches may deliver events out of order.
    EXPECT_EQ(references.moduleFirstSeen().at(module), utils::TimePoint(utils::Ticks(200)));
    // Three sightings at the same path make one entry.
    ASSERT_EQ(references.modulePaths().size(), 1u);
    EXPECT_TRUE(references.modulePaths().begin()->second.pathOfInterest);

    // A new module's path is recorded but not of interest; a prefixed kind with no path records none.
    references.registerModuleAtPath(utils::TimePoint(utils::Ticks(1)), workerReferencesModule(5, true, false), false,
                                    false, dll, 1);
    // The path text is the same as before, so the second entry shows that paths are recorded per
    // module.
    EXPECT_EQ(references.modulePaths().size(), 2u);
    references.registerModuleAtPath(utils::TimePoint(utils::Ticks(1)), identifier, false, false, PrefixedPath(64, u""),
                                    1);
    EXPECT_EQ(references.modulePaths().size(), 2u);
}

TEST(WorkerReferences, PathsOfInterest)
{
    struct Case
    {
        bool newModule;
        std::int32_t selector;
        std::int32_t kind;
        std::u16string fileName;
        bool expected;
    };
    // A path counts only for a module that is not new and with selector 1. For kind 0 the last
    // three characters decide, in either case of letters: dll, exe, mui, cpl, drv or sys. No dot
    // is asked for, so plain "dll" passes, while "ll" is too short to match. Kinds 64 and 270 pass
    // with names that have no such ending, and kind 102 does not.
    const std::vector<Case> cases = {
        {false, 1, 0, u"KERNEL32.DLL", true}, {false, 1, 0, u"setup.Exe", true}, {false, 1, 0, u"x.mui", true},
        {false, 1, 0, u"a.cpl", true},        {false, 1, 0, u"b.drv", true},     {false, 1, 0, u"c.SYS", true},
        {false, 1, 0, u"notes.txt", false},   {false, 1, 0, u"ll", false},       {false, 1, 64, u"bash", true},
        {false, 1, 270, u"x", true},          {false, 1, 102, u"x", false},      {true, 1, 0, u"a.dll", false},
        {false, 2, 0, u"a.dll", false},       {false, 1, 0, u"dll", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eventwriter::WorkerReferences::isPathOfInterest(c.newModule, c.selector, c.kind, c.fileName),
                  c.expected)
            << std::string(c.fileName.begin(), c.fileName.end()) << " kind " << c.kind;
}

TEST_F(WorkerReferencesDb, UsersAndGroupsAreKeyedPerComputer)
{
    UserInfo alice;
    alice.userName = u"alice";
    alice.sid = u"S-1-5-21-1";
    alice.sidNameUse = 1;
    auto user = references.getUserReference(alice);
    EXPECT_TRUE(references.usersAdded());
    EXPECT_EQ(stats.userMisses, 1);
    UserInfo renamed = alice;
    renamed.userName = u"alice2";
    // The key is the SID and not the name, so the renamed user hits the same object. The hit also
    // carries the new name over, which the check of name() below relies on.
    EXPECT_EQ(references.getUserReference(renamed), user);
    EXPECT_EQ(stats.userHits, 1);
    auto* created = dynamic_cast<eventwriter::NewUserReference*>(user.get());
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->name(), u"alice2");
    EXPECT_EQ(created->computerId(), 7);

    auto group = references.getUserGroupReference(u"S-1-5-32-544", u"Administrators", 4);
    // The empty name does not matter for the match, because the SID is the same.
    EXPECT_EQ(references.getUserGroupReference(u"S-1-5-32-544", u"", 4), group);
    // Name use 3 belongs to no computer, so its key holds -1 where the local group has 7, and the
    // same SID gives a second group.
    auto domainGroup = references.getUserGroupReference(u"S-1-5-32-544", u"Administrators", 3);
    EXPECT_NE(domainGroup, group);
}

}  // namespace

namespace
{

// Adds what a process look-up needs: a stored image module, a cache and the two collections that
// getRunningProcess works with. Each test starts with them empty.
class WorkerReferencesProcessDb : public WorkerReferencesDb
{
protected:
    WorkerReferencesProcessDb() : module(workerReferencesModule(9, true, false), false, false, nullptr)
    {
        module.insert(*connection, *catalogue);
    }

    // The stop and realStop arguments are pasted into the statement as SQL, so the caller writes
    // NULL bare and puts a time in its own quotes. The parent, owner, start time and depth are the
    // same for each row.
    void storeProcess(std::int64_t id, std::uint32_t pid, const std::string& stop, const std::string& realStop,
                      std::int32_t flags)
    {
        run(*connection, "INSERT INTO processes (systemPid, moduleId, clientId, start, stop, realStop, parentId, "
                         "ownerId, flags, depth, cmdLineId, p_last_used, processId) VALUES (" +
                             std::to_string(pid) + ", " + std::to_string(module.getId()) +
                             ", 7, '2024-05-01 10:00:00', " + stop + ", " + realStop + ", 10000000001, 1, " +
                             std::to_string(flags) + ", 2, 1, '2024-05-01', " + std::to_string(id) + ")");
    }

    ProcessInfo info(std::uint32_t pid, std::int64_t key)
    {
        ProcessInfo process;
        process.pid = pid;
        process.uniqueIdentifier = key;
        process.imageIdentity = workerReferencesModule(9, true, false);
        // In ticks of 100 ns this is 1714557600 seconds, or 2024-05-01 10:00:00 UTC. It has to
        // agree with the start that storeProcess writes, as both describe the same process.
        process.startTime = utils::TimePoint(utils::Ticks(17145576000000000));
        return process;
    }

    eventwriter::NewModuleReference module;
    eventwriter::ProcessCache cache{1'000'000, 1'000'000,
                                    eventwriter::ProcessCache::clockOf(utils::defaultTimeSource())};
    eventwriter::ProcessEnds ends;
    std::vector<std::shared_ptr<ProcessReference>> cleared;
};

TEST_F(WorkerReferencesProcessDb, ARunningProcessComesFromTheDatabaseOnceThenFromTheCache)
{
    storeProcess(10000000010, 100, "NULL", "NULL", 2);
    auto process = info(100, 1);
    // The row has no stop time, so the process counts as running even though allowEnded is false.
    auto found = references.getRunningProcess(cache, ends, cleared, process, false);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->getId(), 10000000010);
    EXPECT_EQ(found->getDepth(), 2);
    EXPECT_EQ(found->getParent()->getId(), 10000000001);
    // The look-up also writes to the data passed in: the stored flags value 2 comes back as the
    // compromised mark.
    EXPECT_TRUE(process.compromised);
    EXPECT_EQ(stats.processesFromDatabase, 1);
    EXPECT_EQ(cache.processCount(), 1u);
    EXPECT_TRUE(cleared.empty());
    // The same object again, and counted as a hit, so the database was not asked a second time.
    EXPECT_EQ(references.getRunningProcess(cache, ends, cleared, process, false), found);
    EXPECT_EQ(stats.processHits, 1);
}

TEST_F(WorkerReferencesProcessDb, EndedProcessesCountOnlyWhenAllowed)
{
    // A stop time together with realStop 1 marks a true end. The row is there, but the first call
    // below must not return it.
    storeProcess(10000000011, 200, "'2024-05-01 11:00:00'", "1", 0);
    auto process = info(200, 2);
    EXPECT_EQ(references.getRunningProcess(cache, ends, cleared, process, false), nullptr);
    auto ended = references.getRunningProcess(cache, ends, cleared, process, true);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->getId(), 10000000011);
    // An ended process does not join the cache.
    EXPECT_EQ(cache.processCount(), 0u);

    // A stored end that was no real end: the process runs again and its end is to be cleared.
    storeProcess(10000000012, 300, "'2024-05-01 11:00:00'", "0", 0);
    auto again = info(300, 3);
    auto running = references.getRunningProcess(cache, ends, cleared, again, false);
    ASSERT_NE(running, nullptr);
    // The list is how the caller learns of the stored end that must be removed; the look-up itself
    // only reports the process.
    ASSERT_EQ(cleared.size(), 1u);
    EXPECT_EQ(cleared.front(), running);
    EXPECT_FALSE(again.compromised);
}

TEST_F(WorkerReferencesProcessDb, AnEndRecordedInTheBatchIsFoundWithoutTheDatabase)
{
    auto process = info(400, 4);
    // This process has no row in the table, so finding it at all proves that the answer came from
    // the recorded ends.
    auto ended = std::make_shared<eventwriter::ExistingProcessReference>(
        10000000099, 0, 1, nullptr, references.getModuleByHash(process.imageIdentity));
    // The key is made from the process data in the same way as for the look-up; a key built by
    // hand could miss the entry.
    ends.emplace(eventwriter::ProcessKey::of(process), eventwriter::ProcessEnd{ended, 1});
    EXPECT_EQ(references.getRunningProcess(cache, ends, cleared, process, true), ended);
    EXPECT_EQ(stats.processMisses, 0);
    // Without allowEnded the database is asked, and has nothing.
    EXPECT_EQ(references.getRunningProcess(cache, ends, cleared, process, false), nullptr);
    EXPECT_EQ(stats.processMisses, 1);
}

}  // namespace
