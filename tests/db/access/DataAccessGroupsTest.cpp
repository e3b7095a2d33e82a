/*
 * Tests the storing, reading, changing and removing of group tree nodes, where groups and
 * computers share clients_groups and a computer has a further row in clients. Nodes go in through
 * newGroup or plain SQL, are worked on through the groups area, and are checked in the tables with
 * query(). Methods that read computer data give an empty optional for a node without a clients
 * row. Row 1 is the root; it stays between tests and is reset to a known state.
 */
#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include "common/errors/DomainError.h"
#include "db/access/IGroupsData.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// The text has to be a well-formed UUID, since the generator throws on anything else.
boost::uuids::uuid groupUuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

class DataAccessGroups : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // The root row can't be deleted with the others, so the parent and name a test may have
        // changed are set back instead. Its UUID is not reset here.
        query("DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1;"
              "UPDATE clients_groups SET parent_id = NULL, name = 'All' WHERE id = 1");
    }
};

// A node is looked up before it is inserted, by UUID if it has one and else by name. A repeated
// call therefore gives the stored id and name with computerCreated false.
TEST_F(DataAccessGroups, NewNodesAreStoredOnceWithTheirComputerRow)
{
    auto data = make();
    da::GroupInfo pc;
    pc.name = "pc1.example.test";
    pc.uuid = groupUuid("a5000000-0000-0000-0000-000000000001");
    pc.isComputer = true;
    const da::NewGroup stored = data.area<da::IGroupsData>()->newGroup(pc, da::EClientConnectionInfo::StatusCheck);
    EXPECT_TRUE(stored.computerCreated);
    EXPECT_GT(stored.id, 1);
    EXPECT_EQ(stored.name, "pc1.example.test");
    const std::string id = std::to_string(stored.id);
    EXPECT_EQ(query("SELECT name, HEX(uuid), is_group, parent_id IS NULL FROM clients_groups WHERE id = " + id),
              "pc1.example.test\tA5000000000000000000000000000001\t0\t1\n");
    // StatusCheck as the kind of contact fills last_status_check and leaves last_connected NULL.
    EXPECT_EQ(
        query("SELECT last_status_check IS NOT NULL, last_connected IS NULL FROM clients WHERE client_id = " + id),
        "1\t1\n");

    // The same key again: the stored row answers, nothing is inserted.
    da::GroupInfo again = pc;
    // The name differs in case but the UUID is the same. The stored spelling comes back, so the
    // new one doesn't overwrite it.
    again.name = "PC1.EXAMPLE.TEST";
    const da::NewGroup found = data.area<da::IGroupsData>()->newGroup(again, da::EClientConnectionInfo::EventsUpload);
    EXPECT_FALSE(found.computerCreated);
    EXPECT_EQ(found.id, stored.id);
    EXPECT_EQ(found.name, "pc1.example.test");
    // Two rows are the root and the one computer.
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients_groups"), "2\n");

    // A group has no computer row; a node without UUID is found again by name.
    da::GroupInfo group;
    group.name = "Sales";
    group.locationType = 7;
    group.tenantUuid = da::NodeUuid(groupUuid("e5000000-0000-0000-0000-000000000001"));
    const da::NewGroup sales = data.area<da::IGroupsData>()->newGroup(group, da::EClientConnectionInfo::NotConnected);
    EXPECT_FALSE(sales.computerCreated);
    EXPECT_EQ(query("SELECT is_group, location_type, HEX(tenant_uuid), uuid IS NULL FROM clients_groups WHERE id = " +
                    std::to_string(sales.id)),
              "1\t7\tE5000000000000000000000000000001\t1\n");
    da::GroupInfo sameName;
    sameName.name = "sales";
    // Without a UUID the name decides, and its case doesn't matter: "sales" gives the id of
    // "Sales".
    EXPECT_EQ(data.area<da::IGroupsData>()->newGroup(sameName, da::EClientConnectionInfo::NotConnected).id, sales.id);
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients"), "1\n");
}

// The column takes 256 units of UTF-16, so a name is cut by units and not by characters or bytes.
// A character of two units that straddles the cut is left out whole.
TEST_F(DataAccessGroups, NamesAreCutToTheirColumnWithoutSplittingAPair)
{
    auto data = make();
    struct Case
    {
        std::string name;
        const char* storedCharactersAndBytes;
    };
    const std::string pair = "\xF0\x9F\x98\x80";  // one code point, two UTF-16 units
    // The names start with different letters because nodes without a UUID are found again by name,
    // and two equal cut names would give one row.
    const Case cases[] = {
        {std::string(300, 'a'), "256\t256\n"},
        {std::string(256, 'b'), "256\t256\n"},
        // The pair would be units 256 and 257: it is left out, not split.
        {std::string(255, 'c') + pair + "tail", "255\t255\n"},
        // Units 255 and 256: it stays, and the name is 255 characters in 258 bytes.
        {std::string(254, 'd') + pair + "tail", "255\t258\n"},
    };
    for (const Case& c : cases)
    {
        da::GroupInfo info;
        info.name = c.name;
        const da::NewGroup stored =
            data.area<da::IGroupsData>()->newGroup(info, da::EClientConnectionInfo::NotConnected);
        // CHAR_LENGTH counts characters and LENGTH bytes. The pair is one character in four bytes:
        // 254 + 1 = 255 and 254 + 4 = 258.
        EXPECT_EQ(
            query("SELECT CHAR_LENGTH(name), LENGTH(name) FROM clients_groups WHERE id = " + std::to_string(stored.id)),
            c.storedCharactersAndBytes)
            << c.name.substr(0, 1);
    }
}

TEST_F(DataAccessGroups, AllGroupsWithTheirParentsAndTheRootId)
{
    // The root gets a parent on purpose, to show that reading leaves it out. Node 11 has a NULL
    // UUID and node 12 a NULL parent for the checks below.
    query("UPDATE clients_groups SET parent_id = 5 WHERE id = 1;"
          "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type, tenant_uuid) VALUES"
          " (10, 1, 'Company', UNHEX('B6000000000000000000000000000001'), 1, 3, "
          "UNHEX('E6000000000000000000000000000001')),"
          " (11, 10, 'pc', NULL, 0, 0, NULL), (12, NULL, 'loose', NULL, 1, 0, NULL)");
    auto data = make();
    const std::optional<da::Groups> read = data.area<da::IGroupsData>()->getRootGroupId();
    ASSERT_TRUE(read);
    const da::Groups& groups = *read;
    EXPECT_EQ(groups.rootGroupId, 1);
    // An ASSERT, because the lines below index the list and would read past the end of a shorter
    // one. They also expect the nodes in order of id: 1, 10, 11, 12.
    ASSERT_EQ(groups.groups.size(), 4u);
    const auto& root = groups.groups[0];
    EXPECT_EQ(root.name, "All");
    EXPECT_EQ(root.uuid, da::rootGroupUuid);
    EXPECT_FALSE(root.parentId) << "the root never has a parent";
    const auto& company = groups.groups[1];
    EXPECT_EQ(company.id, 10);
    EXPECT_EQ(company.parentId, 1);
    EXPECT_FALSE(company.isComputer);
    EXPECT_EQ(company.locationType, 3);
    EXPECT_EQ(company.uuid, groupUuid("b6000000-0000-0000-0000-000000000001"));
    EXPECT_EQ(company.tenantUuid.uuid(), groupUuid("e6000000-0000-0000-0000-000000000001"));
    EXPECT_TRUE(groups.groups[2].isComputer);
    // A NULL UUID in the row reads as the nil UUID, while a NULL parent reads as an empty
    // optional.
    EXPECT_TRUE(groups.groups[2].uuid.is_nil());
    EXPECT_FALSE(groups.groups[3].parentId);

    EXPECT_EQ(data.area<da::IGroupsData>()->getAllGroupIds(), (std::set<std::int32_t>{1, 10, 11, 12}));
    EXPECT_EQ(data.area<da::IGroupsData>()->getAllGroups().size(), 4u);

    query("UPDATE clients_groups SET uuid = NULL WHERE id = 1");
    // The root is recognised by its UUID and not by id 1, so without it the whole read gives
    // nothing although the four rows are still there.
    EXPECT_FALSE(data.area<da::IGroupsData>()->getRootGroupId());
    // SetUp resets just the parent and name of the root, so a test that removes the UUID has to
    // put it back for those that follow.
    query("UPDATE clients_groups SET uuid = UNHEX('00000000000000007001000000000001') WHERE id = 1");
}

// Follows a computer, 21, and its group, 20, through the updates and ends with the removal of the
// computer. Steps build on each other: the contact times and the removed flag need the clients row
// that the last step takes away.
TEST_F(DataAccessGroups, ChangesOfANodeReachItsRow)
{
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (20, 1, 'G', 1), (21, 20, 'pc', 0);"
          "INSERT INTO clients (client_id, last_connected) VALUES (21, '2026-12-01 08:00:00')");
    auto data = make();
    data.area<da::IGroupsData>()->updateGroupParent(21, 1);
    data.area<da::IGroupsData>()->updateGroupFqdnUuid(
        21, da::NodeInfo(u"PC.example", groupUuid("a7000000-0000-0000-0000-000000000001")));
    data.area<da::IGroupsData>()->updateLocationType(20, 4);
    data.area<da::IGroupsData>()->updateTenantUuid(20, da::NodeUuid(groupUuid("e7000000-0000-0000-0000-000000000001")));
    EXPECT_EQ(query("SELECT parent_id, name, HEX(uuid) FROM clients_groups WHERE id = 21"),
              "1\tPC.example\tA7000000000000000000000000000001\n");
    EXPECT_EQ(query("SELECT location_type, HEX(tenant_uuid) FROM clients_groups WHERE id = 20"),
              "4\tE7000000000000000000000000000001\n");
    // An empty NodeUuid clears the column to NULL; it is not stored as sixteen zero bytes.
    data.area<da::IGroupsData>()->updateTenantUuid(20, da::NodeUuid());
    EXPECT_EQ(query("SELECT tenant_uuid IS NULL FROM clients_groups WHERE id = 20"), "1\n");

    const std::optional<da::MachineContactTimes> contact =
        data.area<da::IGroupsData>()->getMachineConnectionAndStatusCheckInfo(21);
    ASSERT_TRUE(contact);
    // The times are struct tm values, where the year counts from 1900: 126 stands for 2026.
    EXPECT_EQ(contact->lastConnected.tm_year + 1900, 2026);
    EXPECT_EQ(contact->lastConnected.tm_mday, 1);
    EXPECT_EQ(contact->lastConnected.tm_hour, 8);
    EXPECT_LT(contact->lastStatusCheck.tm_mon, 0) << "a time not stored reads out of range";
    // Node 20 is a group without a clients row, so there are no times to give.
    EXPECT_FALSE(data.area<da::IGroupsData>()->getMachineConnectionAndStatusCheckInfo(20));

    data.area<da::IGroupsData>()->markGroupsWithRemoved({21}, true);
    EXPECT_EQ(data.area<da::IGroupsData>()->isGroupRemoved(21), std::optional<bool>(true));
    // Node 20 has no clients row to mark. Passing it along does no harm, and 21 is still updated.
    data.area<da::IGroupsData>()->markGroupsWithRemoved({21, 20}, false);
    EXPECT_EQ(data.area<da::IGroupsData>()->isGroupRemoved(21), std::optional<bool>(false));
    EXPECT_EQ(data.area<da::IGroupsData>()->isGroupRemoved(20), std::nullopt) << "a group has no computer row";

    // The computer's data goes with its node.
    data.area<da::IGroupsData>()->removeGroup(21);
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients_groups WHERE id = 21"), "0\n");
    // The call names just the node, so this checks that the row in clients went with it.
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients WHERE client_id = 21"), "0\n");
}

// Computer 30 has its columns filled, and 31 has NULL for system, architecture and version. The
// NULLs become defaults, system 3 and an empty version, so a caller needs no check of its own for
// them.
TEST_F(DataAccessGroups, MachineDataReadsItsColumns)
{
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (30, 1, 'a', 0), (31, 1, 'b', 0);"
          "INSERT INTO clients (client_id, os_family, os_architecture, supports_network_isolation, os_version)"
          " VALUES (30, 2, 9, 1, '6.1'), (31, NULL, NULL, 0, NULL)");
    auto data = make();
    std::optional<da::GroupMachineInfo> info = data.area<da::IGroupsData>()->getGroupMachineDataFromDb(30);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->osFamily, 2);
    EXPECT_EQ(info->osArchitecture, 9);
    EXPECT_TRUE(info->supportsNetworkIsolation);
    EXPECT_EQ(info->osVersion, "6.1");
    EXPECT_FALSE(info->first);
    info = data.area<da::IGroupsData>()->getGroupMachineDataFromDb(31);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->osFamily, 3) << "an unknown system counts as any";
    EXPECT_EQ(info->osVersion, "");
    // The root exists as a node but has no clients row, which gives an empty optional and not a
    // set of defaults.
    EXPECT_FALSE(data.area<da::IGroupsData>()->getGroupMachineDataFromDb(1));
}

TEST_F(DataAccessGroups, ANodeTheDatabaseGivesNoIdIsRefusedAndLeavesNoRow)
{
    // An insert that stores no row gives no id: the node must neither be cached as id 0 nor get a computer row.
    catalogue.replace(dbc::sqlStatement<"INSERT_CLIENTS_GROUP">(),
                      "INSERT INTO clients_groups (uuid, name, is_group, location_type, tenant_uuid)"
                      " SELECT ?, ?, ?, ?, ? FROM DUAL WHERE 1 = 0");
    auto data = make();
    da::GroupInfo pc;
    pc.name = "pc9.example.test";
    pc.isComputer = true;
    // The error is thrown before a computer row is written, which the empty clients table below
    // confirms.
    EXPECT_THROW(data.area<da::IGroupsData>()->newGroup(pc, da::EClientConnectionInfo::StatusCheck),
                 utils::DomainError);
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients_groups WHERE name = 'pc9.example.test'"), "0\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients"), "0\n");
}

}  // namespace
