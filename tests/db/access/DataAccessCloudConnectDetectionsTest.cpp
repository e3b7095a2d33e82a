// The detections of the cloud connect API, read from MariaDB within the groups the caller may see.
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/utils/UuidText.h"
#include "db/access/DataAccessTime.h"

#include "db/access/ICloudConnectDetectionsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// The rows the tests share: groups 10, 11 and 12 under the root, computer 101 in group 10 with
// alarms 5 and 7, computer 111 in group 11 with alarm 9, and nothing in group 12. The tests update
// these rows or add alarms with larger ids, so changing an id here changes the lists they expect.
class CloudConnectDetections : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Group 1 stays because the groups inserted next name it as their parent.
        query("DELETE FROM alarms; DELETE FROM clients_groups WHERE id <> 1");
        query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (10, 1, 'g10', 1), (11, 1, 'g11', 1),"
              "(12, 1, 'g12', 1), (101, 10, 'pc1', 0), (111, 11, 'pc2', 0)");
        // Stored out of id order, 5, 9, 7, so the latest detection has to come from the greatest
        // id and not from the last row inserted. NOW() has one value for the whole statement, so
        // the creation time cannot rank the alarms either.
        query("INSERT INTO alarms (id, created, client_id) VALUES (5, NOW(), 101), (9, NOW(), 111), (7, NOW(), 101)");
    }
};

TEST_F(CloudConnectDetections, TheLatestDetectionIdIsTheGreatestOnTheGroupsComputers)
{
    auto data = make();
    struct Case
    {
        const char* name;
        std::vector<std::int32_t> groups;
        std::int32_t expected;
    };
    // Group 10 owns alarms 5 and 7, giving 7; adding group 11 brings in alarm 9. Group 12 exists
    // but holds no computer, while the empty list names no group at all; both come back without an
    // id.
    const std::vector<Case> cases{{"one group", {10}, 7},
                                  {"both groups", {10, 11}, 9},
                                  {"a group without detections leaves the id", {12}, -1},
                                  {"no group: the caller sees nothing", {}, -1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A missing id is folded into -1, which no stored alarm uses, so one integer field covers
        // both outcomes.
        EXPECT_EQ(
            data.area<da::ICloudConnectDetectionsData>()->getLatestDetectionIdForKorvanConnect(c.groups).value_or(-1),
            c.expected);
    }
}

TEST_F(CloudConnectDetections, ADetectionIsFoundByItsUuidWithItsProcessNetworkAndDigests)
{
    // The rows below use fixed ids that the alarm and its process refer to, so these tables are
    // emptied first.
    query("DELETE FROM processes; DELETE FROM modules_file; DELETE FROM modules_directory; DELETE FROM process_owners");
    // The device UUID of a detection comes from its computer's row in clients_groups, which the
    // set-up inserts without naming one.
    query("UPDATE clients_groups SET uuid = UNHEX('c0000000000000000000000000000101') WHERE id = 101");
    query("INSERT INTO modules_file (mfId, mfName) VALUES (7, 'tool.exe')");
    query("INSERT INTO modules_directory (mdId, mdName) VALUES (8, 'tools')");
    query("INSERT INTO process_owners (ownerId, clientId, username) VALUES (3, 101, 'alice')");
    query("INSERT INTO processes (systemPid, moduleId, clientId, start, ownerId, fileId, dirId, mountPoint, cmdLineId,"
          " p_last_used, processId) VALUES (1, 1, 101, NOW(), 3, 7, 8, 2, 1, CURDATE(), 10000000001)");
    // Alarm 20 has its process, addresses, ports and a SHA-1 but a NULL SHA-256. Alarm 21 is the
    // sparse counterpart: process id 0 and NULL for the rule name, protocol, addresses, ports and
    // both digests.
    query(
        "INSERT INTO alarms (id, created, alarm_time, client_id, uuid, severity, rule_name, process_id, protocol,"
        " source_address, source_port, destination_address, destination_port, sha1, sha256, category, action) VALUES"
        "(20, NOW(), '2026-03-01 10:20:30', 101, UNHEX('a0000000000000000000000000000020'), 80, 'Beacon', 10000000001,"
        " 6, '10.0.0.1', 5000, '10.0.0.2', 70000, UNHEX(REPEAT('ab', 20)), NULL, 3, 2),"
        "(21, NOW(), NOW(), 101, UNHEX('a0000000000000000000000000000021'), 0, NULL, 0, NULL, NULL, NULL, NULL, NULL,"
        " NULL, NULL, 0, 0)");
    auto data = make();

    // This lookup takes the UUID alone; the list, slice and batch calls also take the caller's
    // groups.
    std::optional<da::ConnectDetection> found =
        data.area<da::ICloudConnectDetectionsData>()->getDetectionForKorvanConnect(
            utils::parseUuid("a0000000-0000-0000-0000-000000000020"));
    ASSERT_TRUE(found);
    const da::ConnectDetection& detection = *found;
    EXPECT_EQ(detection.id, 20);
    EXPECT_EQ(detection.severityScore, 80);
    EXPECT_EQ(detection.displayName, "Beacon");
    EXPECT_EQ(detection.occurTime.tm_hour, 10);
    EXPECT_EQ(detection.occurTime.tm_sec, 30);
    // The kind is the process row's mountPoint, and the path is the directory name and the file
    // name joined with a backslash.
    EXPECT_EQ(detection.processPathKind, 2u);
    EXPECT_EQ(detection.processPath, "tools\\tool.exe");
    EXPECT_EQ(detection.userName, "alice");
    EXPECT_EQ(detection.deviceUuid, utils::parseUuid("c0000000-0000-0000-0000-000000000101"));
    EXPECT_EQ(detection.protocol, 6);
    EXPECT_EQ(detection.localAddress, "10.0.0.1");
    EXPECT_EQ(detection.localPort, 5000);
    // 70000 - 65536 = 4464: a stored port wider than 16 bits is cut down, and the detection is
    // still returned.
    EXPECT_EQ(detection.remotePort, 4464) << "the low 16 bits of 70000";
    ASSERT_TRUE(detection.hashes.sha1);
    EXPECT_FALSE(detection.hashes.sha256);
    EXPECT_EQ(detection.category, 3);
    EXPECT_EQ(detection.executedActions, 2);

    // Assigning to found replaces or ends the object that the reference above is bound to, so the
    // checks of alarm 20 must stay before this line. Alarm 21 points to no process row and must be
    // found all the same, with an empty path.
    found = data.area<da::ICloudConnectDetectionsData>()->getDetectionForKorvanConnect(
        utils::parseUuid("a0000000-0000-0000-0000-000000000021"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->processPath, "");
    EXPECT_FALSE(found->hashes.sha1);

    EXPECT_FALSE(data.area<da::ICloudConnectDetectionsData>()->getDetectionForKorvanConnect(
        utils::parseUuid("a0000000-0000-0000-0000-000000000099")));
    // The set-up's alarms were stored without naming a UUID, and a nil UUID must not pick up one
    // of them.
    EXPECT_FALSE(data.area<da::ICloudConnectDetectionsData>()->getDetectionForKorvanConnect(boost::uuids::uuid{}))
        << "a nil UUID finds nothing";
}

TEST_F(CloudConnectDetections, PagesFollowTheLastIdWithinTheFilterAndTheCountIgnoresPaging)
{
    // Computer 111 is marked removed, so alarms 9 and 12 are the ones that excludeRemoved drops.
    query("INSERT INTO clients (client_id, removed) VALUES (101, 0), (111, 1)");
    query("UPDATE clients_groups SET uuid = UNHEX('c0000000000000000000000000000101') WHERE id = 101");
    // With the set-up's alarms this makes 5, 7, 9, 11, 12 and 13 in the two groups, the total of 6
    // expected below.
    query("INSERT INTO alarms (id, created, alarm_time, client_id) VALUES (11, NOW(), '2026-03-02 00:00:00', 101),"
          "(12, NOW(), '2026-03-03 00:00:00', 111), (13, NOW(), '2026-03-04 00:00:00', 101)");
    auto data = make();
    // Keeps the order in which the detections were returned, so comparing the ids checks the
    // sorting as well.
    const auto ids = [](const std::vector<da::ConnectDetection>& detections) {
        std::vector<std::int32_t> read;
        for (const auto& detection : detections)
            read.push_back(detection.id);
        return read;
    };

    da::ConnectDetectionsRequest request;
    request.pageSize = 2;
    da::ConnectDetectionsPage page =
        data.area<da::ICloudConnectDetectionsData>()->getDetectionListForKorvanConnect({10, 11}, request, false);
    EXPECT_EQ(ids(page.detections), (std::vector<std::int32_t>{5, 7}));
    EXPECT_EQ(page.totalCount, 6u);
    // The cursor is exclusive: after 7 the next two ids are 9 and 11.
    request.lastId = 7;
    page = data.area<da::ICloudConnectDetectionsData>()->getDetectionListForKorvanConnect({10, 11}, request, false);
    EXPECT_EQ(ids(page.detections), (std::vector<std::int32_t>{9, 11}));

    struct Case
    {
        const char* name;
        da::ConnectDetectionsRequest request;
        bool excludeRemoved;
        std::vector<std::int32_t> ids;
        std::uint64_t total;
    };
    // The format reads only a date, so the zeroed fields are what puts each bound at midnight.
    const auto at = [](const char* text) {
        std::tm fields{};
        strptime(text, "%Y-%m-%d", &fields);
        return da::fromUtcTm(fields);
    };
    // A cursor of -1 and a page size of 10 fit each result on one page. The first two cases both
    // leave out computer 111, hence the same ids. In the time window, alarms 11 and 12 lie exactly
    // on the two bounds, so both bounds are inclusive; alarm 13 is a day too late.
    const std::vector<Case> cases{
        {"removed computers left out", {std::nullopt, -1, 10, std::nullopt, std::nullopt}, true, {5, 7, 11, 13}, 4},
        {"one device",
         {utils::parseUuid("c0000000-0000-0000-0000-000000000101"), -1, 10, std::nullopt, std::nullopt},
         false,
         {5, 7, 11, 13},
         4},
        {"a time window", {std::nullopt, -1, 10, at("2026-03-02"), at("2026-03-03")}, false, {11, 12}, 2},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        page = data.area<da::ICloudConnectDetectionsData>()->getDetectionListForKorvanConnect({10, 11}, c.request,
                                                                                              c.excludeRemoved);
        EXPECT_EQ(ids(page.detections), c.ids);
        EXPECT_EQ(page.totalCount, c.total);
    }

    // 13 is the greatest id in group 10, so nothing follows it.
    request.lastId = 13;
    EXPECT_TRUE(data.area<da::ICloudConnectDetectionsData>()
                    ->getDetectionListForKorvanConnect({10}, request, false)
                    .detections.empty());
    // The cursor is still 13, but the total does not depend on it: the zero count comes from the
    // empty group list.
    page = data.area<da::ICloudConnectDetectionsData>()->getDetectionListForKorvanConnect({}, request, false);
    EXPECT_TRUE(page.detections.empty()) << "no group: the caller sees nothing";
    EXPECT_EQ(page.totalCount, 0u);
}

TEST_F(CloudConnectDetections, SecondGenerationSlicesFollowTheCursorAndBatchesTakeOnlyTheGroupsUuids)
{
    query("DELETE FROM rules");
    // The doubled escaping is needed twice over: C++ passes \" to the server, and the server
    // stores a plain quote, as the check of ruleDefinition expects.
    query("INSERT INTO rules (id, family_id, guid, message, xml) VALUES"
          "(4, 4, UNHEX('e0000000000000000000000000000004'), 'Seen on host', '<rule id=\\\"4\\\"/>')");
    // The UUID is built from the id: LPAD turns 9 into '09', so alarm 9's UUID ends in 09. The
    // comparison id = 7 yields 1 for alarm 7 alone, which makes it the one resolved alarm.
    query("UPDATE alarms SET uuid = UNHEX(CONCAT('a00000000000000000000000000000', LPAD(id, 2, '0'))), rule_id = 4,"
          " resolved = (id = 7), sha256 = UNHEX(REPEAT('cd', 32)) WHERE id IN (5, 7, 9)");
    auto data = make();
    const auto ids = [](const std::vector<da::ConnectDetectionV2>& detections) {
        std::vector<std::int32_t> read;
        for (const auto& detection : detections)
            read.push_back(detection.id);
        return read;
    };

    // The braces hold the slice size and the id to continue after: {2, -1} starts at the beginning
    // and stops after two.
    EXPECT_EQ(
        ids(data.area<da::ICloudConnectDetectionsData>()->getDetectionDeltaV2ListForKorvanConnect({10, 11}, {2, -1})),
        (std::vector<std::int32_t>{5, 7}));
    // Only alarm 9 follows 7, so the slice is shorter than the size asked for.
    const std::vector<da::ConnectDetectionV2> slice =
        data.area<da::ICloudConnectDetectionsData>()->getDetectionDeltaV2ListForKorvanConnect({10, 11}, {2, 7});
    EXPECT_EQ(ids(slice), (std::vector<std::int32_t>{9}));
    const auto& detection = slice[0];
    EXPECT_EQ(detection.uuid, utils::parseUuid("a0000000-0000-0000-0000-000000000009"));
    EXPECT_EQ(detection.ruleUuid, utils::parseUuid("e0000000-0000-0000-0000-000000000004"));
    EXPECT_EQ(detection.circumstances, "Seen on host");
    EXPECT_EQ(detection.ruleDefinition, "<rule id=\"4\"/>");
    EXPECT_EQ(detection.deviceName, "pc2");
    EXPECT_TRUE(detection.hashes.sha256);
    EXPECT_FALSE(detection.resolved);
    EXPECT_TRUE(
        data.area<da::ICloudConnectDetectionsData>()->getDetectionDeltaV2ListForKorvanConnect({10}, {2, 7}).empty());

    // One UUID matches within group 10, one belongs to group 11 and one is unknown. The last two
    // are left out without failing the call, so a caller has to match results by UUID and not by
    // position.
    const std::vector<da::ConnectDetectionV2> batch =
        data.area<da::ICloudConnectDetectionsData>()->getDetectionV2BatchForKorvanConnect(
            {10}, {utils::parseUuid("a0000000-0000-0000-0000-000000000007"),
                   utils::parseUuid("a0000000-0000-0000-0000-000000000009"),
                   utils::parseUuid("a0000000-0000-0000-0000-000000000099")});
    ASSERT_EQ(ids(batch), (std::vector<std::int32_t>{7})) << "9 is outside the groups, 99 is not stored";
    EXPECT_TRUE(batch[0].resolved);

    // The same UUID was found through group 10 just above, so the empty result is due to the group
    // list.
    EXPECT_TRUE(
        data.area<da::ICloudConnectDetectionsData>()
            ->getDetectionV2BatchForKorvanConnect({}, {utils::parseUuid("a0000000-0000-0000-0000-000000000007")})
            .empty())
        << "no group: the caller sees nothing";
}

}  // namespace
