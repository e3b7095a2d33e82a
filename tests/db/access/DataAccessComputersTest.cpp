/*
 * Checks what the IComputersData area returns for rows written with plain SQL: machine details,
 * alarm status, network adapters, group names, event statistics, script fragments and event id
 * ranges. The tests share one fixture, which resets the tables to a small tree of one group and
 * two computers. A test then adds its own rows, obtains a data object from make() and compares the
 * results with values worked out from those rows. One test goes the other way, writing an agent
 * version through the area and reading it back with SQL. Ids are fixed by hand, so the rows and
 * the expected values have to change together.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/uuid/string_generator.hpp>

#include "db/SQLException.h"
#include "db/access/DataAccessCore.h"
#include "db/access/IComputersData.h"
#include "support/FakeTreeNode.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// The generator throws on malformed text, so a mistyped UUID fails the test. Letter case does not
// matter: the C0... written in the SQL equals the c0... passed here.
boost::uuids::uuid nodeUuid(const char* text)
{
    return boost::uuids::string_generator()(text);
}

// A group "Office" under the root holding computer 10, and a computer 11 directly under the root.
class DataAccessComputers : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // The root, id 1, survives because Office and computer 11 name it as their parent. A
        // computer consists of two rows with the same id, one in clients_groups for its place and
        // name and one in clients for its state; Office has only the first.
        query("DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1; DELETE FROM alarms;"
              "DELETE FROM interfaces; DELETE FROM ipv4_addresses; DELETE FROM ipv6_addresses;"
              "DELETE FROM object_tags; DELETE FROM tags; DELETE FROM tags_localization; DELETE FROM processes;"
              "DELETE FROM events_amsi; DELETE FROM amsi_scripts_fragments;"
              "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group) VALUES"
              " (5, 1, 'Office', NULL, 1),"
              " (10, 5, 'pc10.example.test', UNHEX('C0000000000000000000000000000010'), 0),"
              " (11, 1, 'pc11.example.test', UNHEX('C0000000000000000000000000000011'), 0);"
              "INSERT INTO clients (client_id) VALUES (10), (11)");
    }
};

TEST_F(DataAccessComputers, MachineDetailReadsEveryColumnWithItsTagsInTheLanguage)
{
    // The number of received events is larger than 32 bits can hold, so a narrower type on the way
    // would show. Of the four tag links, the third is marked removed and the fourth has another
    // object type, which leaves vip and lab for the computer.
    query("UPDATE clients SET agent_version = '2.4.1.7', endpoint_version = '11.0', last_connected = "
          "'2026-12-01 10:20:30', last_events = '2026-12-02 01:02:03', os_family = 1, os_architecture = 9,"
          " os_name = 'Windows 11 Pro', os_version = '10.0.22631', supports_network_isolation = 1, isolated = 2,"
          " display_name = 'Front desk', description = 'By the door', events_received = 12345678901,"
          " events_stored = 42, file_hash_type = 2 WHERE client_id = 10;"
          "INSERT INTO tags (id, name) VALUES (1, 'vip'), (2, 'lab'), (3, 'old');"
          "INSERT INTO tags_localization (tag_id, language, text) VALUES (1, 4, 'ВІП'), (2, 0, 'Lab');"
          "INSERT INTO object_tags (tag_id, object_id, object_type, removed) VALUES"
          " (1, 10, 3, 0), (2, 10, 3, 0), (3, 10, 3, 1), (1, 10, 5, 0)");
    auto data = make();
    // The language has to be set before the read, since getMachine picks the tag texts by it. Tag
    // 1 has a text in language 4; tag 2 has one only in language 0, so its translation comes back
    // empty and does not fall back.
    data.core().setLanguageId(4);
    const std::optional<da::Machine> found = data.area<da::IComputersData>()->getMachine(10);
    ASSERT_TRUE(found);
    const da::Machine& pc = *found;
    EXPECT_EQ(pc.id, 10);
    // The display name takes the place of the name in the tree, which stays available as fqdn.
    EXPECT_EQ(pc.name, "Front desk");
    EXPECT_EQ(pc.fqdn, "pc10.example.test");
    EXPECT_EQ(pc.groupName, "Office");
    ASSERT_TRUE(pc.uuid.has_value());
    EXPECT_EQ(*pc.uuid, nodeUuid("c0000000-0000-0000-0000-000000000010"));
    EXPECT_EQ(pc.agentVersion, "2.4.1.7");
    EXPECT_EQ(pc.endpointVersion, "11.0");
    // tm_year counts from 1900, so 2026 reads as 126.
    EXPECT_EQ(pc.lastConnected.tm_year, 126);
    EXPECT_EQ(pc.lastConnected.tm_hour, 10);
    EXPECT_EQ(pc.lastEvents.tm_mday, 2);
    EXPECT_EQ(pc.lastStatusCheck.tm_year, 0) << "a time never stored stays unset";
    EXPECT_EQ(static_cast<int>(pc.osFamily), 1);
    EXPECT_EQ(pc.osArchitecture, 9);
    EXPECT_EQ(pc.osName, "Windows 11 Pro");
    EXPECT_EQ(pc.osVersion, "10.0.22631");
    EXPECT_TRUE(pc.supportsNetworkIsolation);
    EXPECT_EQ(pc.isolated, da::Machine::IsolationType::IsolatedByRule);
    EXPECT_EQ(pc.description, "By the door");
    EXPECT_EQ(pc.eventsReceived, 12345678901);
    EXPECT_EQ(pc.eventsStored, 42);
    EXPECT_EQ(pc.fileHashType, 2u);
    EXPECT_FALSE(pc.removed);
    EXPECT_TRUE(pc.endpoint);
    // Removed tags and tags of other object kinds are not the computer's; a tag without a text in the
    // language has no translation.
    const std::vector<da::LocalizedName> tags{{"lab", std::nullopt}, {"vip", std::string("ВІП")}};
    // lab has id 2 and vip id 1, so the expected order is not that of the ids.
    EXPECT_EQ(pc.tags, tags);

    // A computer without tags or optional columns: its name is its fully qualified name, no
    // architecture is -1, and a computer under the root names the root as its group.
    const std::optional<da::Machine> foundBare = data.area<da::IComputersData>()->getMachine(11);
    ASSERT_TRUE(foundBare);
    const da::Machine& bare = *foundBare;
    EXPECT_EQ(bare.name, "pc11.example.test");
    EXPECT_EQ(bare.osArchitecture, -1);
    EXPECT_EQ(bare.groupName, "All");
    EXPECT_TRUE(bare.tags.empty());
    EXPECT_EQ(bare.status, 0);

    // A group is not a computer.
    EXPECT_FALSE(data.area<da::IComputersData>()->getMachine(5));
    EXPECT_FALSE(data.area<da::IComputersData>()->getMachine(999));
}

TEST_F(DataAccessComputers, MachineStatusFollowsItsWorstUnresolvedAlarm)
{
    // The status equals the worst severity from 1 to 3 among the computer's unresolved alarms, and
    // the three counts split those alarms by severity. For "3,2,1,1" that is status 3 with two
    // informational, one warning and one threat. A severity of 7 is outside the range and leaves
    // the score, the status and the counts at 0.
    struct Case
    {
        const char* severities;  // of unresolved alarms on computer 10
        std::int32_t score;
        std::int32_t status;
        std::int32_t informational, warning, threat;
    };
    const Case cases[] = {
        {"", 0, 0, 0, 0, 0},         {"1,1", 20, 1, 2, 0, 0}, {"1,2", 55, 2, 1, 1, 0},
        {"3,2,1,1", 85, 3, 2, 1, 1}, {"7", 0, 0, 0, 0, 0},
    };
    // One data object serves the whole loop, so the status has to be worked out from the alarms at
    // each call and not kept from the one before.
    auto data = make();
    for (const Case& c : cases)
    {
        // Each case starts from the same two alarms of severity 3, one resolved and one on
        // computer 11. If either counted, the status would be 3 in every case.
        query("DELETE FROM alarms;"
              // Resolved alarms and alarms of other computers do not count.
              "INSERT INTO alarms (created, group_id, client_id, severity, resolved) VALUES"
              " (UTC_TIMESTAMP(), 10, 10, 3, 1), (UTC_TIMESTAMP(), 11, 11, 3, 0)");
        std::string severities = c.severities;
        std::size_t start = 0;
        while (start < severities.size())
        {
            // find gives npos after the last comma, and min turns that into the length. For "1,2":
            // start 0, end 1 gives "1"; start 2, end 3 gives "2"; start 4 is past the length of 3
            // and ends the loop.
            const std::size_t end = std::min(severities.find(',', start), severities.size());
            query("INSERT INTO alarms (created, group_id, client_id, severity) VALUES (UTC_TIMESTAMP(), 10, 10, " +
                  severities.substr(start, end - start) + ")");
            start = end + 1;
        }
        const std::optional<da::Machine> found = data.area<da::IComputersData>()->getMachine(10);
        ASSERT_TRUE(found) << c.severities;
        const da::Machine& pc = *found;
        EXPECT_EQ(pc.statusScore, c.score) << c.severities;
        EXPECT_EQ(pc.status, c.status) << c.severities;
        EXPECT_EQ(pc.informationalAlarms, c.informational) << c.severities;
        EXPECT_EQ(pc.warningAlarms, c.warning) << c.severities;
        EXPECT_EQ(pc.threatAlarms, c.threat) << c.severities;
    }
}

TEST_F(DataAccessComputers, TagsTheServerCannotReadLeaveTheComputerReadable)
{
    // A tag name with a quote must come back whole through the JSON column.
    query("INSERT INTO tags (id, name) VALUES (1, 'say \"hi\"\\\\ there');"
          "INSERT INTO object_tags (tag_id, object_id, object_type) VALUES (1, 10, 3)");
    auto data = make();
    const std::optional<da::Machine> pc = data.area<da::IComputersData>()->getMachine(10);
    ASSERT_TRUE(pc);
    ASSERT_EQ(pc->tags.size(), 1u);
    EXPECT_EQ(pc->tags[0].name, "say \"hi\"\\ there");
}

TEST_F(DataAccessComputers, InterfacesGroupTheAddressesOfEachAdapter)
{
    // 0x665544332211 is 11-22-33-44-55-66 read from the lowest byte; two adapters without an address
    // (0) must not merge.
    query("INSERT INTO interfaces (id, client_id, mac, is_eui64) VALUES"
          " (1, 10, 0x665544332211, 0), (2, 10, 0, 0), (3, 10, 0, 0), (4, 10, 0x0807060504030201, 1),"
          " (5, 11, 0xAABBCCDDEEFF, 0);"
          "INSERT INTO ipv4_addresses (interface_id, address, mask) VALUES"
          " (1, '10.0.0.5', '255.255.255.0'), (1, '10.0.1.5', '255.255.0.0'), (2, '192.168.1.2', '255.255.255.0'),"
          " (3, '192.168.2.2', '255.255.255.0'), (5, '172.16.0.1', '255.240.0.0');"
          "INSERT INTO ipv6_addresses (interface_id, address) VALUES (1, 'fe80::1'), (4, '2001:db8::4')");
    auto data = make();
    // Interface 5 belongs to computer 11 and is left out. The other four are expected in the order
    // of their interface ids, and the checks below rely on that.
    const std::vector<da::NetworkAdapter> adapters = data.area<da::IComputersData>()->getInterfacesFromID(10);
    ASSERT_EQ(adapters.size(), 4u);
    EXPECT_EQ(adapters[0].macAddress, "11-22-33-44-55-66");
    ASSERT_EQ(adapters[0].ipv4Addresses.size(), 2u);
    EXPECT_EQ(adapters[0].ipv4Addresses[0].address, "10.0.0.5");
    EXPECT_EQ(adapters[0].ipv4Addresses[0].subnetMask, "255.255.255.0");
    EXPECT_EQ(adapters[0].ipv4Addresses[1].address, "10.0.1.5");
    // Adapter 1 has two IPv4 addresses and one IPv6 address. Joining both tables at once would
    // give the IPv6 address twice, so the list must hold it only once.
    EXPECT_EQ(adapters[0].ipv6Addresses, std::vector<std::string>{"fe80::1"});
    // Adapters 2 and 3 share the address 0, so grouping has to go by interface id; grouped by
    // address they would become one adapter with two IPv4 addresses.
    EXPECT_EQ(adapters[1].macAddress, "00-00-00-00-00-00");
    EXPECT_EQ(adapters[1].ipv4Addresses[0].address, "192.168.1.2");
    EXPECT_EQ(adapters[2].ipv4Addresses[0].address, "192.168.2.2");
    // With is_eui64 set, eight bytes are written and not six, again from the lowest byte up:
    // 0x0807060504030201 begins with 01.
    EXPECT_EQ(adapters[3].macAddress, "01-02-03-04-05-06-07-08");
    // An adapter that has only IPv6 addresses is still listed, with an empty IPv4 list.
    EXPECT_TRUE(adapters[3].ipv4Addresses.empty());
    EXPECT_EQ(adapters[3].ipv6Addresses, std::vector<std::string>{"2001:db8::4"});

    EXPECT_TRUE(data.area<da::IComputersData>()->getInterfacesFromID(999).empty());
}

TEST_F(DataAccessComputers, GroupNamesComeInTheOrderAsked)
{
    auto data = make();
    // The ids are neither ascending nor of one kind: groups and computers are both looked up in
    // clients_groups, and the names must be put back into the caller's order.
    EXPECT_EQ(data.area<da::IComputersData>()->getGroupsNames({11, 1, 5, 10}),
              (std::vector<std::string>{"pc11.example.test", "All", "Office", "pc10.example.test"}));

    // An unknown id: the names found still come, and the list is shorter than the ids.
    EXPECT_EQ(data.area<da::IComputersData>()->getGroupsNames({5, 404}), std::vector<std::string>{"Office"});

    EXPECT_TRUE(data.area<da::IComputersData>()->getGroupsNames({}).empty());
}

TEST_F(DataAccessComputers, DailyEventsOfThePurgeTimeline)
{
    // The timeline is 3 days, so the row from 10 days ago falls out, while those from 2 days ago
    // and today stay. The days are taken from the UTC clock, not from the time zone of the
    // session.
    query("INSERT INTO config (name, value) VALUES ('purgeTimelineDays', '3');"
          "INSERT INTO daily_events (client_id, day, all_events, stored_events) VALUES"
          " (10, DATE(UTC_TIMESTAMP()) - INTERVAL 10 DAY, 1000, 1000),"
          " (10, DATE(UTC_TIMESTAMP()) - INTERVAL 2 DAY, 100, 50), (11, DATE(UTC_TIMESTAMP()) - INTERVAL 2 DAY, 10, 5),"
          " (10, DATE(UTC_TIMESTAMP()), 7, 7)");
    auto data = make();
    std::optional<std::vector<da::DailyEventsStats>> read = data.area<da::IComputersData>()->getDailyEventsStats();
    ASSERT_TRUE(read);
    // Not const, because mktime takes a pointer to fields it may normalise.
    std::vector<da::DailyEventsStats>& stats = *read;
    // Yesterday has no rows and gets no entry, so the result holds only days with data and its
    // positions are not day offsets.
    ASSERT_EQ(stats.size(), 2u) << "days older than the timeline are left out";
    // Both computers are added up per day: 100 + 10 received and 50 + 5 stored.
    EXPECT_EQ(stats[0].received, 110);
    EXPECT_EQ(stats[0].stored, 55);
    EXPECT_EQ(stats[1].received, 7);
    EXPECT_LT(std::mktime(&stats[0].day), std::mktime(&stats[1].day));
}

TEST_F(DataAccessComputers, ScriptFragmentsJoinPerEventInOrder)
{
    // Event 5 of process 77 has two fragments, in rows 1 and 3, with a row of event 7 between
    // them. Fragment 3 is used by processes 77 and 78, so the filter has to be on the process of
    // the event row. Event 8 has fragment id 0, which matches no fragment.
    query("INSERT INTO amsi_scripts_fragments (id, fragment, fragmentHash) VALUES"
          " (1, 'a', UNHEX(SHA2('a', 256))), (2, 'b', UNHEX(SHA2('b', 256))), (3, 'c', UNHEX(SHA2('c', 256)));"
          "INSERT INTO events_amsi (id, eventId, processId, fragmentId) VALUES"
          " (1, 5, 77, 1), (2, 7, 77, 3), (3, 5, 77, 2), (4, 5, 78, 3), (5, 8, 77, 0)");
    auto data = make();
    EXPECT_TRUE(data.area<da::IComputersData>()->hasAmsiFragments(77));
    EXPECT_FALSE(data.area<da::IComputersData>()->hasAmsiFragments(79));
    // Rows 1 and 3 join to "ab" in the order of their ids. Event 8 is kept with an empty text, so
    // a missing fragment does not drop the event.
    const std::vector<da::AmsiCollectedFragment> expected{{5, "ab"}, {7, "c"}, {8, ""}};
    EXPECT_EQ(data.area<da::IComputersData>()->getAmsiCollectedFragments(77), expected);
    EXPECT_TRUE(data.area<da::IComputersData>()->getAmsiCollectedFragments(79).empty());
}

}  // namespace

namespace
{

TEST_F(DataAccessComputers, AgentVersionIsStoredAndADatabaseErrorPassesToTheCaller)
{
    auto data = make();
    da::AgentVersionNumbers version;
    version.major = 3;
    version.minor = 12;
    version.build = 4001;
    version.fileHashType = 2;
    data.area<da::IComputersData>()->updateClientAgentVersion(10, version);
    // The result is compared as text, with tabs between columns and a line end after each row. The
    // version text is built from the three numbers, and the second row shows that computer 11 was
    // left alone.
    EXPECT_EQ(query("SELECT agent_version, agent_version_major, agent_version_minor, agent_version_build, "
                    "file_hash_type FROM clients ORDER BY client_id"),
              "3.12.4001\t3\t12\t4001\t2\n"
              "NULL\tNULL\tNULL\tNULL\t0\n");

    // The replacement keeps five placeholders, as many as the values being bound, so the failure
    // comes from the missing table and not from a parameter mismatch.
    catalogue.replace(dbc::sqlStatement<"UPDATE_CLIENT_AGENT_VERSION">(),
                      "UPDATE no_such_table SET a = ?, b = ?, c = ?, d = ? WHERE e = ?");
    EXPECT_THROW(make().area<da::IComputersData>()->updateClientAgentVersion(10, version), dbc::SQLException);
}

}  // namespace

namespace
{

// A node with children, for the subtree the dashboard's buckets are confined to.
class ComputersTreeNode : public vqtest::FakeTreeNode
{
public:
    // The name is u"n" plus the last digit of the id, so 12 becomes n2; nodes whose ids end in the
    // same digit share a name and are told apart by id only.
    ComputersTreeNode(int id, std::vector<groups::INodePtr> children)
        : FakeTreeNode(id, da::NodeInfo(u"n" + std::u16string(1, static_cast<char16_t>(u'0' + id % 10)), {})),
          m_children(std::move(children))
    {
    }
    // Builds a new container at each call, keyed by position from 0, so callers see the children
    // in the order given to the constructor.
    groups::NodeChildren getChildren() const override
    {
        groups::NodeChildren children;
        for (std::size_t i = 0; i < m_children.size(); ++i)
            children.emplace(i, m_children[i]);
        return children;
    }

private:
    std::vector<groups::INodePtr> m_children;
};

TEST_F(DataAccessComputers, ComputersAreBucketedByYesterdaysEventsWithinTheGroupsAsked)
{
    // Computers 12 and 13 sit under group 6; 11 is outside the groups asked, 14 is removed.
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (6, 5, 'Lab', 1),"
          " (12, 6, 'pc12', 0), (13, 6, 'pc13', 0), (14, 6, 'pc14', 0);"
          "INSERT INTO clients (client_id, removed) VALUES (12, 0), (13, 0), (14, 1);"
          "INSERT INTO daily_events (client_id, day, all_events, stored_events) VALUES"
          " (10, DATE(UTC_TIMESTAMP() - INTERVAL 1 DAY), 500, 10),"
          " (12, DATE(UTC_TIMESTAMP() - INTERVAL 1 DAY), 99, 1),"
          " (13, DATE(UTC_TIMESTAMP() - INTERVAL 1 DAY), 100, 1),"
          " (13, DATE(UTC_TIMESTAMP()), 100000, 1),"
          " (11, DATE(UTC_TIMESTAMP() - INTERVAL 1 DAY), 100000, 1),"
          " (14, DATE(UTC_TIMESTAMP() - INTERVAL 1 DAY), 100000, 1)");
    const auto leaf = [](int id) { return std::make_shared<ComputersTreeNode>(id, std::vector<groups::INodePtr>{}); };
    // Computer 14 is put into the tree on purpose: it is inside the groups asked, so only its
    // removed flag can keep it out of the counts.
    auto lab = std::make_shared<ComputersTreeNode>(6, std::vector<groups::INodePtr>{leaf(12), leaf(13), leaf(14)});
    auto office = std::make_shared<ComputersTreeNode>(5, std::vector<groups::INodePtr>{leaf(10), lab});
    auto data = make();
    // The lab is also under the office: asked twice, counted once.
    std::vector<da::ComputersByReceivedEvents> buckets =
        data.area<da::IComputersData>()->getComputersPercentageByReceivedEvents({office, lab}, 100);
    ASSERT_EQ(buckets.size(), 2u);
    // The threshold belongs to the upper bucket: 99 events put pc12 below it, exactly 100 put pc13
    // above with pc10's 500. Counting computer 11 or 14, with 100000 events each, would raise the
    // upper count.
    EXPECT_EQ(buckets[0].count, 1) << "pc12 below the threshold";
    EXPECT_EQ(buckets[0].eventsReceivedUpperThreshold, 100);
    EXPECT_EQ(buckets[1].count, 2) << "pc10 and pc13 from the threshold up";
    EXPECT_EQ(buckets[1].eventsReceivedLowerThreshold, 100);
    EXPECT_GT(buckets[1].eventsRate, buckets[0].eventsRate);

    // The temporary tables are empty again for the next user: nothing asked, nothing counted.
    buckets = data.area<da::IComputersData>()->getComputersPercentageByReceivedEvents({}, 100);
    // Both buckets come back even when nothing is counted, so callers may index them. The same
    // data object is used again, and the sum would show a computer left over in either bucket.
    ASSERT_EQ(buckets.size(), 2u);
    EXPECT_EQ(buckets[0].count + buckets[1].count, 0);
}

}  // namespace

namespace
{

TEST_F(DataAccessComputers, EventsPerExecutableAreTheStoredBinsOfTheAskedKindInOrder)
{
    // The module events statistics update writes the bins; the dashboards read those of their kind.
    query("DELETE FROM module_events_histograms;"
          "INSERT INTO module_events_histograms (per_executable, bin, lower_bound, upper_bound, executables) VALUES "
          "(1, 1, 12, 24, 3), (1, 0, 0, 12, 5), (0, 0, 0, 1000, 0), (0, 1, 1000, 2000, 7)");
    auto data = make();
    // Writes a bin as lower-upper:value with a space after it, so the expected strings end in a
    // space too.
    const auto text = [](const std::vector<da::EventsPerExecutableBin>& bins) {
        std::string out;
        for (const auto& bin : bins)
            out += std::to_string(bin.lower) + "-" + std::to_string(bin.upper) + ":" + std::to_string(bin.value) + " ";
        return out;
    };
    // The argument runs opposite to the column: false reads the rows with per_executable 1, true
    // those with 0. A bin with no executables, such as 0-1000, is still returned.
    EXPECT_EQ(text(data.area<da::IComputersData>()->getEventsPerExecutable(false)), "0-12:5 12-24:3 ");
    EXPECT_EQ(text(data.area<da::IComputersData>()->getEventsPerExecutable(true)), "0-1000:0 1000-2000:7 ");
}

}  // namespace

namespace
{

// Converts calendar numbers to the offsets of std::tm: years count from 1900 and months from 0, so
// December 2026 is 126 and 11. Minutes and seconds stay 0.
std::tm utcFields(int year, int month, int day, int hour)
{
    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    return fields;
}

TEST_F(DataAccessComputers, EventIdRangeOfATimeRange)
{
    query(
        "DELETE FROM events;"
        "INSERT INTO events (eventId, client, timestamp, opcode) VALUES (10, 10, '2026-12-01 08:00:00', 1),"
        " (11, 10, '2026-12-01 09:00:00', 1), (12, 11, '2026-12-01 10:00:00', 1), (13, 11, '2026-12-02 10:00:00', 1)");
    auto data = make();
    using Range = std::optional<std::pair<std::int64_t, std::int64_t>>;
    // Event 11 at 09:00 lies exactly on the lower bound and is included; event 10 is an hour too
    // early and event 13 is on the next day. The two ids belong to different computers, since the
    // range is not tied to one.
    EXPECT_EQ(data.area<da::IComputersData>()->getEventIdRangeFromTimestampRange(utcFields(2026, 12, 1, 9),
                                                                                 utcFields(2026, 12, 1, 23)),
              Range({11, 12}));

    // A bound outside the calendar (a month of 12, a day of 0) asks for every event.
    struct Case
    {
        std::tm from, to;
    };
    std::tm badMonth = utcFields(2026, 12, 1, 9);
    badMonth.tm_mon = 12;
    std::tm badDay = utcFields(2026, 12, 1, 9);
    badDay.tm_mday = 0;
    // One invalid bound is enough, on either side. The valid bound stays at 09:00 on 1 December,
    // and the answer still runs from the first event, 10, to the last, 13.
    for (const Case& c : {Case{badMonth, utcFields(2026, 12, 1, 9)}, Case{utcFields(2026, 12, 1, 9), badDay}})
    {
        EXPECT_EQ(data.area<da::IComputersData>()->getEventIdRangeFromTimestampRange(c.from, c.to), Range({10, 13}));
    }

    // No event in the range: no range.
    EXPECT_EQ(data.area<da::IComputersData>()->getEventIdRangeFromTimestampRange(utcFields(2025, 1, 1, 0),
                                                                                 utcFields(2025, 2, 1, 0)),
              std::nullopt);
}

}  // namespace
