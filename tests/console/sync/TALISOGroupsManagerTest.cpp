/*
 * Feeds console snapshots of groups and machines to the groups manager and checks the tree model,
 * the clients table, the log and the telemetry. A snapshot is merged when it differs from the last
 * one merged or when the model has changed by itself since then; process then returns true. With
 * nothing to do it returns false and logs nothing. A failed merge also returns false but keeps the
 * older snapshot as the reference, so the next call tries again. The last tests need no database:
 * they cover the dummy processor and the helpers that compare snapshots and print uuid lists.
 */
#include <boost/uuid/uuid_io.hpp>

#include "common/utils/UuidText.h"
#include "console/sync/InventoryComparison.h"
#include "console/sync/TALISODummyProcessGroupsAndDevices.h"
#include "console/sync/TALISOGroupsManager.h"
#include "support/RecordingTelemetry.h"
#include "tasks/groups/DatabaseGroupsManager.h"
#include "tasks/groups/GroupsCache.h"
#include "tests/console/sync/SyncFixture.h"

namespace taliso_groups_manager_test
{

using synctest::SyncTest;
using vqtest::RecordingTelemetry;

// The values ascend from kAll over kGroupA to kGroupB, and from kMachine1 to kMachine2. The log
// lists uuids in that order, so the expected lines below depend on it.
const boost::uuids::uuid kAll = utils::parseUuid("00000000-0000-0000-7001-000000000001");
const boost::uuids::uuid kGroupA = utils::parseUuid("0a000000-0000-0000-0000-000000000001");
const boost::uuids::uuid kGroupB = utils::parseUuid("0b000000-0000-0000-0000-000000000002");
const boost::uuids::uuid kMachine1 = utils::parseUuid("01000000-0000-0000-0000-0000000000c1");
const boost::uuids::uuid kMachine2 = utils::parseUuid("02000000-0000-0000-0000-0000000000c2");

// Keeps both lists together so that a test can copy a whole snapshot, edit one entry and process
// it again.
struct Snapshot
{
    std::vector<taliso::Group> groups;
    std::vector<taliso::Machine> machines;
};

// Group A under All, group B under A; computer 1 in A, computer 2 in All (listed out of order on purpose).
Snapshot consoleSnapshot()
{
    Snapshot snapshot;
    // Group B stands before its parent A, and A after B, so the merge cannot count on parents
    // coming first. The empty parent uuid marks the top group.
    snapshot.groups = {{u"Berlin", kGroupB, kGroupA, taliso::GroupLocationType::None, {}},
                       {u"All", kAll, {}, taliso::GroupLocationType::None, {}},
                       {u"Europe", kGroupA, kAll, taliso::GroupLocationType::None, {}}};
    // Tests edit these entries by index: machines[1] is ws-01, the computer in group A.
    snapshot.machines = {{u"ws-02", u"", kMachine2, kAll, {}}, {u"ws-01", u"desk", kMachine1, kGroupA, {}}};
    return snapshot;
}

class TALISOGroupsManagerTest : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        // Row 1 of clients_groups is the top group: it is kept and put back to its name and to
        // having no parent, while all other groups and all clients go.
        query("DELETE FROM clients; DELETE FROM clients_groups WHERE id <> 1;"
              "UPDATE clients_groups SET parent_id = NULL, name = 'All' WHERE id = 1");
        cache = groups::makeGroupsCache();
        model = groups::makeDatabaseGroupsManager(log, &factory, cache.get());
        processor = console_sync::makeTALISOGroupsManager(log, model.get(), &telemetry);
    }

    // The snapshot is taken by value, so the caller's own copy survives and can be passed again.
    // The lists must come back empty on every path, including a failed merge and a call that
    // changes nothing.
    bool process(Snapshot snapshot)
    {
        const bool changed = processor->process(std::move(snapshot.groups), std::move(snapshot.machines));
        EXPECT_TRUE(snapshot.groups.empty());
        EXPECT_TRUE(snapshot.machines.empty());
        return changed;
    }

    // Tells a uuid the model does not hold, "(none)", from a node that has no parent, "(root)".
    // Neither text can equal a printed uuid.
    std::string parentOf(const boost::uuids::uuid& uuid)
    {
        auto node = model->findByUuid(uuid);
        if (!node)
            return "(none)";
        auto parent = node->getParent();
        return parent ? boost::uuids::to_string(parent->getKey().uuid) : "(root)";
    }

    // Members are destroyed in reverse order, so the processor goes before the model and the
    // telemetry it was given as raw pointers, and the model goes before its cache.
    RecordingTelemetry telemetry;
    std::unique_ptr<groups::IGroupsCache> cache;
    std::unique_ptr<groups::DatabaseGroupsManager> model;
    console_sync::ITALISOProcessGroupsAndDevicesPtr processor;
};

TEST_F(TALISOGroupsManagerTest, TheFirstSnapshotIsMergedAndAnIdenticalOneChangesNothing)
{
    EXPECT_TRUE(process(consoleSnapshot()));
    EXPECT_EQ(parentOf(kGroupA), boost::uuids::to_string(kAll));
    EXPECT_EQ(parentOf(kGroupB), boost::uuids::to_string(kGroupA));
    EXPECT_EQ(parentOf(kMachine1), boost::uuids::to_string(kGroupA));
    EXPECT_EQ(parentOf(kMachine2), boost::uuids::to_string(kAll));
    // The merge wrote the tree to the database.
    EXPECT_EQ(query("SELECT COUNT(*) FROM clients"), "2\n");
    EXPECT_EQ(telemetry.metrics, (std::vector<std::pair<std::string, long long>>{{"VQ/Taliso_Clients", 2}}));
    // The snapshot lists Berlin first, yet the line follows uuid order.
    EXPECT_EQ(linesAt(Debug).front(),
              "Korvan Orvel: added groups[00000000-0000-0000-7001-000000000001, 0a000000-0000-0000-0000-000000000001, "
              "0b000000-0000-0000-0000-000000000002]");
    EXPECT_TRUE(log.contains("Korvan Orvel: added machines[01000000-0000-0000-0000-0000000000c1, "
                             "02000000-0000-0000-0000-0000000000c2]"));
    EXPECT_TRUE(log.contains("Korvan Orvel: synchronized 2 machines in 3 groups"));

    log.clear();
    // The first merge changed the model itself, and that must not count as a foreign change, or
    // this call would merge again.
    EXPECT_FALSE(process(consoleSnapshot()));
    EXPECT_TRUE(log.lines().empty());
    // The client count is reported on each call, also when nothing is merged: two calls, two
    // entries.
    EXPECT_EQ(telemetry.metrics.size(), 2u);
}

TEST_F(TALISOGroupsManagerTest, AComputerInAnotherGroupIsMovedAndNothingElse)
{
    ASSERT_TRUE(process(consoleSnapshot()));
    log.clear();
    auto moved = consoleSnapshot();
    moved.machines[1].staticGroupUuid = kGroupB;
    EXPECT_TRUE(process(moved));
    std::vector<std::string> debug;
    // The model writes to the same log, so only lines with the processor's prefix are counted.
    for (const auto& line : linesAt(Debug))
        if (line.starts_with("Korvan Orvel: "))
            debug.push_back(line);
    ASSERT_EQ(debug.size(), 2u);
    EXPECT_EQ(debug[0], "Korvan Orvel: moved machines[01000000-0000-0000-0000-0000000000c1]");
    EXPECT_EQ(debug[1], "Korvan Orvel: synchronized 2 machines in 3 groups");
    EXPECT_EQ(parentOf(kMachine1), boost::uuids::to_string(kGroupB));
}

TEST_F(TALISOGroupsManagerTest, AChangeOfTheModelMergesTheSameSnapshotAgain)
{
    ASSERT_TRUE(process(consoleSnapshot()));
    // An agent the console does not know appears: the model grows by itself.
    model->getOrCreateMachine(da::NodeInfo(u"stray", utils::parseUuid("0f000000-0000-0000-0000-0000000000ff")),
                              da::EClientConnectionInfo::StatusCheck);
    log.clear();
    // The snapshot is the same as before, so the true result comes from the model's change alone.
    // Once merged, the new state is remembered and the next call returns false.
    EXPECT_TRUE(process(consoleSnapshot()));
    EXPECT_EQ(linesAt(Debug).front(), "Korvan Orvel: groups manager version tag changes, merging");
    log.clear();
    EXPECT_FALSE(process(consoleSnapshot()));
}

TEST_F(TALISOGroupsManagerTest, AFailedMergeKeepsThePreviousSnapshotSoTheNextCallMergesAgain)
{
    ASSERT_TRUE(process(consoleSnapshot()));
    auto withNewComputer = consoleSnapshot();
    withNewComputer.machines.push_back(
        {u"ws-03", u"", utils::parseUuid("03000000-0000-0000-0000-0000000000c3"), kGroupB, {}});
    // Without its table the merge cannot write. The table is put back right after the call, before
    // the result is looked at.
    query("RENAME TABLE clients TO clients_away");
    log.clear();
    const bool changed = process(withNewComputer);
    query("RENAME TABLE clients_away TO clients");
    // False alone does not tell a failure from an unchanged snapshot; the one error line does.
    EXPECT_FALSE(changed);
    EXPECT_EQ(linesAt(Error).size(), 1u);

    log.clear();
    EXPECT_TRUE(process(withNewComputer));
    // The computer still counts as added, because the comparison is with the last snapshot that
    // was merged successfully.
    EXPECT_TRUE(log.contains("Korvan Orvel: added machines[03000000-0000-0000-0000-0000000000c3]"));
    EXPECT_EQ(parentOf(utils::parseUuid("03000000-0000-0000-0000-0000000000c3")), boost::uuids::to_string(kGroupB));
}

TEST(TALISODummyProcessGroupsAndDevices, DropsTheSnapshotAndReportsAChange)
{
    // The dummy has no model to compare with, so it reports a change for whatever it is given.
    console_sync::TALISODummyProcessGroupsAndDevices dummy;
    auto snapshot = consoleSnapshot();
    EXPECT_TRUE(dummy.process(std::move(snapshot.groups), std::move(snapshot.machines)));
    EXPECT_TRUE(snapshot.groups.empty());
    EXPECT_TRUE(snapshot.machines.empty());
}

TEST(InventoryComparison, UuidListsStopAfterElevenEntries)
{
    std::vector<boost::uuids::uuid> uuids;
    for (int i = 1; i <= 12; ++i)
        uuids.push_back(utils::parseUuid(fmt::format("00000000-0000-0000-0000-0000000000{:02x}", i)));
    // Eleven entries, ending in hex 0b, are printed in full. With a twelfth the text stops after
    // the eleventh and "..." follows directly, without a separator.
    const std::string eleven = console_sync::formatUuidList({uuids.begin(), uuids.begin() + 11});
    EXPECT_EQ(eleven.find("..."), std::string::npos);
    EXPECT_TRUE(eleven.ends_with("00000000-0000-0000-0000-00000000000b"));
    const std::string twelve = console_sync::formatUuidList(uuids);
    EXPECT_EQ(twelve, eleven + "...");
    EXPECT_EQ(console_sync::formatUuidList({uuids[0], uuids[1]}),
              "00000000-0000-0000-0000-000000000001, 00000000-0000-0000-0000-000000000002");
}

TEST(InventoryComparison, SnapshotsCompareByUuidWithTheParentTellingMoves)
{
    std::vector<taliso::Machine> before = {{u"a", u"", kMachine1, kGroupA, {}}, {u"b", u"", kMachine2, kAll, {}}};
    std::vector<taliso::Machine> now = {
        {u"b", u"", kMachine2, kGroupB, {}},
        {u"c", u"", utils::parseUuid("03000000-0000-0000-0000-0000000000c3"), kAll, {}}};
    console_sync::sortMachines(before);
    console_sync::sortMachines(now);
    // Machine 1 is only in the older list, so it is removed, and the one ending in c3 is only in
    // the newer, so it is added. Machine 2 is in both, but its parent went from All to group B, so
    // it is moved.
    const auto changes = console_sync::compareMachines(before, now);
    EXPECT_EQ(changes.added, std::vector<boost::uuids::uuid>{utils::parseUuid("03000000-0000-0000-0000-0000000000c3")});
    EXPECT_EQ(changes.removed, std::vector<boost::uuids::uuid>{kMachine1});
    EXPECT_EQ(changes.moved, std::vector<boost::uuids::uuid>{kMachine2});
}

}  // namespace taliso_groups_manager_test
