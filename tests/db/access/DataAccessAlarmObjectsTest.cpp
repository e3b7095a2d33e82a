// The objects alarms relate to and the modules named by digests, read from MariaDB.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/identifiers/ModuleHashMap.h"
#include "common/utils/ITimeSource.h"
#include "db/access/AlarmObjectsDataAccess.h"
#include "db/access/AlarmRelatedObjectsInfo.h"
#include "db/access/GenericObjectInfo.h"
#include "db/access/IAlarmObjectsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// Gives the bytes the SQL below writes as UNHEX(REPEAT('20', 20)): the two digits repeated twenty
// times are 40 hex digits, or 20 bytes of 0x20, which equals filledSha1(0x20).
std::array<std::uint8_t, 20> filledSha1(std::uint8_t fill)
{
    std::array<std::uint8_t, 20> digest{};
    digest.fill(fill);
    return digest;
}

// The 32-byte counterpart, equal to UNHEX(REPEAT('21', 32)) for a fill of 0x21.
std::array<std::uint8_t, 32> filledSha256(std::uint8_t fill)
{
    std::array<std::uint8_t, 32> digest{};
    digest.fill(fill);
    return digest;
}

// pc-one (7) with its display name, and the processes: 300 (a.exe, module 20) started by 301 (svc.exe,
// module 21), and the target 302 (b.exe, module 22). Modules 20 to 22 have digests 0x20.. to 0x22.., module
// 23 only a SHA-256 of 0x23.., module 24 a SHA-1 of 0x24.. and no stored name.
class AlarmObjects : public DataAccessTest
{
protected:
    // Clears what earlier tests may have left under the same fixed ids, keeping group 1 as the
    // parent of both computers.
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Computer 8 gets no row in clients, which leaves its name in clients_groups as the one to
        // show. The processes carry a system pid different from their id (30 and 300), so a mix-up
        // of the two would be noticed.
        query("DELETE FROM alarms; DELETE FROM processes; DELETE FROM modules; DELETE FROM modules_file;"
              "DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1;"
              "INSERT INTO clients_groups (id, name, parent_id) VALUES (7, 'pc-one', 1), (8, 'pc-two', 1);"
              "INSERT INTO clients (client_id, display_name) VALUES (7, 'Reception PC');"
              "INSERT INTO modules_file (mfId, mfName) VALUES (1, 'a.exe'), (2, 'svc.exe'), (3, 'b.exe'),"
              " (4, 'lib.dll');"
              "INSERT INTO modules (moduleId, mfId, sha1, sha256) VALUES"
              " (20, 1, UNHEX(REPEAT('20', 20)), UNHEX(REPEAT('20', 32))),"
              " (21, 2, UNHEX(REPEAT('21', 20)), UNHEX(REPEAT('21', 32))),"
              " (22, 3, UNHEX(REPEAT('22', 20)), UNHEX(REPEAT('22', 32))),"
              " (23, 4, NULL, UNHEX(REPEAT('23', 32))), (24, NULL, UNHEX(REPEAT('24', 20)), NULL);"
              "INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, cmdLineId, p_last_used,"
              " processId, fileId, dirId, mountPoint, parentId) VALUES"
              " (30, 20, 7, NOW(), 0, 0, CURDATE(), 300, 1, 0, 0, 301),"
              " (31, 21, 7, NOW(), 0, 0, CURDATE(), 301, 2, 0, 0, NULL),"
              " (32, 22, 7, NOW(), 0, 0, CURDATE(), 302, 3, 0, 0, NULL)");
    }
};

// Alarm 40 has a value for each related object and alarm 41 for none but its computer, so one call
// covers both the filled and the empty case.
TEST_F(AlarmObjects, EachAlarmComesWithItsComputerProcessesAndModulesInIdOrder)
{
    // The rows are stored as 41, 40 and requested as 41, 40, 99, yet 40 has to come first and 99
    // gets no row. In alarm 41 a process or module id of 0 and a target of -1 stand for none.
    query("INSERT INTO alarms (id, created, alarm_type, client_id, rule_id, event_id, process_id, target_process_id,"
          " module_id, sha1, sha256) VALUES"
          " (41, NOW(), 4, 8, 0, 0, 0, -1, 0, NULL, NULL),"
          " (40, NOW(), 1, 7, 9, 555, 300, 302, 23, UNHEX(REPEAT('AB', 20)), NULL)");
    const auto data = make();
    const std::vector<da::AlarmRelatedObjectsInfo> rows =
        data.area<da::IAlarmObjectsData>()->getAlarmObjectsInfo({41, 40, 99});
    ASSERT_EQ(rows.size(), 2u);

    const da::AlarmRelatedObjectsInfo& rule = rows[0];
    EXPECT_EQ(rule.alarmId, 40);
    EXPECT_EQ(rule.alarmType, 1);
    EXPECT_EQ(rule.ruleId, 9);
    EXPECT_EQ(rule.eventId, 555);
    EXPECT_EQ(rule.computer.id, 7);
    EXPECT_EQ(rule.computer.name, "Reception PC");
    // The digests are those stored with the alarm, not those of its module: module 23 has a
    // SHA-256 of 0x23 bytes and no SHA-1, while the alarm has a SHA-1 of 0xAB bytes and no
    // SHA-256.
    EXPECT_EQ(rule.moduleDigests.sha1, filledSha1(0xAB));
    EXPECT_FALSE(rule.moduleDigests.sha256);
    // Joins id, system pid and name into one text, so that a failed comparison shows the whole
    // process at once.
    const auto process = [](const da::RelatedProcess& p) {
        return fmt::format("{}/{}/{}", p.id, p.systemProcessId, p.name);
    };
    EXPECT_EQ(process(rule.process), "300/30/a.exe");
    EXPECT_EQ(process(rule.secondProcess), "302/32/b.exe");
    EXPECT_EQ(process(rule.parentProcess), "301/31/svc.exe");
    const auto module = [](const da::IdAndName& m) { return fmt::format("{}/{}", m.id, m.name); };
    // The first module is the alarm's own module_id, 23. The others are the modules of its
    // processes: 20 of process 300, 21 of its parent 301 and 22 of the target 302.
    EXPECT_EQ(module(rule.firstModule), "23/lib.dll");
    EXPECT_EQ(module(rule.secondModule), "20/a.exe");
    EXPECT_EQ(module(rule.thirdModule), "21/svc.exe");
    EXPECT_EQ(module(rule.fourthModule), "22/b.exe");

    // Nothing stored beside it: a computer without a display name goes by its group's name, and every
    // process and module is none.
    const da::AlarmRelatedObjectsInfo& bare = rows[1];
    EXPECT_EQ(bare.alarmId, 41);
    EXPECT_EQ(bare.computer.name, "pc-two");
    EXPECT_TRUE(bare.moduleDigests.empty());
    // The list holds pointers because an initializer list cannot hold references and would
    // otherwise copy the records.
    for (const da::RelatedProcess* p : {&bare.process, &bare.secondProcess, &bare.parentProcess})
        EXPECT_EQ(process(*p), "0/0/");
    for (const da::IdAndName* m : {&bare.firstModule, &bare.secondModule, &bare.thirdModule, &bare.fourthModule})
        EXPECT_EQ(module(*m), "0/");

    // No ids, no statement: the call works even where the catalogue lacks the statement.
    vqtest::FakeSqlStatementsHandler empty{{dbc::sqlStatement<"GET_VARIABLE">(), "unused"}};
    // The core gets the address of the local catalogue, so the catalogue has to be declared first
    // in order to outlive it.
    da::AlarmObjectsDataAccess noCatalogue(std::make_shared<da::DataAccessCore>(
        &connections, nullptr, nullptr, 1, &empty, log, utils::defaultTimeSource(), dbc::RetryOptions{}));
    EXPECT_TRUE(noCatalogue.getAlarmObjectsInfo({}).empty());
}

// Requests name a module by one digest or both, and the map is then asked by digest again. Seven
// identifiers go in and four modules come out.
TEST_F(AlarmObjects, ModulesAreFoundByEitherDigestAndUnknownOnesGetNoEntry)
{
    const auto data = make();
    const utils::UniqueModuleIdentifier bySha1(filledSha1(0x20), std::nullopt);
    const utils::UniqueModuleIdentifier bySha256(std::nullopt, filledSha256(0x21));
    const utils::UniqueModuleIdentifier onlySha256(std::nullopt, filledSha256(0x23));
    const utils::UniqueModuleIdentifier unnamed(filledSha1(0x24), std::nullopt);
    const utils::UniqueModuleIdentifier unknown(filledSha1(0x99), filledSha256(0x99));
    utils::ModuleHashMap<da::GenericObjectInfo> map;
    // The list holds bySha1 twice and ends with an identifier that has no digest at all. Neither
    // may fail the call or add an entry.
    ASSERT_TRUE(data.area<da::IAlarmObjectsData>()->getModulesIdsAndNamesByHash(
        {bySha1, bySha256, onlySha256, unnamed, unknown, bySha1, utils::UniqueModuleIdentifier()}, &map));
    // Turns a lookup into text, with "none" for a null result, so a missing key fails as a
    // comparison and is not dereferenced.
    const auto entry = [&](const utils::UniqueModuleIdentifier& key) {
        const da::GenericObjectInfo* found = map.find(key);
        return found ? fmt::format("{}/{}/{}", found->id, found->kind, found->name) : std::string("none");
    };
    EXPECT_EQ(entry(bySha1), "20/0/a.exe");
    // The stored module is found by the digest the request did not name as well.
    EXPECT_EQ(entry(utils::UniqueModuleIdentifier(std::nullopt, filledSha256(0x20))), "20/0/a.exe");
    EXPECT_EQ(entry(bySha256), "21/0/svc.exe");
    EXPECT_EQ(entry(onlySha256), "23/0/lib.dll");
    // Module 24 has NULL for its file, which leaves the name empty but does not drop the module: a
    // lookup must tell a known module without a name from an unknown one.
    EXPECT_EQ(entry(unnamed), "24/0/");
    EXPECT_EQ(entry(unknown), "none");
    // Modules 20, 21, 23 and 24. Modules are counted, not digests, although module 20 has just
    // been found under both of its own.
    EXPECT_EQ(map.size(), 4u);

    // The next call on the same connection finds an empty digest table, not the last call's digests.
    utils::ModuleHashMap<da::GenericObjectInfo> second;
    // Had the digests of the first call remained, modules 20, 21, 23 and 24 would turn up here,
    // since the one digest pair requested matches no module.
    ASSERT_TRUE(data.area<da::IAlarmObjectsData>()->getModulesIdsAndNamesByHash({unknown}, &second));
    EXPECT_TRUE(second.empty());

    // Nothing to look up: no statement runs.
    vqtest::FakeSqlStatementsHandler empty{{dbc::sqlStatement<"GET_VARIABLE">(), "unused"}};
    // Built by hand as this catalogue holds nothing but GET_VARIABLE, the same way as for the
    // alarms above.
    da::AlarmObjectsDataAccess noCatalogue(std::make_shared<da::DataAccessCore>(
        &connections, nullptr, nullptr, 1, &empty, log, utils::defaultTimeSource(), dbc::RetryOptions{}));
    utils::ModuleHashMap<da::GenericObjectInfo> untouched;
    // An empty list and a list with nothing but a digestless identifier both count as success and
    // leave the map alone.
    EXPECT_TRUE(noCatalogue.getModulesIdsAndNamesByHash({}, &untouched));
    EXPECT_TRUE(noCatalogue.getModulesIdsAndNamesByHash({utils::UniqueModuleIdentifier()}, &untouched));
    EXPECT_TRUE(untouched.empty());
}

}  // namespace
