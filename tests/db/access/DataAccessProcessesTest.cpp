/*
 * Checks what da::IProcessesData reads and writes about processes: single rows with their details,
 * children and trees, lookups by UUID, script safety and its audit records. SetUp stores the same
 * five process rows on computer 40 for every test, and a test then adjusts them with plain SQL.
 * That SQL may run before or after make(), since the data object reads the tables when it is
 * asked. A replaced catalogue statement is different: the tests call make() again after it.
 * Expected values come from the literals in SetUp and addProcess, so changing those changes many
 * tests.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/SQLException.h"
#include "db/access/AuditActor.h"
#include "db/access/IProcessesData.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "db/access/ProcessRecords.h"
#include "db/access/ProcessTree.h"
#include "db/access/ProcessUuid.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// The ids do not fit in 32 bits, so a read that cuts them short would miss its rows. They rise
// from the grand-parent to the children, and the tree tests rely on child A having a lower id than
// child B.
constexpr std::int64_t kGrandParent = 10000000001;
constexpr std::int64_t kParent = 10000000002;
constexpr std::int64_t kProcess = 10000000003;
constexpr std::int64_t kChildA = 10000000004;
constexpr std::int64_t kChildB = 10000000005;

// A computer with a small tree: grand-parent, parent, the process and two children started in the order
// B before A, so that start order and id order differ.
class DataAccessProcesses : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Group 1 stays because computer 40 is stored below it. Module 8 has only NULL details,
        // while module 7 has values for all the listed ones, so a test can tell which of the two
        // was read.
        query("DELETE FROM processes; DELETE FROM processes_statistics; DELETE FROM loaded_modules;"
              "DELETE FROM modules; DELETE FROM modules_file; DELETE FROM modules_directory; DELETE FROM files;"
              "DELETE FROM directories; DELETE FROM process_owners; DELETE FROM processes_command_lines;"
              "DELETE FROM clients_groups WHERE id <> 1;"
              "INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (40, 1, 'pc40.example.test', 0);"
              // Process images are named by module tokens; 11/12 leave 1 and 2 to the loaded modules.
              "INSERT INTO modules_file (mfId, mfName) VALUES (11, 'cmd.exe'), (12, 'explorer.exe');"
              "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'c:\\\\windows\\\\system32\\\\'),"
              " (12, 'c:\\\\users\\\\ann\\\\');"
              "INSERT INTO modules (moduleId, fileDescription, processSignerName, processSignType, ciReputation)"
              " VALUES (7, 'Command processor', 'Example Signer', 2, 80), (8, NULL, NULL, NULL, NULL);"
              "INSERT INTO process_owners (ownerId, clientId, sid, username) VALUES (3, 40, 'S-1-5-21-1', 'ann');"
              "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
              " (5, UNHEX(SHA2('cmd /c dir', 256)), 'cmd /c dir');");
        // A parent of 0 is how this root is stored. File number 2 makes it explorer.exe, through
        // file id 12.
        addProcess(kGrandParent, 0, "NULL", 2, "2026-12-01 08:00:00");
        addProcess(kParent, kGrandParent, "NULL", 2, "2026-12-01 09:00:00");
        // Of the five, only this process has a stop time, so the tests for an ended process use
        // it.
        addProcess(kProcess, kParent, "'2026-12-01 10:30:00'", 1, "2026-12-01 10:00:00");
        addProcess(kChildA, kProcess, "NULL", 1, "2026-12-01 10:20:00");
        addProcess(kChildB, kProcess, "NULL", 1, "2026-12-01 10:10:00");
        // The parent gets its own module, system id and a NULL integrity level, so that a value
        // taken from the wrong one of the two joined rows shows up.
        query("UPDATE processes SET moduleId = 8, systemPid = 512, integrityLevel = NULL WHERE processId = " +
              std::to_string(kParent));
    }

    // The stop time goes into the SQL as it is, so callers pass NULL or a literal with its own
    // quotes, while start is quoted here. The file number is raised by 10: 1 becomes file 11,
    // cmd.exe. Each row gets directory 1 for its image and 12 as working directory, so even
    // explorer.exe has a path below system32.
    static void addProcess(std::int64_t id, std::int64_t parent, const std::string& stop, int file,
                           const std::string& start)
    {
        query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, stop, parentId, ownerId,"
              " flags, fileId, dirId, mountPoint, status, depth, cmdLineId, p_last_used, currDirId,"
              " integrityLevel) VALUES (" +
              std::to_string(id) + ", 4242, 7, 40, '" + start + "', " + stop + ", " + std::to_string(parent) +
              ", 3, 9, " + std::to_string(file + 10) + ", 1, 0, 4, 2, 5, '2026-12-01', 12, 12288)");
    }
};

TEST_F(DataAccessProcesses, ProcessIsReadWithItsCountersModulesAndParent)
{
    // The six counters hold six different numbers, so two swapped columns cannot pass unnoticed.
    query("INSERT INTO processes_statistics (processId, connections, trafficSize, trafficInterval, files, registry,"
          " moduleDrops) VALUES (" +
          std::to_string(kProcess) +
          ", 1, 2, 3, 4, 5, 6);"
          "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'ntdll.dll'), (2, 'kernel32.dll');"
          "INSERT INTO loaded_modules (processId, moduleId, mfId, mdId, mountPoint) VALUES (" +
          std::to_string(kProcess) + ", 7, 1, 1, 0), (" + std::to_string(kProcess) + ", 8, 2, 1, 0)");
    auto data = make();
    const std::optional<da::Process> read = data.area<da::IProcessesData>()->getProcess(kProcess);
    ASSERT_TRUE(read);
    const da::Process& process = *read;

    EXPECT_EQ(process.processId, kProcess);
    EXPECT_EQ(process.moduleId, 7);
    // The name comes from the file id of the process row, 11, and not from module 7, which carries
    // no file name here.
    EXPECT_EQ(process.moduleName, "cmd.exe");
    EXPECT_EQ(process.modulePath, "c:\\windows\\system32\\cmd.exe");
    // tm_year counts from 1900, so 2026 reads as 126.
    EXPECT_EQ(process.start.tm_year, 126);
    EXPECT_EQ(process.start.tm_hour, 10);
    EXPECT_EQ(process.end.tm_min, 30);
    EXPECT_EQ(process.computerId, 40);
    EXPECT_EQ(process.computerName, "pc40.example.test");
    EXPECT_EQ(process.sid, "S-1-5-21-1");
    EXPECT_EQ(process.userName, "ann");
    EXPECT_EQ(process.flags, 9u);
    EXPECT_EQ(process.systemProcessId, 4242);
    EXPECT_EQ(process.cloudReputation, 80);
    // SetUp stores no popularity for module 7, and that has to stay empty instead of turning into
    // a zero.
    EXPECT_FALSE(process.cloudPopularity);
    EXPECT_EQ(process.signerName, "Example Signer");
    EXPECT_EQ(process.signType, 2);
    EXPECT_EQ(process.fileDescription, "Command processor");
    EXPECT_EQ(process.integrityLevel, 12288u);
    EXPECT_EQ(process.status, 4u);
    EXPECT_EQ(process.commandLine, "cmd /c dir");
    EXPECT_EQ(process.depth, 2u);

    EXPECT_EQ(process.connectionCount, 1u);
    EXPECT_EQ(process.outboundSize, 2u);
    EXPECT_EQ(process.outboundInterval, 3u);
    EXPECT_EQ(process.modifiedFilesCount, 4u);
    EXPECT_EQ(process.modifiedRegKeysCount, 5u);
    EXPECT_EQ(process.executableDrops, 6u);
    // The paths are compared in order: kernel32.dll comes first although ntdll.dll was inserted
    // first and has the lower file id.
    EXPECT_EQ(process.loadedModules,
              (std::vector<std::string>{"c:\\windows\\system32\\kernel32.dll", "c:\\windows\\system32\\ntdll.dll"}));

    EXPECT_EQ(process.parent.processId, kParent);
    EXPECT_EQ(process.parent.moduleId, 8);
    EXPECT_EQ(process.parent.systemProcessId, 512);
    // File id 12 of the parent's own row gives this name; the process itself would give cmd.exe.
    EXPECT_EQ(process.parent.moduleName, "explorer.exe");
}

TEST_F(DataAccessProcesses, ParentThatIsNoneOrMissingAndAbsentCounters)
{
    auto data = make();

    // No parent: the parent's ids say so and no parent name is made up; no counters read as zeros.
    const std::optional<da::Process> root = data.area<da::IProcessesData>()->getProcess(kGrandParent);
    ASSERT_TRUE(root);
    // The stored parent id 0 is passed on, while the module id and system id, which would come
    // from a parent row, are -1.
    EXPECT_EQ(root->parent.processId, 0);
    EXPECT_EQ(root->parent.moduleId, -1);
    EXPECT_EQ(root->parent.systemProcessId, -1);
    EXPECT_TRUE(root->parent.moduleName.empty());
    EXPECT_EQ(root->executableDrops, 0u);
    EXPECT_TRUE(root->loadedModules.empty());

    // A parent whose row was purged: the process itself is stored, the call still finds nothing whole.
    query("DELETE FROM processes WHERE processId = " + std::to_string(kParent));
    // getProcess needs the parent row when a parent id is stored, and getProcessBasics does not.
    // Deleting the parent therefore separates the two calls.
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcess(kProcess));
    EXPECT_TRUE(data.area<da::IProcessesData>()->getProcessBasics(kProcess));
}

TEST_F(DataAccessProcesses, UnknownProcessIsNone)
{
    auto data = make();
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessBasics(99));
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcess(99));

    // The parent without its own integrity level reads as none.
    const std::optional<da::Process> process = data.area<da::IProcessesData>()->getProcessBasics(kParent);
    ASSERT_TRUE(process);
    EXPECT_FALSE(process->integrityLevel);
    // With no stop time the end is left with a year of 0, which would mean 1900 and so cannot be
    // mistaken for a real end.
    EXPECT_FALSE(process->end.tm_year);
}

TEST_F(DataAccessProcesses, WorkingDirectoryAndChildren)
{
    auto data = make();
    // The working directory is read from currDirId, 12, and not from the image's directory, 1.
    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessWorkingDirectory(kProcess), "c:\\users\\ann\\");
    query("UPDATE processes SET currDirId = NULL WHERE processId = " + std::to_string(kChildA));
    // A process without a working directory and an unknown process give the same empty answer, so
    // a caller cannot tell them apart here.
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessWorkingDirectory(kChildA));
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessWorkingDirectory(99));

    // Child B started at 10:10 and child A at 10:20, so start order puts the higher id first.
    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessChildProcesses(kProcess),
              (std::vector<std::int64_t>{kChildB, kChildA}));
    EXPECT_TRUE(data.area<da::IProcessesData>()->getProcessChildProcesses(kChildA).empty());
}

// The API's process UUID: the id spread over bytes 0 to 5, 7 and 9, with version and variant bits between.
boost::uuids::uuid apiUuid(std::uint64_t id)
{
    boost::uuids::uuid uuid{};
    // The lowest byte of the id goes first. 10000000003 is 0x2540BE403, so bytes 0 to 4 become 03,
    // E4, 0B, 54 and 02, and bytes 5, 7 and 9 stay zero.
    const std::size_t at[] = {0, 1, 2, 3, 4, 5, 7, 9};
    for (std::size_t i = 0; i < 8; ++i)
        uuid.data[at[i]] = static_cast<std::uint8_t>(id >> (8 * i));
    // The high four bits of byte 6 hold version 8, and the top two bits of byte 8 hold the RFC
    // variant, binary 10. Both bytes are therefore skipped when the id is spread.
    uuid.data[6] = 0x80;
    uuid.data[8] = 0x80;
    // The last six bytes carry nothing of the id; filling them shows that the lookup finds the
    // process whatever they hold.
    for (std::size_t i = 10; i < 16; ++i)
        uuid.data[i] = 0xAB;
    return uuid;
}

TEST_F(DataAccessProcesses, ProcessIdFromTheApiUuid)
{
    auto data = make();
    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessIdByUuid(apiUuid(kProcess)), kProcess);
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessIdByUuid(apiUuid(kProcess + 100)));

    // An id of -1 is never a process, whatever row might carry it.
    query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used)"
          " VALUES (-1, 1, 7, 40, '2026-12-01 00:00:00', 3, 5, '2026-12-01')");
    // All 64 bits set read as -1 in a signed id. The row inserted above exists, so only a check of
    // the id itself can give the empty answer.
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessIdByUuid(apiUuid(~0ull)));

    // A check the database refuses is no unknown process: the caller hears of the failure.
    catalogue.replace(dbc::sqlStatement<"CHECK_PROCESS_EXISTS">(), "SELECT * FROM no_such_table");
    // A new data object is made after the statement was replaced, so it is built from the changed
    // catalogue.
    EXPECT_THROW(make().area<da::IProcessesData>()->getProcessIdByUuid(apiUuid(kProcess)), dbc::SQLException);
}

// Reduces a tree to its ids, so that a test can compare which nodes were reached without depending
// on the order of the map.
std::set<std::int64_t> idsOf(const da::ProcessTreeNodes& tree)
{
    std::set<std::int64_t> ids;
    for (const auto& [id, node] : tree.nodes)
        ids.insert(id);
    return ids;
}

TEST_F(DataAccessProcesses, TreeParentEntry)
{
    auto data = make();
    const std::optional<da::ProcessTreeParentInfo> read =
        data.area<da::IProcessesData>()->getProcessTreeParentInfo(kProcess);
    ASSERT_TRUE(read);
    const da::ProcessTreeParentInfo& info = *read;
    EXPECT_EQ(info.node.id, kProcess);
    EXPECT_EQ(info.node.pid, 4242);
    EXPECT_EQ(info.node.name, "cmd.exe");
    EXPECT_EQ(info.parentId, kParent);
    EXPECT_EQ(info.node.status, 4);
    // The process has a stop time, and that must show as terminated.
    EXPECT_TRUE(info.node.terminated);
    EXPECT_EQ(info.node.integrityLevel, 12288u);

    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessTreeParentInfo(99));
}

TEST_F(DataAccessProcesses, TreeWalksAreBoundedByLevelsAndTotal)
{
    auto data = make();
    // Declared outside the loop because the checks after it look at the tree of the last case.
    da::ProcessTreeNodes tree;
    struct Case
    {
        std::int64_t from;
        // Levels of ancestors to add. 0 keeps just the starting process on this side, and -1
        // leaves out even that, as the fourth case shows.
        int up;
        int down;
        // Bounds the rows found below the start, which is not counted itself: a total of 3 from
        // the grand-parent gives four nodes. The last place goes to child A for its lower id,
        // although child B started earlier.
        int total;
        std::set<std::int64_t> expected;
    };
    const Case cases[] = {
        {kProcess, 0, 0, 100, {kProcess}},
        {kProcess, 1, 0, 100, {kProcess, kParent}},
        {kProcess, 5, 0, 100, {kProcess, kParent, kGrandParent}},
        {kProcess, -1, 1, 100, {kChildA, kChildB}},
        {kGrandParent, 0, 5, 100, {kGrandParent, kParent, kProcess, kChildA, kChildB}},
        // One row on each of the first two levels leaves room for the lowest id of the third.
        {kGrandParent, 0, 5, 3, {kGrandParent, kParent, kProcess, kChildA}},
    };
    for (const auto& c : cases)
    {
        tree = data.area<da::IProcessesData>()->getProcessTreeForKelvo(c.from, c.up, c.down, c.total);
        EXPECT_EQ(idsOf(tree), c.expected) << c.from << " up " << c.up << " down " << c.down << " of " << c.total;
    }
    EXPECT_EQ(tree.nodes.at(kProcess).parentId, kParent);
    // Every seeded row stores a depth of 2, which agrees with the real position in the tree only
    // for this process, with its two ancestors.
    EXPECT_EQ(tree.nodes.at(kProcess).depth, 2);
    EXPECT_EQ(tree.nodes.at(kProcess).node.name, "cmd.exe");
    // The nodes carry their parent ids, but the index from parent to children is not filled by
    // this call.
    EXPECT_TRUE(tree.childrenIndex.empty());
}

TEST_F(DataAccessProcesses, ParentCycleEndsEveryWalk)
{
    // Stored parents that lead back to the process: agents' data can say so.
    query("UPDATE processes SET parentId = " + std::to_string(kProcess) +
          " WHERE processId = " + std::to_string(kGrandParent));
    auto data = make();
    const da::ProcessTreeNodes tree =
        data.area<da::IProcessesData>()->getProcessTreeForKelvo(kProcess, 1000000, 1000000, 1000000);
    EXPECT_EQ(idsOf(tree), (std::set<std::int64_t>{kGrandParent, kParent, kProcess, kChildA, kChildB}));

    const std::optional<da::ProcessTelemetryTree> telemetry =
        data.area<da::IProcessesData>()->getProcessTreeForTelemetry(kProcess);
    ASSERT_TRUE(telemetry);
    const auto& ancestors = telemetry->ancestors;
    const auto& children = telemetry->children;
    // The list starts with the process itself, followed by parent and grand-parent. The next step
    // would lead back to the process, which must not be listed twice.
    ASSERT_EQ(ancestors.size(), 3u);
    EXPECT_EQ(ancestors[0].path, "c:\\windows\\system32\\cmd.exe");
    EXPECT_EQ(ancestors[0].cmdLine, "cmd /c dir");
    EXPECT_EQ(ancestors[1].path, "c:\\windows\\system32\\explorer.exe");
    // The grand-parent is now a child too, and the first started.
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0].path, "c:\\windows\\system32\\explorer.exe");
    EXPECT_EQ(children[1].cmdLineHash, children[2].cmdLineHash);

    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessTreeForTelemetry(99));
}

TEST_F(DataAccessProcesses, TreeNodeUuidIsStoredOrDerived)
{
    // The parent gets a stored UUID that must be returned as it is. Module 7 gets a SHA-1, which
    // goes into the UUID derived for the process.
    query("UPDATE processes SET processUuid = UNHEX('0102030405060708090A0B0C0D0E0F90') WHERE processId = " +
          std::to_string(kParent) + "; UPDATE modules SET sha1 = UNHEX(REPEAT('AB', 20)) WHERE moduleId = 7");
    auto data = make();
    // A total of 0 still returns the process and its parent, so the total does not limit the step
    // upwards.
    const da::ProcessTreeNodes tree = data.area<da::IProcessesData>()->getProcessTreeForKelvo(kProcess, 1, 0, 0);
    EXPECT_EQ(tree.nodes.at(kParent).uuid.data[15], 0x90);

    const auto& node = tree.nodes.at(kProcess);
    // 2026-12-01 10:00:00 UTC.
    const std::int64_t start = 1796119200LL * 10'000'000;
    EXPECT_EQ(node.startTime, start);
    const auto& uuid = node.uuid;
    // Bytes 0 to 3 hold the start in whole seconds, lowest byte first. The cast keeps a byte 3 of
    // 0x80 or more from being shifted into the sign bit of an int.
    EXPECT_EQ(uuid.data[0] | uuid.data[1] << 8 | uuid.data[2] << 16 | static_cast<std::uint32_t>(uuid.data[3]) << 24,
              1796119200u);
    EXPECT_EQ(uuid.data[6] >> 4, 8);
    EXPECT_EQ(uuid.data[8] >> 6, 2);
    // The system id follows in bytes 12 and 13, lowest byte first: 4242 is 0x1092, so they hold 92
    // and 10.
    EXPECT_EQ(uuid.data[12] | uuid.data[13] << 8, 4242);
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1.fill(0xAB);
    EXPECT_EQ(uuid, da::deriveProcessUuid(start, sha1, 0xFFFFFFFFu, 4242));
    // Leaving out the SHA-1 changes the result, so a module whose hash becomes known later gives
    // its processes another derived UUID.
    EXPECT_NE(uuid, da::deriveProcessUuid(start, std::nullopt, 0xFFFFFFFFu, 4242));
}

TEST_F(DataAccessProcesses, CloudIdentifiersLeadBackToTheirProcesses)
{
    // The parent keeps a stored UUID (kind bit set in byte 3); the others are derived. A twin of the process
    // with the same system id and start but another executable is a candidate that must not match.
    query("UPDATE clients_groups SET uuid = UNHEX('C0000000000000000000000000000040') WHERE id = 40;"
          "UPDATE modules SET sha1 = UNHEX(REPEAT('AB', 20)) WHERE moduleId = 7;"
          "UPDATE modules SET sha1 = UNHEX(REPEAT('CD', 20)) WHERE moduleId = 8;"
          "UPDATE processes SET processUuid = UNHEX('010203F0000000000000000000000002') WHERE processId = " +
          std::to_string(kParent));
    // addProcess gives every row module 7, so the twin is added under a spare id and then changed.
    // Its final id is below all the others, so taking the lowest candidate id would find the twin
    // instead of the process.
    addProcess(kChildB + 1, kParent, "NULL", 1, "2026-12-01 10:00:00");
    query("UPDATE processes SET moduleId = 8, processId = 10000000000 WHERE processId = " +
          std::to_string(kChildB + 1));
    auto data = make();

    const auto process = data.area<da::IProcessesData>()->getProcessKelvoUuidById(kProcess);
    const auto twin = data.area<da::IProcessesData>()->getProcessKelvoUuidById(10000000000);
    const auto parent = data.area<da::IProcessesData>()->getProcessKelvoUuidById(kParent);
    ASSERT_TRUE(process && twin && parent);
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessKelvoUuidById(99));
    EXPECT_FALSE(process->isStored());
    // Start and system id are the same for both, so only the SHA-1 of their modules, AB or CD
    // repeated, can make the difference.
    EXPECT_NE(process->processUuid(), twin->processUuid());
    EXPECT_TRUE(parent->isStored());
    EXPECT_EQ(parent->bytes[3], 0xF0);
    // The identifier has the process UUID in bytes 0 to 15 and the computer UUID from byte 16 on;
    // C0 is the first byte stored for computer 40.
    EXPECT_EQ(process->bytes[16], 0xC0);

    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessIdByKelvoUuid(*process), kProcess);
    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessIdByKelvoUuid(*twin), 10000000000);
    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessIdByKelvoUuid(*parent), kParent);
    auto elsewhere = *process;
    // Flips one bit at the end of the computer UUID, 40 to 41. The process part still fits, but no
    // such computer exists, so nothing may be found.
    elsewhere.bytes[31] ^= 1;
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessIdByKelvoUuid(elsewhere));

    const std::unordered_set<da::KelvoProcessIdentifier, da::KelvoProcessIdentifierHash> asked{*process, *parent,
                                                                                               elsewhere, *twin};
    const auto ids = data.area<da::IProcessesData>()->getProcessIdsByKelvoUuids(asked);
    // Four identifiers are asked for and three are answered: the one for the unknown computer is
    // dropped without an error, so results cannot be matched to the question by position.
    ASSERT_EQ(ids.size(), 3u);
    // The process with a stored UUID comes before the derived ones. The order among the derived
    // ones is not promised, so they are compared as a set.
    EXPECT_EQ(ids[0], kParent);
    EXPECT_EQ(std::set<std::int64_t>(ids.begin() + 1, ids.end()), (std::set<std::int64_t>{kProcess, 10000000000}));
    EXPECT_TRUE(data.area<da::IProcessesData>()->getProcessIdsByKelvoUuids({}).empty());

    // A computer without a UUID is written and bound as zero bytes and still found.
    query("UPDATE clients_groups SET uuid = NULL WHERE id = 40");
    // Read after the UUID was removed, because the identifiers made earlier still contain the old
    // computer UUID.
    const auto bare = data.area<da::IProcessesData>()->getProcessKelvoUuidById(kChildA);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->computerUuid().is_nil());
    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessIdByKelvoUuid(*bare), kChildA);
    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessIdsByKelvoUuids({*bare}),
              (std::vector<std::int64_t>{kChildA}));
}

TEST_F(DataAccessProcesses, CloudIdentifiersOfManyIds)
{
    auto data = make();
    EXPECT_TRUE(data.area<da::IProcessesData>()->getProcessKelvoUuidsByIds({}).empty());
    const auto map = data.area<da::IProcessesData>()->getProcessKelvoUuidsByIds({kProcess, kChildA});
    EXPECT_EQ(map.size(), 2u);
    // The call for many ids must build the same identifier as the call for one.
    EXPECT_EQ(map.at(kProcess), *data.area<da::IProcessesData>()->getProcessKelvoUuidById(kProcess));

    struct Case
    {
        std::vector<std::int64_t> ids;
        std::set<std::int64_t> found;
    };
    // An unknown id has no entry; a doubled one has one.
    const Case cases[] = {{{kChildB, 99}, {kChildB}}, {{99}, {}}, {{kParent, kParent}, {kParent}}};
    for (const auto& c : cases)
    {
        std::set<std::int64_t> found;
        for (const auto& [id, identifier] : data.area<da::IProcessesData>()->getProcessKelvoUuidsByIds(c.ids))
            found.insert(id);
        // front() needs at least one id in each case, which is why the empty list is checked
        // separately above.
        EXPECT_EQ(found, c.found) << c.ids.front();
    }
}

TEST_F(DataAccessProcesses, ScriptSafetyIsStoredWithItsAuditRecord)
{
    auto data = make();
    int written = 0;
    da::AuditActor actor;
    actor.user = boost::uuids::uuid{
        {0x6B, 0xA7, 0xB8, 0x10, 0x9D, 0xAD, 0x11, 0xD1, 0x80, 0xB4, 0x00, 0xC0, 0x4F, 0xD4, 0x30, 0xC8}};
    // Counts how often the update reports a written record; it refers to the local counter, which
    // has to outlive the calls.
    actor.markWritten = [&] { ++written; };
    // A script is the process that ran it; a module that happens to share the number is no script.
    query("INSERT INTO processes_scripts (processId, url) VALUES (7, 'file:///a.ps1');"
          "UPDATE modules SET safeFlag = 0 WHERE moduleId = 7");
    ASSERT_TRUE(data.area<da::IProcessesData>()->updateScriptWithSafe(7, true, &actor));
    EXPECT_EQ(query("SELECT safe FROM processes_scripts WHERE processId = 7"), "1\n");
    // Module 7 was set to 0 beforehand, so an update that reached the modules table by mistake
    // would show as 1.
    EXPECT_EQ(query("SELECT safeFlag FROM modules WHERE moduleId = 7"), "0\n");
    // An unknown script changes nothing and is still recorded as asked for.
    ASSERT_TRUE(data.area<da::IProcessesData>()->updateScriptWithSafe(99, false, &actor));
    // The server's own change writes no record.
    ASSERT_TRUE(data.area<da::IProcessesData>()->updateScriptWithSafe(7, false, nullptr));
    EXPECT_EQ(query("SELECT safe FROM processes_scripts WHERE processId = 7"), "0\n");
    // Three calls leave two rows, since the one without an actor is not recorded. Marking as safe
    // is stored as operation 21 and taking it back as 20.
    EXPECT_EQ(query("SELECT object_id, second_id, object_type, operation, status, HEX(user_uuid) FROM action_history"
                    " ORDER BY id"),
              "7\t-1\t2\t21\t0\t6BA7B8109DAD11D180B400C04FD430C8\n"
              "99\t-1\t2\t20\t0\t6BA7B8109DAD11D180B400C04FD430C8\n");
    // The counter agrees with the two rows, so the unknown script was reported as well.
    EXPECT_EQ(written, 2);
}

TEST_F(DataAccessProcesses, ProcessForTheConnectApi)
{
    // Only the SHA-256 is filled in, so the test covers one present and one absent hash. The
    // root's parent becomes NULL here instead of the 0 that SetUp stores.
    query("UPDATE modules SET sha256 = UNHEX(REPEAT('EF', 32)) WHERE moduleId = 7;"
          "UPDATE processes SET parentId = NULL WHERE processId = " +
          std::to_string(kGrandParent));
    auto data = make();
    const auto process = data.area<da::IProcessesData>()->getProcessInfoForKorvanConnect(kProcess);
    ASSERT_TRUE(process);
    EXPECT_EQ(process->processId, kProcess);
    EXPECT_EQ(process->pid, 4242);
    EXPECT_EQ(process->commandLine, "cmd /c dir");
    EXPECT_EQ(process->computerId, 40);
    EXPECT_FALSE(process->sha1);
    ASSERT_TRUE(process->sha256);
    EXPECT_EQ((*process->sha256)[31], 0xEF);
    EXPECT_EQ(process->path, u"c:\\windows\\system32\\cmd.exe");
    EXPECT_EQ(process->integrityLevel, 12288);
    EXPECT_EQ(process->parentId, kParent);
    ASSERT_TRUE(process->startTime);
    // The count is in the same units of 100 nanoseconds since 1970 as the tree's start time.
    EXPECT_EQ(process->startTime->time_since_epoch().count(), 1796119200LL * 10'000'000);
    EXPECT_EQ(process->userName, u"ann");
    EXPECT_EQ(process->userSid, u"S-1-5-21-1");
    EXPECT_EQ(process->workingDirectory, u"c:\\users\\ann\\");
    EXPECT_EQ(process->ancestorsCount, 2);
    EXPECT_EQ(process->moduleId, 7);

    // A NULL parent is answered as -1.
    EXPECT_EQ(data.area<da::IProcessesData>()->getProcessInfoForKorvanConnect(kGrandParent)->parentId, -1);
    EXPECT_FALSE(data.area<da::IProcessesData>()->getProcessInfoForKorvanConnect(99));

    // A read the database refuses is no unknown process: the caller hears of the failure.
    catalogue.replace(dbc::sqlStatement<"GET_PROCESS_INFO_FOR_KORVAN_CONNECT">(), "SELECT * FROM no_such_table");
    // The statement was replaced before this make(), and its error must come through as an
    // exception and not as an empty result like that for id 99.
    EXPECT_THROW(make().area<da::IProcessesData>()->getProcessInfoForKorvanConnect(kProcess), dbc::SQLException);
}

}  // namespace
