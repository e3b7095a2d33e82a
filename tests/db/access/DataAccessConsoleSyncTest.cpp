/*
 * Checks which incidents are due for export, which computers an incident names, and how blocked
 * hashes get a new version once their targets change. Each test starts from one group with two
 * computers and one named user, writes its rows with plain SQL and reads them back through the
 * data areas. For incidents, a position kept in the config table decides where the next read
 * begins. For blocked hashes two areas work together: IConsoleSyncData raises the version, and
 * IBlockedHashesData then finds the changed rows by their version range.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/DateTimeText.h"
#include "common/utils/UuidText.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/access/BanHashInfo.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IConsoleSyncData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// These texts are both stored through unhex and parsed for the expected values, so the two sides
// of a comparison cannot drift apart.
const char* const kSalesUuid = "5a1e5000-0000-4000-8000-000000000010";
const char* const kPcAUuid = "0c0c0c0c-0000-4000-8000-000000000101";
const char* const kPcBUuid = "0c0c0c0c-0000-4000-8000-000000000102";

// Gives an SQL expression, not a value: it must go into a statement without quotes. The dashes are
// removed because UNHEX takes only hexadecimal digits, and the 32 left make 16 bytes.
std::string unhex(const char* uuid)
{
    return std::string("UNHEX(REPLACE('") + uuid + "', '-', ''))";
}

class DataAccessConsoleSync : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Row 1 of clients_groups is kept because the new group 10 hangs below it. Alice is the
        // only name stored, so any other author has none to show.
        query("DELETE FROM incidents; DELETE FROM incidents_objects; DELETE FROM console_user_names;"
              "DELETE FROM clients_groups WHERE id <> 1; DELETE FROM blocked_hashes; DELETE FROM modules;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES (10, 1, 'Sales', " +
              unhex(kSalesUuid) + ", 1), (101, 10, 'pc-a', " + unhex(kPcAUuid) + ", 0), (102, 10, 'pc-b', " +
              unhex(kPcBUuid) +
              ", 0);"
              "INSERT INTO console_user_names (user_uuid, name) VALUES (UNHEX('A11CE000000040008000000000000001'), "
              "'Alice')");
    }
};

TEST_F(DataAccessConsoleSync, FreshIncidentsAreTheOpenOnesPastTheExportedPositionInIdOrder)
{
    // The rows go in as 3, 5, 9, 7, so the expected "3 7 9" proves the sorting as well as the
    // dropping of the closed incident 5.
    query("INSERT INTO incidents (id, created, name, description, severity, author, group_id, is_open) VALUES "
          "(3, '2026-12-01 08:00:00', 'first', 'seen', 1, NULL, 10, 1),"
          "(5, '2026-12-02 08:00:00', 'closed', NULL, 2, NULL, 10, 0),"
          "(9, '2026-12-04 08:00:00', 'last', NULL, 0, UNHEX('B0B00000000040008000000000000002'), NULL, 1),"
          "(7, '2026-12-03 09:30:00', 'lateral', 'moved to pc-b', 3, UNHEX('A11CE000000040008000000000000001'), "
          "10, 1)");
    auto data = make();
    // Each call reads the database anew, so the same lambda serves before and after the stored
    // position changes.
    const auto ids = [&] {
        std::string listed;
        for (const da::ConsoleIncident& incident : data.area<da::IConsoleSyncData>()->getFreshOpenIncidents())
            listed += std::to_string(incident.id) + " ";
        return listed;
    };
    EXPECT_EQ(ids(), "3 7 9 ") << "nothing exported yet";

    // The position is the last incident already exported, so it is exclusive: with 3 stored, the
    // read begins at 7.
    query("INSERT INTO config (name, value) VALUES ('last_incident_uploaded_to_taliso', '3')");
    const std::vector<da::ConsoleIncident> fresh = data.area<da::IConsoleSyncData>()->getFreshOpenIncidents();
    ASSERT_EQ(fresh.size(), 2u);
    EXPECT_EQ(fresh[0].id, 7);
    EXPECT_EQ(fresh[0].name, "lateral");
    EXPECT_EQ(fresh[0].description, "moved to pc-b");
    // The row holds only the author's UUID; the name comes from the console_user_names row made in
    // SetUp.
    EXPECT_EQ(fresh[0].author, "Alice");
    EXPECT_EQ(fresh[0].severity, 3);
    EXPECT_EQ(fresh[0].occurred, *utils::parseSqlDateTime("2026-12-03 09:30:00"));
    EXPECT_EQ(fresh[0].uuid, utils::parseUuid(kSalesUuid)) << "the incident's group";
    // No name for an author the console did not tell of, no text and no group: empty, not a failure.
    EXPECT_EQ(fresh[1].id, 9);
    EXPECT_EQ(fresh[1].author, "");
    EXPECT_EQ(fresh[1].description, "");
    EXPECT_TRUE(fresh[1].uuid.is_nil());

    // 9 is the largest id, so nothing lies past it.
    query("UPDATE config SET value = '9' WHERE name = 'last_incident_uploaded_to_taliso'");
    EXPECT_EQ(ids(), "");
}

TEST_F(DataAccessConsoleSync, AnIncidentsMachinesAreTheComputersAmongItsObjects)
{
    // Only type 3 counts here: 101 under type 1 and the group 10 under type 4 must add nothing,
    // nor must the row of incident 8. 102 is inserted before 101, yet 101 is expected first.
    query("INSERT INTO incidents_objects (incidentId, objectId, objectType) VALUES (7, 102, 3), (7, 101, 3),"
          "(7, 101, 1), (7, 10, 4), (7, 400, 3), (8, 102, 3)");
    auto data = make();
    // The computer 400 is gone from the tree: it has no UUID left to name.
    EXPECT_EQ(data.area<da::IConsoleSyncData>()->getIncidentMachines(7),
              (std::vector<boost::uuids::uuid>{utils::parseUuid(kPcAUuid), utils::parseUuid(kPcBUuid)}));
    EXPECT_TRUE(data.area<da::IConsoleSyncData>()->getIncidentMachines(99).empty());
}

TEST_F(DataAccessConsoleSync, BlockedHashesWhoseTargetsMovedAreSentAgainWithTheNextVersion)
{
    auto data = make();
    // The version is read and not assumed, and all later checks are relative to it, so the test
    // works from any starting value.
    const std::int32_t before = data.area<da::IBlockedHashesData>()->getCurrentBannedVersion();
    const std::string old = std::to_string(before);
    // All four rows start at the same version. Row 3 is not blocked, and row 4 is blocked but will
    // not be named in the update.
    query("INSERT INTO modules (moduleId, sha1) VALUES (1, UNHEX(REPEAT('01', 20))), (2, UNHEX(REPEAT('02', 20))),"
          "(3, UNHEX(REPEAT('03', 20))), (4, UNHEX(REPEAT('04', 20)));"
          "INSERT INTO blocked_hashes (moduleId, blocked, version) VALUES (1, 1, " +
          old + "), (2, 1, " + old + "), (3, 0, " + old + "), (4, 1, " + old + ")");
    constexpr auto kBlockedHashes = static_cast<ah::DatabaseObjectType>(8);

    // One call uses up one version however many rows it moves: 1 and 2 both land on before + 1.
    data.area<da::IConsoleSyncData>()->updateRevisions({1, 2, 3}, kBlockedHashes);
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), before + 1);
    // Selecting the difference to the old version keeps the expected text free of the actual
    // number.
    EXPECT_EQ(query("SELECT moduleId, version - " + old + " FROM blocked_hashes ORDER BY moduleId"),
              "1\t1\n2\t1\n3\t0\n4\t0\n")
        << "an unblocked hash and one whose targets stayed keep their version";
    // Rows 3 and 4 still carry the version before and are not sent, so the lower bound is
    // exclusive and the upper one inclusive.
    std::set<std::int64_t> sent;
    for (const da::BanHashInfo& row : data.area<da::IBlockedHashesData>()->getBlockedModulesStatus(before, before + 1))
        sent.insert(row.id);
    EXPECT_EQ(sent, (std::set<std::int64_t>{1, 2}));

    // Nothing blocked among them: no version is used up.
    data.area<da::IConsoleSyncData>()->updateRevisions({3, 99}, kBlockedHashes);
    // Still the version from the first call, since 3 is stored as not blocked and 99 has no row.
    EXPECT_EQ(data.area<da::IBlockedHashesData>()->getCurrentBannedVersion(), before + 1);
}

}  // namespace
