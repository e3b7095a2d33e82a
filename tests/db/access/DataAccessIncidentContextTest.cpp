/*
 * Checks the reads that assemble the context of an incident: its link to a cloud incident,
 * detections, processes, modules, loaded libraries, the object graph, technique counts and group
 * membership. The base fixture stores one computer with three processes, and a derived one adds
 * groups, more computers and module sightings. Tests write further rows with query(), call
 * IIncidentContextData through make(), and in places compare the answer with what IProcessesData
 * or IIncidentsData says about the same rows. Many requests deliberately contain unknown, repeated
 * or empty entries, or more entries than one statement binds, since the results must not depend on
 * them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "db/access/IIncidentContextData.h"
#include "db/access/IIncidentsData.h"
#include "db/access/IProcessesData.h"
#include "db/access/IncidentGraph.h"
#include "db/access/IncidentGraphRows.h"
#include "db/access/IncidentRelatedObject.h"
#include "db/access/KelvoIncidentId.h"
#include "db/access/KelvoProcessIdentifier.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// The ids lie above the 32-bit range (4294967295), so an id cut to 32 bits anywhere on the way
// would no longer match its row.
constexpr std::int64_t kContextParentProcess = 10000000101;
constexpr std::int64_t kContextProcess = 10000000102;
constexpr std::int64_t kContextStoredUuidProcess = 10000000103;

// Fills the 16 bytes with consecutive values from the first: 0x10 gives 10 11 12 up to 1F. Seeds
// need only differ for the UUIDs to differ, and they sort in the order of their seeds, which the
// popularity test relies on. Even seed 0x00 is not the nil UUID, because its later bytes are not
// zero.
boost::uuids::uuid contextUuidOf(std::uint8_t first)
{
    boost::uuids::uuid uuid{};
    for (std::size_t i = 0; i < uuid.size(); ++i)
        uuid.data[i] = static_cast<std::uint8_t>(first + i);
    return uuid;
}

// Writes two upper-case digits per byte, high half first, so 0xA0 becomes "A0". That is the form
// MySQL's HEX() returns, so the text serves both after 0x in an INSERT and as the expected value
// of a SELECT.
std::string contextHexOf(const boost::uuids::uuid& uuid)
{
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (std::uint8_t byte : uuid)
    {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// One computer with two processes (a parent and its child) of one module, an owner and a command line,
// and a third process whose UUID is stored; a rule detection on the child and a firewall detection.
class DataAccessIncidentContext : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Backslashes are escaped twice, once for C++ and once for SQL: the four before windows
        // reach the server as two and are stored as one, giving c:\windows\. Directory names end
        // in a backslash, so a full path is simply directory plus file name. Module 8 has neither
        // SHA-256 nor reputation, to cover missing values. The root group, id 1, is kept because
        // computer 40 hangs under it.
        query("DELETE FROM processes; DELETE FROM modules; DELETE FROM modules_file; DELETE FROM modules_directory;"
              "DELETE FROM process_owners; DELETE FROM processes_command_lines; DELETE FROM processes_compromised;"
              "DELETE FROM alarms; DELETE FROM rules; DELETE FROM incident_kelvo_uuids; DELETE FROM incidents_objects;"
              "DELETE FROM incident_edges; DELETE FROM clients_groups WHERE id <> 1;"
              "INSERT INTO clients_groups (id, parent_id, name, is_group, uuid) VALUES (40, 1, 'pc40.example.test', 0, "
              "0x" +
              contextHexOf(computer) +
              ");"
              "INSERT INTO modules_file (mfId, mfName) VALUES (11, 'cmd.exe'), (12, 'explorer.exe'), (13, 'go.lnk');"
              "INSERT INTO modules_directory (mdId, mdName) VALUES (1, 'c:\\\\windows\\\\'), (2, 'c:\\\\users\\\\');"
              "INSERT INTO modules (moduleId, sha1, sha256, ciReputation) VALUES"
              " (7, UNHEX(SHA1('cmd')), UNHEX(SHA2('cmd', 256)), 80), (8, UNHEX(SHA1('explorer')), NULL, NULL);"
              "INSERT INTO process_owners (ownerId, clientId, sid, username, upn) VALUES"
              " (3, 40, 'S-1-5-21-1', 'ann', 'ann@example.test');"
              "INSERT INTO processes_command_lines (cmdLineId, cmdLineHash, cmdLineData) VALUES"
              " (5, UNHEX(SHA2('cmd /c dir', 256)), 'cmd /c dir');"
              "INSERT INTO rules (id, xml, guid, name, category) VALUES (31, '<rule/>', 0x" +
              contextHexOf(ruleGuid) + ", 'Shell from explorer', 'Execution')");
        // A parent id of 0 stands for no parent. The parent runs file 12 of module 8, and the
        // other two run file 11 of module 7, so a mix-up of parent and child shows in the names.
        addProcess(kContextParentProcess, 0, 8, 900, 12, "2026-12-01 09:00:00", "NULL");
        addProcess(kContextProcess, kContextParentProcess, 7, 4242, 11, "2026-12-01 10:00:00", "'2026-12-01 10:30:00'");
        addProcess(kContextStoredUuidProcess, 0, 7, 77, 11, "2026-12-01 11:00:00", "NULL");
        query(
            "UPDATE processes SET processUuid = 0x" + contextHexOf(storedProcessUuid) +
            " WHERE processId = " + std::to_string(kContextStoredUuidProcess) +
            "; UPDATE processes SET lnkFileId = 13, lnkDirId = 2 WHERE processId = " + std::to_string(kContextProcess) +
            "; INSERT INTO processes_compromised (processId, ruleId, created) VALUES (" +
            std::to_string(kContextProcess) + ", 31, '2026-12-01 10:05:00')");
    }

    static void addProcess(std::int64_t id, std::int64_t parent, std::int64_t module, int pid, int file,
                           const std::string& start, const std::string& stop)
    {
        query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, stop, parentId, ownerId,"
              " fileId, dirId, cmdLineId, p_last_used, integrityLevel) VALUES (" +
              std::to_string(id) + ", " + std::to_string(pid) + ", " + std::to_string(module) + ", 40, '" + start +
              "', " + stop + ", " + std::to_string(parent) + ", 3, " + std::to_string(file) +
              ", 1, 5, '2026-12-01', 8192)");
    }

    const boost::uuids::uuid computer = contextUuidOf(0x40);
    const boost::uuids::uuid ruleGuid = contextUuidOf(0x60);
    const boost::uuids::uuid storedProcessUuid = contextUuidOf(0x80);
};

TEST_F(DataAccessIncidentContext, IncidentIsLinkedToItsCloudIncidentAndRelinkedOnce)
{
    auto data = make();
    const auto cloud = contextUuidOf(0x10);
    const auto node = contextUuidOf(0x20);
    // A nil tenant is stored as NULL in node_uuid, not as sixteen zero bytes.
    ASSERT_TRUE(data.area<da::IIncidentContextData>()->mapIncidentIdWithKelvoUuid(5, cloud, boost::uuids::uuid{}));
    EXPECT_EQ(query("SELECT incident_id, HEX(incident_uuid), node_uuid IS NULL FROM incident_kelvo_uuids"),
              "5\t" + contextHexOf(cloud) + "\t1\n");
    // A link without a tenant reads back with the nil tenant, named all the same.
    const std::optional<kelvo_incidents::IncidentId> linked =
        data.area<da::IIncidentsData>()->getIncidentKelvoUuidByDbId(5);
    ASSERT_TRUE(linked);
    EXPECT_EQ(linked->uuid, cloud);
    // Wrapping the nil UUID in an optional matters: an empty optional would not compare equal to
    // it.
    EXPECT_EQ(linked->tenantUuid, std::optional(boost::uuids::uuid{}));
    EXPECT_EQ(data.area<da::IIncidentsData>()->getIncidentDbIdByKelvoUuid(cloud), 5);
    EXPECT_FALSE(data.area<da::IIncidentsData>()->getIncidentKelvoUuidByDbId(6));

    // A second link of the same incident replaces the first one.
    const auto other = contextUuidOf(0x30);
    ASSERT_TRUE(data.area<da::IIncidentContextData>()->mapIncidentIdWithKelvoUuid(5, other, node));
    // The query has no WHERE clause, so it also proves that the first link's row is gone. The
    // lookup by the old cloud UUID has to come back empty as well.
    EXPECT_EQ(query("SELECT incident_id, HEX(incident_uuid), HEX(node_uuid) FROM incident_kelvo_uuids"),
              "5\t" + contextHexOf(other) + "\t" + contextHexOf(node) + "\n");
    EXPECT_EQ(data.area<da::IIncidentsData>()->getIncidentDbIdByKelvoUuid(cloud), std::nullopt);
    EXPECT_EQ(data.area<da::IIncidentsData>()->getIncidentDbIdByKelvoUuid(other), 5);
    const std::optional<kelvo_incidents::IncidentId> relinked =
        data.area<da::IIncidentsData>()->getIncidentKelvoUuidByDbId(5);
    ASSERT_TRUE(relinked);
    EXPECT_EQ(relinked->uuid, other);
    EXPECT_EQ(relinked->tenantUuid, std::optional(node));
}

TEST_F(DataAccessIncidentContext, DetectionsAreReadWithTheirProcessModuleAndKindColumns)
{
    const auto ruleAlarm = contextUuidOf(0x00);
    const auto firewallAlarm = contextUuidOf(0xA0);
    const auto unasked = contextUuidOf(0xC0);
    // Alarm 20 has both an alarm_time and a creation time one minute later; alarm 21 has no
    // alarm_time. Alarm 21 names no module or acting process, only a target process. Alarm 22 is
    // stored but never asked for, so a read that ignored the UUID list would return three
    // indicators.
    query("INSERT INTO alarms (id, created, uuid, alarm_type, alarm_time, severity, module_id, process_id, client_id,"
          " rule_id, action, action_deferred, sign_type, reputation, cloud_status, volume) VALUES"
          " (20, '2026-12-01 10:06:00', 0x" +
          contextHexOf(ruleAlarm) + ", 1, '2026-12-01 10:05:00', 75, 7, " + std::to_string(kContextProcess) +
          ", 40, 31, 3, 1, 2, 90, 1, 12345);"
          "INSERT INTO alarms (id, created, uuid, alarm_type, severity, client_id, detection_code, threat_name,"
          " protocol, source_address, source_port, destination_address, destination_port, source_mac,"
          " destination_mac, arp_mac, arp_flag, firewall_flags, target_process_id) VALUES"
          " (21, '2026-12-01 10:07:00', 0x" +
          contextHexOf(firewallAlarm) +
          ", 5, 40, 40, 4001, 'Port scan', 6, '10.0.0.1', 445, 'fe80::1', 80, 1, 2, 3, 1, 9, " +
          std::to_string(kContextStoredUuidProcess) +
          ");"
          "INSERT INTO alarms (id, created, uuid, alarm_type, client_id) VALUES (22, '2026-12-01 10:08:00', 0x" +
          contextHexOf(unasked) + ", 1, 40)");
    auto data = make();
    std::optional<da::KelvoProcessIdentifier> processIdentifier =
        data.area<da::IProcessesData>()->getProcessKelvoUuidById(kContextProcess);
    // Asserted here so that the comparison further down cannot pass by matching one empty
    // identifier with another.
    ASSERT_TRUE(processIdentifier);

    // The firewall alarm is asked for first but comes back second, so results do not follow the
    // order of the request. Id, creation time and UUID all put the rule alarm first, so the test
    // does not settle which of them decides.
    const auto indicators =
        data.area<da::IIncidentContextData>()->getIndicatorsForIncidentContext({firewallAlarm, ruleAlarm});
    ASSERT_EQ(indicators.size(), 2u);

    const auto& rule = indicators[0];
    EXPECT_EQ(rule.detectionUuid, ruleAlarm);
    EXPECT_EQ(rule.computerUuid, computer);
    EXPECT_EQ(rule.severityScore, 75);
    EXPECT_EQ(rule.alarmType, 1);
    // Times are counts of 100 ns since the Unix epoch: 1796119500 seconds is 2026-12-01 10:05:00
    // UTC, times 10,000,000 ticks per second. The next line is the minute between alarm_time
    // (10:05) and created (10:06).
    EXPECT_EQ(rule.occurred, 1796119500LL * 10'000'000);
    EXPECT_EQ(rule.triggered - rule.occurred, 60LL * 10'000'000);
    // User and command line are not columns of the inserted alarm; they are reached through its
    // process, by way of ownerId 3 and cmdLineId 5.
    EXPECT_EQ(rule.user, "ann");
    EXPECT_EQ(rule.userUpn, "ann@example.test");
    EXPECT_EQ(rule.userSid, "S-1-5-21-1");
    EXPECT_EQ(rule.commandLine, "cmd /c dir");
    EXPECT_EQ(rule.details.ruleId, 31u);
    ASSERT_TRUE(rule.details.ruleGuid);
    EXPECT_TRUE(std::equal(rule.details.ruleGuid->begin(), rule.details.ruleGuid->end(), ruleGuid.begin()));
    EXPECT_EQ(rule.details.ruleName, "Shell from explorer");
    EXPECT_EQ(rule.details.ruleCategory, "Execution");
    EXPECT_EQ(rule.details.scannerAction, 3);
    EXPECT_TRUE(rule.details.actionDeferred);
    EXPECT_EQ(rule.details.processSignType, 2);
    EXPECT_EQ(rule.details.reputationValue, 90u);
    EXPECT_EQ(rule.details.reputationStatus, 1u);
    EXPECT_EQ(rule.details.reputationVolume, 12345);
    EXPECT_FALSE(rule.details.malwareModule);
    // This 80 comes from the module's own row, while details.reputationValue above is the 90
    // written on the alarm. The numbers differ so that reading one in place of the other is
    // noticed.
    EXPECT_EQ(rule.moduleReputation, 80);
    ASSERT_TRUE(rule.moduleIdentifier);
    EXPECT_TRUE(rule.moduleIdentifier->sha1 && rule.moduleIdentifier->sha256);
    // The process is named as the process lookups by UUID name it, so the context can find it again.
    EXPECT_EQ(rule.processIdentifier, processIdentifier);
    EXPECT_FALSE(rule.targetProcess);
    EXPECT_TRUE(rule.mitreTechniques.empty());
    EXPECT_TRUE(rule.processTree.empty());

    const auto& firewall = indicators[1];
    EXPECT_EQ(firewall.detectionUuid, firewallAlarm);
    EXPECT_EQ(firewall.alarmType, 5);
    // Without an alarm_time, the creation time serves for both.
    EXPECT_EQ(firewall.occurred, firewall.triggered);
    EXPECT_EQ(firewall.details.kindNumber, 4001);
    EXPECT_EQ(firewall.details.threatName, "Port scan");
    EXPECT_EQ(firewall.details.protocol, 6);
    EXPECT_EQ(firewall.details.sourceAddress, "10.0.0.1");
    EXPECT_EQ(firewall.details.sourcePort, 445);
    EXPECT_EQ(firewall.details.destinationAddress, "fe80::1");
    EXPECT_EQ(firewall.details.destinationPort, 80);
    // The three addresses have to be present before they are dereferenced below. They hold 1, 2
    // and 3, so a swap of columns would show; the ARP address is expected to be marked eui64, the
    // source address not.
    ASSERT_TRUE(firewall.details.sourceMac && firewall.details.destinationMac && firewall.details.arpMac);
    EXPECT_EQ(firewall.details.sourceMac->value, 1u);
    EXPECT_FALSE(firewall.details.sourceMac->eui64);
    EXPECT_EQ(firewall.details.destinationMac->value, 2u);
    EXPECT_EQ(firewall.details.arpMac->value, 3u);
    EXPECT_TRUE(firewall.details.arpMac->eui64);
    EXPECT_EQ(firewall.details.firewallFlags, 9u);
    EXPECT_FALSE(firewall.processIdentifier);
    EXPECT_FALSE(firewall.moduleIdentifier);
    // The target process is named by its stored UUID together with the UUID of its computer.
    EXPECT_EQ(firewall.targetProcess, da::KelvoProcessIdentifier(storedProcessUuid, computer));

    // No UUIDs, or only an unknown one, give an empty list; the empty request must not turn into a
    // read of all alarms.
    EXPECT_TRUE(data.area<da::IIncidentContextData>()->getIndicatorsForIncidentContext({}).empty());
    EXPECT_TRUE(data.area<da::IIncidentContextData>()->getIndicatorsForIncidentContext({contextUuidOf(0xE0)}).empty());
}

TEST_F(DataAccessIncidentContext, ProcessesAreReadWithTheirParentAndCloudIdentity)
{
    auto data = make();
    const auto processIdentifier = data.area<da::IProcessesData>()->getProcessKelvoUuidById(kContextProcess);
    const auto parentIdentifier = data.area<da::IProcessesData>()->getProcessKelvoUuidById(kContextParentProcess);
    ASSERT_TRUE(processIdentifier && parentIdentifier);

    // The third id has no row and is dropped without failing the call. The other two come back
    // with the lower id first, the reverse of how they are asked for.
    const auto processes = data.area<da::IIncidentContextData>()->getProcessesForIncidentContext(
        {kContextStoredUuidProcess, kContextProcess, 10000000999});
    ASSERT_EQ(processes.size(), 2u);

    const auto& child = processes[0];
    EXPECT_EQ(child.processId, kContextProcess);
    // The child has no stored UUID, so this checks that both areas derive the same one for it.
    // Later steps can match a process by identifier only if the two agree.
    EXPECT_EQ(child.identifier, *processIdentifier);
    EXPECT_EQ(child.identifier.computerUuid(), computer);
    EXPECT_EQ(child.pid, 4242);
    EXPECT_EQ(child.name, "cmd.exe");
    EXPECT_EQ(child.path, "c:\\windows\\cmd.exe");
    EXPECT_EQ(child.shortcut, "c:\\users\\go.lnk");
    EXPECT_EQ(child.user, "ann");
    EXPECT_EQ(child.commandLine, "cmd /c dir");
    EXPECT_EQ(child.integrityLevel, 8192);
    EXPECT_TRUE(child.compromised);
    EXPECT_TRUE(child.moduleIdentifier.sha1 && child.moduleIdentifier.sha256);
    ASSERT_TRUE(child.timeEnded);
    // From 10:00 to 10:30 is 30 * 60 = 1800 seconds, in the same 100 ns units as the detection
    // times.
    EXPECT_EQ(*child.timeEnded - child.timeStarted, 30LL * 60 * 10'000'000);
    ASSERT_TRUE(child.parent);
    EXPECT_EQ(child.parent->pid, 900);
    EXPECT_EQ(child.parent->name, "explorer.exe");
    EXPECT_EQ(child.parent->processUuid, parentIdentifier->processUuid());
    EXPECT_FALSE(child.dropper);

    const auto& stored = processes[1];
    EXPECT_EQ(stored.processId, kContextStoredUuidProcess);
    EXPECT_EQ(stored.identifier, da::KelvoProcessIdentifier(storedProcessUuid, computer));
    // A parentId of 0 gives no parent at all rather than an empty one, and the NULL stop gives no
    // end time.
    EXPECT_FALSE(stored.parent);
    EXPECT_FALSE(stored.compromised);
    EXPECT_FALSE(stored.timeEnded);

    EXPECT_TRUE(data.area<da::IIncidentContextData>()->getProcessesForIncidentContext({}).empty());
}

// Modules are read by either digest with their version texts, flags, the computers that saw them and the
// names they were seen under; a process's libraries come once each, with the first path they were loaded from.
// Besides computer 40 under the root, two groups hold computers 41 (group 50) and 42 and 43 (group 51); module 7
// was seen on 40, 41 and 42, and a row names group 50 itself, which is no computer.
class DataAccessIncidentContextModules : public DataAccessIncidentContext
{
protected:
    void SetUp() override
    {
        DataAccessIncidentContext::SetUp();
        // Module 7 has five sightings: two for computer 40, one each for 41 and 42, and one for
        // group 50, so only three computers. Its safeFlag is 3 and module 8's is 1, which tells
        // bit 1 from bit 0. Module 7 is loaded twice into the child from different directories,
        // and module 8 is inserted ahead of it, so neither duplicates nor insertion order may
        // reach the result. The base SetUp has to run first, as the UPDATEs need its module rows.
        query("DELETE FROM module_paths; DELETE FROM seen_modules; DELETE FROM loaded_modules;"
              "DELETE FROM blocked_hashes;"
              "INSERT INTO clients_groups (id, parent_id, name, is_group, uuid) VALUES"
              " (50, 1, 'Group A', 1, 0x" +
              contextHexOf(groupA) + "), (51, 1, 'Group B', 1, 0x" + contextHexOf(groupB) +
              "), (41, 50, 'pc41.example.test', 0, 0x" + contextHexOf(computer41) +
              "), (42, 51, 'pc42.example.test', 0, 0x" + contextHexOf(computer42) +
              "), (43, 51, 'pc43.example.test', 0, 0x" + contextHexOf(computer43) +
              ");"
              "UPDATE modules SET mfId = 11, companyName = 'Maker', fileDescription = 'Command shell', fileSize = 4096,"
              " processSignType = 2, processSignerName = 'Signer', whitelistType = 3, safeFlag = 3,"
              " originalFileName = 'cmd.orig', lastNearMissReport = '2026-11-02 08:00:00',"
              " firstSeen = '2026-10-01 07:00:00' WHERE moduleId = 7;"
              "UPDATE modules SET safeFlag = 1 WHERE moduleId = 8;"
              "INSERT INTO blocked_hashes (moduleId, blocked, version) VALUES (7, 1, 1);"
              "INSERT INTO module_paths (pathId, moduleId, mdId, mfId, mountPoint) VALUES"
              " (1, 7, 1, 11, 0), (2, 7, 2, 13, 0), (3, 7, 2, 11, 0);"
              "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (7, 40, 1), (7, 40, 2), (7, 41, 1),"
              " (7, 42, 3), (7, 50, 1);"
              "INSERT INTO loaded_modules (processId, moduleId, mfId, mdId, mountPoint) VALUES (" +
              std::to_string(kContextProcess) + ", 8, 12, 2, 0), (" + std::to_string(kContextProcess) +
              ", 7, 11, 1, 0), (" + std::to_string(kContextProcess) + ", 7, 11, 2, 0)");
    }

    const boost::uuids::uuid groupA = contextUuidOf(0x50);
    const boost::uuids::uuid groupB = contextUuidOf(0x51);
    const boost::uuids::uuid computer41 = contextUuidOf(0x41);
    const boost::uuids::uuid computer42 = contextUuidOf(0x42);
    const boost::uuids::uuid computer43 = contextUuidOf(0x43);

    // Needs at least 40 hex digits: byte i is read from the two characters at i * 2, so "2727..."
    // gives 0x27 throughout. The digest has to be set before the loop, since its size and elements
    // are reached through it. The SHA-256 is left unset. std::stoi throws if a pair does not start
    // with a hex digit.
    static utils::UniqueModuleIdentifier sha1Of(const std::string& hex)
    {
        utils::UniqueModuleIdentifier identifier;
        identifier.sha1 = utils::UniqueModuleIdentifier::Sha1Digest{};
        for (std::size_t i = 0; i < identifier.sha1->size(); ++i)
            (*identifier.sha1)[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
        return identifier;
    }
    static utils::UniqueModuleIdentifier sha256Of(const std::string& hex)
    {
        utils::UniqueModuleIdentifier identifier;
        identifier.sha256 = utils::UniqueModuleIdentifier::Sha256Digest{};
        for (std::size_t i = 0; i < identifier.sha256->size(); ++i)
            (*identifier.sha256)[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(i * 2, 2), nullptr, 16));
        return identifier;
    }
};

TEST_F(DataAccessIncidentContextModules, ModulesAreReadByEitherDigestOnceEach)
{
    auto data = make();
    // query() ends the row with a newline, so substr keeps just the 64 or 40 digits.
    const utils::UniqueModuleIdentifier cmdBy256 = sha256Of(query("SELECT SHA2('cmd', 256)").substr(0, 64));
    const utils::UniqueModuleIdentifier cmdBy1 = sha1Of(query("SELECT SHA1('cmd')").substr(0, 40));
    const utils::UniqueModuleIdentifier explorer = sha1Of(query("SELECT SHA1('explorer')").substr(0, 40));
    // A digest of quote characters is bound like any other: it names no module.
    const utils::UniqueModuleIdentifier quotes = sha1Of("2727272727272727272727272727272727272727");
    // Five requests give two modules: the SHA-256 and the SHA-1 of cmd both lead to module 7,
    // which is returned once, explorer leads to module 8, and the quote digest and the empty
    // identifier match nothing. The empty one must not match module 8 through its NULL SHA-256.
    const auto modules = data.area<da::IIncidentContextData>()->getModulesForIncidentContext(
        {{cmdBy256, {}}, {explorer, {}}, {cmdBy1, {}}, {quotes, {}}, {utils::UniqueModuleIdentifier{}, {}}});
    ASSERT_TRUE(modules);
    ASSERT_EQ(modules->size(), 2u);

    const kelvo_incidents::ModuleContext& cmd = (*modules)[0];
    EXPECT_EQ(cmd.moduleId, 7);
    EXPECT_TRUE(cmd.identifier.sha1 && cmd.identifier.sha256) << "both digests, though asked by one";
    EXPECT_EQ(cmd.name, "cmd.exe");
    EXPECT_EQ(cmd.reputation, 80);
    EXPECT_EQ(cmd.signType, 2);
    EXPECT_EQ(cmd.signerName, "Signer");
    EXPECT_EQ(cmd.whitelistType, 3);
    EXPECT_EQ(cmd.companyName, "Maker");
    EXPECT_EQ(cmd.description, "Command shell");
    EXPECT_EQ(cmd.originalFileName, "cmd.orig");
    EXPECT_EQ(cmd.sizeInBytes, 4096u);
    EXPECT_TRUE(cmd.markedAsSafe);
    EXPECT_EQ(cmd.blocked, true);
    EXPECT_EQ(cmd.popularity, 3) << "three computers saw it";
    ASSERT_TRUE(cmd.firstSeen && cmd.lastNearMissReport);
    // tm_mon counts from 0, so October is 9; tm_mday counts from 1.
    EXPECT_EQ(cmd.firstSeen->tm_mon, 9);
    EXPECT_EQ(cmd.lastNearMissReport->tm_mday, 2);
    // Three stored paths give two names, since two of them use cmd.exe.
    EXPECT_EQ(cmd.knownNames, (std::unordered_set<std::string>{"cmd.exe", "go.lnk"}));
    // No path is filled in here, because the module was not asked for as part of a process; the
    // library test below does expect one.
    EXPECT_FALSE(cmd.path);

    const kelvo_incidents::ModuleContext& other = (*modules)[1];
    EXPECT_EQ(other.moduleId, 8);
    EXPECT_TRUE(other.identifier.sha1 && !other.identifier.sha256);
    // Module 8 has no mfId, so its name is empty although the module itself is found.
    EXPECT_EQ(other.name, "");
    EXPECT_FALSE(other.markedAsSafe) << "bit 0 is not the safe flag";
    EXPECT_FALSE(other.blocked);
    EXPECT_FALSE(other.reputation);
    EXPECT_EQ(other.popularity, 0);
    EXPECT_TRUE(other.knownNames.empty());

    // An empty request is a success with no modules, which the caller can tell apart from a result
    // that is not set.
    const auto none = data.area<da::IIncidentContextData>()->getModulesForIncidentContext({});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

// A module's popularity counts the computers asked for that saw it, each once, and no group; with none asked,
// every computer. A module no asked computer saw is still read.
TEST_F(DataAccessIncidentContextModules, PopularityCountsTheAskedComputersThatSawTheModule)
{
    auto data = make();
    const utils::UniqueModuleIdentifier cmd = sha1Of(query("SELECT SHA1('cmd')").substr(0, 40));
    const boost::uuids::uuid unknown = contextUuidOf(0x90);
    const struct
    {
        const char* what;
        std::vector<boost::uuids::uuid> devices;
        std::int32_t popularity;
    } cases[] = {
        {"every computer", {}, 3},
        {"one computer", {computer}, 1},
        {"a computer listed twice and one of group A", {computer, computer41, computer}, 2},
        {"group B's computers, one of which never saw it", {computer42, computer43}, 1},
        {"computers the module never met", {computer43, unknown}, 0},
        {"the groups themselves", {groupA, groupB}, 0},
    };
    for (const auto& c : cases)
    {
        const auto modules = data.area<da::IIncidentContextData>()->getModulesForIncidentContext({{cmd, c.devices}});
        ASSERT_TRUE(modules) << c.what;
        // The module has to be returned even where its popularity is 0; the device list narrows
        // the count, not the modules.
        ASSERT_EQ(modules->size(), 1u) << c.what;
        EXPECT_EQ((*modules)[0].popularity, c.popularity) << c.what;
    }
    // Many computers go in several statements and the figures add up: the unknown fillers are made to sort so
    // that computers 40 and 41 fall in one statement and 42 in another.
    std::vector<boost::uuids::uuid> many{computer42, computer41};
    for (std::uint32_t i = 0; i < 2500; ++i)
    {
        boost::uuids::uuid filler{};
        // Sorted, the 1200 fillers starting 00 00 come first, then computer 40 (40 41) and
        // computer 41 (41 42), then the 1300 fillers starting 41 FF, then computer 42 (42 43).
        // Computer 42 is therefore 1301 places after 41, too far apart for one statement of 1000,
        // say. Bytes 2 and 3 hold the index, which keeps the fillers distinct.
        filler.data[0] = i < 1200 ? 0x00 : 0x41;
        filler.data[1] = i < 1200 ? 0x00 : 0xFF;
        filler.data[2] = static_cast<std::uint8_t>(i >> 8);
        filler.data[3] = static_cast<std::uint8_t>(i);
        many.push_back(filler);
    }
    many.push_back(computer);
    const auto spread = data.area<da::IIncidentContextData>()->getModulesForIncidentContext({{cmd, many}});
    ASSERT_TRUE(spread && spread->size() == 1u);
    // Two sightings from one statement and one from another have to be added up; keeping only the
    // last figure would give 1.
    EXPECT_EQ((*spread)[0].popularity, 3);
    // A module asked twice is read once, with the computers of its first request.
    const auto twice =
        data.area<da::IIncidentContextData>()->getModulesForIncidentContext({{cmd, {computer}}, {cmd, {}}});
    ASSERT_TRUE(twice && twice->size() == 1u);
    // The second request's empty list would mean every computer and give 3; the first request's
    // single computer gives 1.
    EXPECT_EQ((*twice)[0].popularity, 1);
}

TEST_F(DataAccessIncidentContextModules, ALoadedLibraryComesOnceWithItsFirstPath)
{
    auto data = make();
    const auto libraries = data.area<da::IIncidentContextData>()->getLoadedLibrariesForIncidentContext(kContextProcess);
    ASSERT_EQ(libraries.size(), 2u);
    EXPECT_EQ(libraries[0].moduleId, 7);
    EXPECT_EQ(libraries[0].path, "c:\\users\\cmd.exe");
    EXPECT_EQ(libraries[0].name, "cmd.exe");
    EXPECT_EQ(libraries[0].knownNames, (std::unordered_set<std::string>{"cmd.exe", "go.lnk"}));
    EXPECT_EQ(libraries[0].blocked, true);
    EXPECT_EQ(libraries[0].popularity, 3) << "the computers that saw it, not the group";
    EXPECT_EQ(libraries[1].moduleId, 8);
    // Being loaded by a process does not count towards popularity; without a sighting the figure
    // stays 0.
    EXPECT_EQ(libraries[1].popularity, 0);
    EXPECT_EQ(libraries[1].path, "c:\\users\\explorer.exe");
    // The name comes from the file of the load, as module 8 has none of its own and reads back as
    // "" in the module test.
    EXPECT_EQ(libraries[1].name, "explorer.exe");
    EXPECT_TRUE(
        data.area<da::IIncidentContextData>()->getLoadedLibrariesForIncidentContext(kContextParentProcess).empty());
}

// The graph of objects and edges not stored anywhere is the graph the same objects and edges give once
// they are stored as an incident: the same labels, origins, detections and scores.
TEST_F(DataAccessIncidentContext, UnstoredGraphEqualsTheStoredGraphOfTheSameObjects)
{
    query("INSERT INTO alarms (id, created, alarm_type, severity, client_id) VALUES"
          " (20, '2026-12-01 10:00:00', 1, 70, 40), (21, '2026-12-01 10:00:00', 1, 30, 40)");
    std::tm linked{};
    // std::tm counts years from 1900 and months from 0, so 126 and 11 mean December 2026.
    linked.tm_year = 126;
    linked.tm_mon = 11;
    linked.tm_mday = 1;
    const std::vector<da::IncidentRelatedObject> objects{
        {40, ah::DatabaseObjectType::Computer, linked, true},
        {kContextProcess, ah::DatabaseObjectType::Process, linked, false},
        {7, ah::DatabaseObjectType::Executable, linked, false},
        {8, ah::DatabaseObjectType::Executable, {}, false},
        {20, ah::DatabaseObjectType::Alarm, linked, false},
    };
    // The last two rows join the same module and process and differ only in their detection, so
    // they have to merge into one edge. Detection 21 is not among the objects, yet it must still
    // count on that edge.
    const std::vector<da::IncidentEdgeRow> edges{
        {ah::DatabaseObjectType::Computer, 40, ah::DatabaseObjectType::Process, kContextProcess, std::nullopt, 20},
        {ah::DatabaseObjectType::Executable, 7, ah::DatabaseObjectType::Process, kContextProcess, std::nullopt, 20},
        {ah::DatabaseObjectType::Executable, 7, ah::DatabaseObjectType::Process, kContextProcess, std::nullopt, 21},
    };

    auto data = make();
    const da::IncidentGraph unstored =
        data.area<da::IIncidentContextData>()->getIncidentGraphWithoutStoring(objects, edges);
    // Both tables have to be empty before the rows are inserted below; otherwise the stored graph
    // could be built from leftovers of the first call.
    EXPECT_EQ(query("SELECT COUNT(*) FROM incidents_objects"), "0\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM incident_edges"), "0\n");

    for (const auto& object : objects)
        query("INSERT INTO incidents_objects (incidentId, objectId, objectType, isOrigin) VALUES (9, " +
              std::to_string(object.objectId) + ", " + std::to_string(static_cast<int>(object.objectType)) + ", " +
              (object.isOrigin ? "1" : "0") + ")");
    for (const auto& edge : edges)
        query(
            "INSERT INTO incident_edges (incidentId, sourceType, sourceId, targetType, targetId, alarmId) VALUES (9, " +
            std::to_string(static_cast<int>(edge.sourceType)) + ", " + std::to_string(edge.sourceId) + ", " +
            std::to_string(static_cast<int>(edge.targetType)) + ", " + std::to_string(edge.targetId) + ", " +
            std::to_string(edge.alarmId) + ")");
    // Incident 9 now holds the same objects and edges, so any difference between the two graphs
    // comes from how they are built.
    const da::IncidentGraph stored = data.area<da::IIncidentsData>()->getIncidentGraph(9);

    // Five objects give four nodes, because the alarm becomes no node, and three edge rows give
    // two edges after merging.
    ASSERT_EQ(unstored.nodes.size(), 4u);
    ASSERT_EQ(unstored.edges.size(), 2u);
    const auto computerNode = std::find_if(unstored.nodes.begin(), unstored.nodes.end(), [](const auto& node) {
        return node.object.type == ah::DatabaseObjectType::Computer;
    });
    ASSERT_NE(computerNode, unstored.nodes.end());
    EXPECT_EQ(computerNode->label, "pc40.example.test");
    EXPECT_TRUE(computerNode->sourceNode);
    // The module without edges is a node of its own; the detection is no node.
    EXPECT_EQ(
        std::count_if(
            unstored.nodes.begin(), unstored.nodes.end(),
            [](const auto& node) {
                return node.object == da::IncidentGraphObject{8, ah::DatabaseObjectType::Executable, std::nullopt};
            }),
        1);
    const auto shared = std::find_if(unstored.edges.begin(), unstored.edges.end(), [](const auto& edge) {
        return edge.source.type == ah::DatabaseObjectType::Executable;
    });
    ASSERT_NE(shared, unstored.edges.end());
    // Detections 20 and 21 have severities 70 and 30: the highest is 70, and the risk score is
    // expected to be 100, which is their sum.
    EXPECT_EQ(shared->detections.size(), 2u);
    EXPECT_EQ(shared->highestSeverityScore, 70u);
    EXPECT_EQ(shared->riskScore, 100u);

    // The order of nodes and edges is not part of what is compared, so both sides are sorted
    // first, nodes by object and edges by source and target. The helpers take their lists by
    // value, which leaves the unstored graph as it was returned for the comparison further down.
    auto byObject = [](const auto& a, const auto& b) { return a.object < b.object; };
    auto sortedNodes = [&](std::vector<da::IncidentGraphNode> nodes) {
        std::sort(nodes.begin(), nodes.end(), byObject);
        return nodes;
    };
    auto sortedEdges = [](std::vector<da::IncidentEdge> list) {
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
            return std::tie(a.source, a.target) < std::tie(b.source, b.target);
        });
        return list;
    };
    EXPECT_EQ(sortedNodes(unstored.nodes), sortedNodes(stored.nodes));
    EXPECT_EQ(sortedEdges(unstored.edges), sortedEdges(stored.edges));

    // The connection's temporary rows are gone after the call: a second graph is the same, not doubled.
    EXPECT_EQ(data.area<da::IIncidentContextData>()->getIncidentGraphWithoutStoring(objects, edges), unstored);
    const da::IncidentGraph empty = data.area<da::IIncidentContextData>()->getIncidentGraphWithoutStoring({}, {});
    EXPECT_TRUE(empty.nodes.empty() && empty.edges.empty());
}

TEST_F(DataAccessIncidentContext, MitreTechniquesAreCountedOverTheDetectionsAsked)
{
    const auto first = contextUuidOf(0x10);
    const auto second = contextUuidOf(0x20);
    const auto unasked = contextUuidOf(0x30);
    // Rule 31 has both techniques and rule 32 only T1059; T1105 has no row in mitre_techniques.
    // Rule 32 has no row in rules either, so the count must work from the rule id on the alarm.
    // Alarm ids and rule ids overlap: alarm 31 carries rule 32.
    query("DELETE FROM rule_mitre_techniques; DELETE FROM mitre_techniques;"
          "INSERT INTO mitre_techniques (id, name) VALUES ('T1059', 'Command and Scripting Interpreter');"
          "INSERT INTO rule_mitre_techniques (rule_id, mitre_id) VALUES (31, 'T1059'), (31, 'T1105'), (32, 'T1059');"
          "INSERT INTO alarms (id, created, uuid, alarm_type, client_id, rule_id) VALUES"
          " (30, '2026-12-01 10:06:00', 0x" +
          contextHexOf(first) + ", 1, 40, 31), (31, '2026-12-01 10:07:00', 0x" + contextHexOf(second) +
          ", 1, 40, 32), (32, '2026-12-01 10:08:00', 0x" + contextHexOf(unasked) + ", 1, 40, 31)");
    auto data = make();
    // A detection asked twice counts once; one without a rule technique and unknown UUIDs add nothing.
    const auto techniques = data.area<da::IIncidentContextData>()->getMitreTechniquesForDetections(
        {second, first, first, contextUuidOf(0x40)});
    ASSERT_EQ(techniques.size(), 2u);
    EXPECT_EQ(techniques[0].mitreId, "T1059");
    EXPECT_EQ(techniques[0].name, "Command and Scripting Interpreter");
    // The first detection (rule 31) and the second (rule 32) give T1059 twice, and T1105 comes
    // from the first alone. Counting the repeated UUID again would give 3 and 2.
    EXPECT_EQ(techniques[0].count, 2);
    EXPECT_EQ(techniques[1].mitreId, "T1105");
    EXPECT_EQ(techniques[1].name, "") << "a technique the table does not name";
    EXPECT_EQ(techniques[1].count, 1);
    EXPECT_TRUE(data.area<da::IIncidentContextData>()->getMitreTechniquesForDetections({}).empty());

    // More detections than one statement binds are counted over all of them.
    std::vector<boost::uuids::uuid> many(1500, contextUuidOf(0x50));
    for (std::size_t i = 0; i < many.size(); ++i)
    {
        // The index replaces the last two bytes, so the 1500 copies become distinct UUIDs without
        // a matching alarm. If they stayed equal, they could collapse into one and no longer fill
        // a statement.
        many[i].data[14] = static_cast<std::uint8_t>(i >> 8);
        many[i].data[15] = static_cast<std::uint8_t>(i);
    }
    many.push_back(first);
    many.push_back(unasked);
    const auto counted = data.area<da::IIncidentContextData>()->getMitreTechniquesForDetections(many);
    ASSERT_EQ(counted.size(), 2u);
    // The two real detections both carry rule 31, so each technique is counted twice and the 1500
    // unknown UUIDs add nothing.
    EXPECT_EQ(counted[0].count, 2);
    EXPECT_EQ(counted[1].count, 2);
}

TEST_F(DataAccessIncidentContext, AModuleIsInTheGroupsWhoseComputersSawOrRanIt)
{
    // Computer 53 sits under Office (52), which sits under Branch (51), which sits under the root,
    // so a sighting there has to be found through several levels. Module 9 is only seen and never
    // run, while module 7 is known here from the processes on computer 40, so the two ways into a
    // group are tested apart.
    query("INSERT INTO clients_groups (id, parent_id, name, is_group) VALUES (50, 1, 'Empty', 1), (51, 1, 'Branch', 1),"
          " (52, 51, 'Office', 1), (53, 52, 'pc53.example.test', 0);"
          "INSERT INTO modules (moduleId, sha1) VALUES (9, UNHEX(SHA1('seen')));"
          "INSERT INTO seen_modules (moduleId, clientId, pathId) VALUES (9, 53, 1)");
    auto data = make();
    const struct
    {
        std::int64_t module;
        std::int32_t group;
        bool in;
    } cases[] = {
        {7, 1, true},                                    // run by a process of a computer below
        {7, 40, true},                                   // the computer itself
        {7, 50, false},                                  // a group without that computer
        {9, 51, true},                                   // seen two levels down
        {9, 1, true},   {9, 40, false}, {99, 1, false},  // no such module
    };
    // The id passed as group may also be a computer, as with 40, which then counts as containing
    // itself. The loop uses EXPECT, so one failing pair does not hide the others.
    for (const auto& [module, group, in] : cases)
        EXPECT_EQ(data.area<da::IIncidentContextData>()->isModuleInGroup(module, group), in)
            << module << " in " << group;
}

}  // namespace
