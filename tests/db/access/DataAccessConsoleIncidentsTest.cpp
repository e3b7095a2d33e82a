// Incidents the console creates and changes, their stored graph layout and the comments only their
// author may change, against the shipped schema on MariaDB.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "db/SQLException.h"
#include "db/access/AuditActor.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/NewPublicIncident.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

const boost::uuids::uuid alice = utils::parseUuid("11111111-2222-3333-4444-555555555555");
const boost::uuids::uuid bob = utils::parseUuid("99999999-8888-7777-6666-555555555555");

class DataAccessConsoleIncidents : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM incidents; DELETE FROM incidents_objects; DELETE FROM incident_graph_blobs;"
              "DELETE FROM comments; DELETE FROM object_tags; DELETE FROM tags;");
    }

    static da::NewConsoleIncident sample()
    {
        da::NewConsoleIncident incident;
        incident.name = "Lateral movement";
        incident.description = "seen on two hosts";
        incident.severity = incidents::IncidentSeverity::High;
        incident.author = alice;
        incident.accessGroup = 1;
        incident.tags = {"triage"};
        incident.objects = {{100, ah::DatabaseObjectType::Computer}, {7, ah::DatabaseObjectType::Alarm}};
        return incident;
    }
};

TEST_F(DataAccessConsoleIncidents, CreatesTheIncidentWithItsTagsObjectsAndRecordsInOneStep)
{
    auto data = make();
    const da::AuditActor actor{alice, {}};
    const std::optional<std::int32_t> created =
        data.area<da::IIncidentsData>()->createConsoleIncident(sample(), &actor);
    ASSERT_TRUE(created);
    const std::int32_t id = *created;
    EXPECT_EQ(query("SELECT name, severity, HEX(author), group_id FROM incidents WHERE id = " + std::to_string(id)),
              "Lateral movement\t2\t11111111222233334444555555555555\t1\n");
    EXPECT_EQ(query("SELECT objectType, objectId, isOrigin, nodeUuid IS NOT NULL FROM incidents_objects "
                    "ORDER BY objectType"),
              "1\t7\t1\t1\n3\t100\t1\t1\n");
    EXPECT_EQ(query("SELECT t.name FROM object_tags ot JOIN tags t ON t.id = ot.tag_id WHERE ot.object_type = 13"),
              "triage\n");
    EXPECT_EQ(query("SELECT operation, COUNT(*) FROM action_history WHERE object_id = " + std::to_string(id) +
                    " GROUP BY operation ORDER BY operation"),
              "1\t1\n90\t1\n102\t2\n");

    const std::optional<da::Incident> read = data.area<da::IIncidentsData>()->getIncident(id);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, "Lateral movement");
    EXPECT_EQ(read->description, "seen on two hosts");
    EXPECT_EQ(read->severity, incidents::IncidentSeverity::High);
    EXPECT_EQ(read->computersCount, 1u);
    EXPECT_EQ(read->alarmsCount, 1u);
    ASSERT_EQ(read->tags.size(), 1u);
    EXPECT_EQ(read->tags[0].name, "triage");
    EXPECT_FALSE(data.area<da::IIncidentsData>()->getIncident(id + 1));
}

TEST_F(DataAccessConsoleIncidents, AFailedObjectStepLeavesNoIncidentBehind)
{
    // Without its objects table the last step of the creation fails after the incident and its tag were
    // written: both must be undone, so that a retry cannot leave a second copy.
    query("RENAME TABLE incidents_objects TO incidents_objects_away");
    auto data = make(1);
    bool created = true;
    try
    {
        created = data.area<da::IIncidentsData>()->createConsoleIncident(sample(), nullptr).has_value();
    }
    catch (const dbc::SQLException&)
    {
        created = false;
    }
    query("RENAME TABLE incidents_objects_away TO incidents_objects");
    EXPECT_FALSE(created);
    EXPECT_EQ(query("SELECT COUNT(*) FROM incidents"), "0\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_tags"), "0\n");
}

TEST_F(DataAccessConsoleIncidents, AStoredLayoutReplacesTheIncidentsEarlierOneWhateverItsHash)
{
    auto data = make();
    std::array<std::uint8_t, 20> first{};
    first.fill(0xAA);
    std::array<std::uint8_t, 20> second{};
    second.fill(0xBB);
    data.area<da::IIncidentsData>()->storeIncidentGraphBlob(5, first, "{\"a\":1}");
    data.area<da::IIncidentsData>()->storeIncidentGraphBlob(5, second, "{\"b\":2}");
    data.area<da::IIncidentsData>()->storeIncidentGraphBlob(6, first, "other");

    EXPECT_FALSE(data.area<da::IIncidentsData>()->getIncidentGraphBlob(5, first));
    EXPECT_EQ(data.area<da::IIncidentsData>()->getIncidentGraphBlob(5, second), "{\"b\":2}");
    EXPECT_EQ(query("SELECT incident_id, COUNT(*) FROM incident_graph_blobs GROUP BY incident_id"), "5\t1\n6\t1\n");
}

TEST_F(DataAccessConsoleIncidents, OnlyTheAuthorChangesOrDeletesAComment)
{
    auto data = make();
    ASSERT_TRUE(data.area<da::IHashBlockingData>()->addComment(40, ah::DatabaseObjectType::Incident, alice,
                                                               "first look", nullptr));
    const std::int32_t commentId = std::stoi(query("SELECT id FROM comments"));
    const da::AuditActor bobActor{bob, {}};

    struct Case
    {
        const char* name;
        boost::uuids::uuid user;
        std::int64_t objectId;
        ah::DatabaseObjectType type;
        bool allowed;
    };
    const Case cases[] = {
        {"another user", bob, 40, ah::DatabaseObjectType::Incident, false},
        {"the author naming another object", alice, 41, ah::DatabaseObjectType::Incident, false},
        {"the author naming another kind", alice, 40, ah::DatabaseObjectType::Task, false},
        {"nobody", boost::uuids::uuid{}, 40, ah::DatabaseObjectType::Incident, false},
        {"the author", alice, 40, ah::DatabaseObjectType::Incident, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            data.area<da::IIncidentsData>()->updateOwnComment(commentId, c.objectId, c.type, c.user, c.name, &bobActor),
            c.allowed);
    }
    EXPECT_EQ(query("SELECT text, modified IS NOT NULL FROM comments"), "the author\t1\n");
    EXPECT_EQ(query("SELECT operation, status FROM action_history WHERE operation = 111"), "111\t0\n");

    EXPECT_FALSE(data.area<da::IIncidentsData>()->deleteOwnComment(commentId, 40, ah::DatabaseObjectType::Incident, bob,
                                                                   nullptr));
    EXPECT_EQ(query("SELECT COUNT(*) FROM comments"), "1\n");
    EXPECT_TRUE(data.area<da::IIncidentsData>()->deleteOwnComment(commentId, 40, ah::DatabaseObjectType::Incident,
                                                                  alice, nullptr));
    EXPECT_EQ(query("SELECT COUNT(*) FROM comments"), "0\n");
    EXPECT_FALSE(data.area<da::IIncidentsData>()->deleteOwnComment(commentId, 40, ah::DatabaseObjectType::Incident,
                                                                   alice, nullptr));
}

TEST_F(DataAccessConsoleIncidents, AScriptsIncidentsRecordTheirNewTypeOnceAndAnUntypedOneHasNone)
{
    query("DELETE FROM incident_types WHERE name = 'Scripted probe'");
    auto data = make();
    da::NewPublicIncident typed;
    typed.name = "From a script";
    typed.typeName = "Scripted probe";
    da::NewPublicIncident untyped;
    untyped.name = "Untyped";

    const auto idOf = [&](const da::NewPublicIncident& incident) {
        const std::optional<da::CreatedPublicIncident> created =
            data.area<da::IIncidentsData>()->insertNewIncident(incident, nullptr);
        EXPECT_TRUE(created && !created->cloudUuid);
        return created ? created->id : 0;
    };
    const std::int32_t first = idOf(typed);
    const std::int32_t second = idOf(typed);
    const std::int32_t third = idOf(untyped);
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    EXPECT_GT(third, second);
    EXPECT_EQ(query("SELECT COUNT(*) FROM incident_types WHERE name = 'Scripted probe'"), "1\n");
    EXPECT_EQ(query("SELECT i.id = " + std::to_string(first) +
                    ", t.name FROM incidents i JOIN incident_types t ON "
                    "t.id = i.type_id WHERE i.id IN (" +
                    std::to_string(first) + ", " + std::to_string(second) + ") ORDER BY i.id"),
              "1\tScripted probe\n0\tScripted probe\n");
    EXPECT_EQ(query("SELECT type_id IS NULL FROM incidents WHERE id = " + std::to_string(third)), "1\n");
}

// A script's incident made in the cloud service too: the service is asked once, after the row is written and
// before it is committed, so that a refusal there leaves nothing here.
TEST_F(DataAccessConsoleIncidents, AScriptsCloudIncidentIsMadeOnceWithTheRowAndARefusalLeavesNoRow)
{
    auto data = make();
    const boost::uuids::uuid cloud = utils::parseUuid("d0000000-0000-4000-8000-0000000000c1");
    da::NewPublicIncident incident;
    incident.name = "Made in the cloud";
    int asked = 0;
    std::string rowsSeen;
    incident.createInCloud = [&] {
        ++asked;
        // The row is written on the insert's own connection, not committed: another connection sees none.
        rowsSeen = query("SELECT COUNT(*) FROM incidents WHERE name = 'Made in the cloud'");
        return cloud;
    };
    const da::AuditActor actor{alice, {}};
    const std::optional<da::CreatedPublicIncident> created =
        data.area<da::IIncidentsData>()->insertNewIncident(incident, &actor);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->cloudUuid, cloud);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(rowsSeen, "0\n");
    EXPECT_EQ(query("SELECT name FROM incidents WHERE id = " + std::to_string(created->id)), "Made in the cloud\n");

    da::NewPublicIncident refused;
    refused.name = "Refused by the cloud";
    refused.createInCloud = []() -> boost::uuids::uuid { throw std::runtime_error("the service is down"); };
    EXPECT_THROW(data.area<da::IIncidentsData>()->insertNewIncident(refused, &actor), std::runtime_error);
    EXPECT_EQ(query("SELECT COUNT(*) FROM incidents WHERE name = 'Refused by the cloud'"), "0\n");
}

TEST_F(DataAccessConsoleIncidents, TheIncidentsDueForClosingAreListedAndClosedWithoutARecordForTheServer)
{
    // Open and due, not open but due, open and due later, open without a time, and due but closed already.
    query("INSERT INTO incidents (id, status, is_open, auto_close_time, created, last_update) VALUES "
          "(11, 0, 1, '2000-01-01', NOW(), NOW()), (12, 1, 0, '2001-01-01', NOW(), NOW()),"
          "(13, 0, 1, '2999-01-01', NOW(), NOW()), (14, 0, 1, NULL, NOW(), NOW()), (15, 4, 0, '2000-01-01', NOW(), "
          "NOW())");
    auto data = make();
    std::vector<int> due = data.area<da::IIncidentsData>()->getIncidentsToAutoClose();
    std::sort(due.begin(), due.end());
    EXPECT_EQ(due, (std::vector<int>{11, 12}));

    // Closed (4) as cancelled (0) by the server itself: no actor, so no audit record.
    for (const int id : due)
        EXPECT_TRUE(data.area<da::IIncidentsData>()->updateIncidentStatus(id, 4, 0, false, nullptr));
    EXPECT_EQ(
        query("SELECT id, status, status_reason, is_open, is_in_progress, investigated_by_staff FROM incidents "
              "ORDER BY id"),
        "11\t4\t0\t0\t0\t0\n12\t4\t0\t0\t0\t0\n13\t0\tNULL\t1\t0\t0\n14\t0\tNULL\t1\t0\t0\n15\t4\tNULL\t0\t0\t0\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM action_history"), "0\n");
    EXPECT_TRUE(data.area<da::IIncidentsData>()->getIncidentsToAutoClose().empty()) << "closed ones are not due";
}

}  // namespace
