/*
 * Runs the alarm writer against a real database with the shipped schema and compares the stored
 * rows, the reports and the timeline with values worked out by hand. A test builds an event with
 * the fixture's helpers, passes it to a writer from makeWriter, then reads the tables back as text
 * through query. Alarms are stored as they are written, while their timeline counts gather in the
 * writer until flushTimeline. The database is shared by the whole suite and emptied of alarms
 * before each test; the connection, clock and reporter are new for each one.
 */
#include "rules/alarms/SqlAlarmsWriter.h"

#include "common/config/ConfigurationManager.h"
#include "common/utils/UuidText.h"
#include "db/SQLException.h"
#include "db/access/ConsoleSyncRecords.h"
#include "db/access/DataAreas.h"
#include "db/access/IConsoleSyncData.h"
#include "db/access/ObjectUuid.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "events/reporters/IAlarmReporter.h"
#include "support/FakeTimeSource.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/support/RealTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>

using events::AlarmType;
using events::BaseEvent;
using events::BlockedAddressAlarmEvent;
using events::CloudRuleIdentity;
using events::CryptoBlockerDetectionAlarmEvent;
using events::ExploitDetectedAlarmEvent;
using events::FirewallDetectionAlarmEvent;
using events::IAlarmReporter;
using events::MacAddress;
using events::MalwareAlarmEvent;
using events::PrefixedPath;
using events::ProcessInfo;
using events::RuleActivatedAlarmEvent;
using events::TriggeredAlarmContext;

namespace
{

using rules::AlarmComputerNode;
using rules::SqlAlarmsWriter;

// 2026-12-10 10:00:00 UTC in ticks since 1970 (Python: datetime(2026,12,10,10,tzinfo=utc).timestamp()).
constexpr std::int64_t kAlarmSeconds = 1796896800;
// A tick is 100 nanoseconds. The alarm time in ticks is about 1.8e16, well within 64 bits.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
const utils::TimePoint kAlarmTime{utils::Ticks{kAlarmSeconds * kTicksPerSecond}};

// Keeps a copy of each alarm the writer reports, so that tests can check both what was reported
// and how often.
class SqlAlarmsWriterTestReporter : public IAlarmReporter
{
public:
    void report(const da::AlarmReportingInfo& alarm) override { reported.push_back(alarm); }
    const std::vector<da::AlarmReportingInfo>& collected() const { return reported; }
    std::vector<da::AlarmReportingInfo> reported;
};

// Drops line ends at the end of the output only. Tabs between columns and line breaks between rows
// stay, as the expected strings contain them.
std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

class SqlAlarmsWriterTest : public ::testing::Test
{
protected:
    // Runs once for the suite, since the database is shared by its tests. The time zone is set
    // first, so that whatever converts local time later already sees UTC.
    static void SetUpTestSuite()
    {
        // The timeline start is local time; the expected buckets below are worked out in UTC.
        setenv("TZ", "UTC", 1);
        // Makes the C library take up the TZ value just set.
        tzset();
        data = std::make_unique<vqtest::ShippedDataAccess>("alarmswriter");
        catalogue = vqtest::shippedMySqlCatalogue();
    }
    static void TearDownTestSuite()
    {
        data.reset();
        catalogue.reset();
    }

    // Leaves each test without alarms, timeline or a stored timeline start. The trigger is dropped
    // because the test that creates it leaves it behind. The rules table is not touched here:
    // tests that depend on its rows clear and fill it themselves.
    void SetUp() override
    {
        query("DELETE FROM alarms; DELETE FROM alarms_timeline; DELETE FROM alarm_rule_uuids; "
              "DELETE FROM config WHERE name = 'alarms_timeline_start'; DROP TRIGGER IF EXISTS alarms_refuse;");
        connection = driver.createConnection(data->database().settings(), log, vqtest::realTime());
    }

    // Writes the INI text and builds a writer on it. Writers of one test share the connection,
    // reporter and clock, but the configuration is replaced on each call. The previous writer was
    // given a reference to the one destroyed here, so finish with it before asking for the next.
    std::unique_ptr<SqlAlarmsWriter> makeWriter(const std::string& ini = "")
    {
        // Opening the stream truncates the file, so a call without text really removes the
        // settings of the call before.
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return std::make_unique<SqlAlarmsWriter>(log, connection.get(), *configuration, catalogue.get(), &reporter,
                                                 data->create(1).area<da::IContentTranslationsData>(), time);
    }

    std::string query(const std::string& sql) const { return trimmed(data->query(sql)); }

    // The process starts 60 seconds before the alarm and has a fixed UUID, which the expected rows
    // repeat. Each call returns a new object, so a test may change its copy freely.
    static std::shared_ptr<ProcessInfo> makeProcess()
    {
        auto process = std::make_shared<ProcessInfo>();
        process->pid = 4242;
        process->startTime = utils::TimePoint{utils::Ticks{(kAlarmSeconds - 60) * kTicksPerSecond}};
        process->imageIdentity =
            utils::UniqueModuleIdentifier::fromHexString("00112233445566778899aabbccddeeff00112233");
        // The 40 digits above give the SHA-1. The SHA-256 is parsed separately from 64 digits and
        // only that part is copied over, so the image ends up with both hashes.
        process->imageIdentity.sha256 = utils::UniqueModuleIdentifier::fromHexString(std::string(64, 'a')).sha256;
        process->imagePath = PrefixedPath(0, u"C:\\tools\\tool.exe");
        process->owner.userName = u"alice";
        process->uuid = utils::parseUuid("11111111-2222-3333-4444-555555555555");
        return process;
    }

    static RuleActivatedAlarmEvent makeRuleAlarm(std::int32_t ruleId, const std::string& uuid)
    {
        RuleActivatedAlarmEvent alarm(makeProcess(), kAlarmTime);
        alarm.severityScore = 55;
        // The cast selects the alarmUuid of the TriggeredAlarmContext part of the event.
        static_cast<TriggeredAlarmContext&>(alarm).alarmUuid = utils::parseUuid(uuid);
        alarm.ruleId = ruleId;
        alarm.description = rules::makeRuleDescription(u"Suspicious start", 55);
        return alarm;
    }

    // Malware type 5 puts an on-disk detection in category 2. The severity is a parameter so that
    // a test can pick the value its trigger refuses.
    MalwareAlarmEvent makeMalwareAlarm(const std::string& uuid, std::int32_t severity = 85)
    {
        MalwareAlarmEvent alarm(makeProcess(), kAlarmTime);
        alarm.alarmType = AlarmType::MalwareFoundOnDisk;
        alarm.severityScore = severity;
        alarm.alarmUuid = utils::parseUuid(uuid);
        alarm.malwareType = static_cast<vq::ScannerDetectedType>(5);
        alarm.malwareName = u"Win32/Test";
        alarm.scannerId = 77;
        return alarm;
    }

    static inline std::unique_ptr<vqtest::ShippedDataAccess> data;
    static inline std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
    dbc::my_sql::DriverImpl driver;
    vqtest::RecordingReporter log{Debug};
    // Declared after driver and log, so it is destroyed before them.
    std::unique_ptr<dbc::Connection> connection;
    vqtest::TempDir dir{"vq-alarmswriter"};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    SqlAlarmsWriterTestReporter reporter;
    // One second after the alarm, so alarms with the default time count as recent for the
    // timeline.
    vqtest::FakeTimeSource time{kAlarmTime + utils::Ticks{kTicksPerSecond}};
    // The number is what appears as client_id in the stored rows; the UUID goes into the report.
    AlarmComputerNode computer{31, utils::parseUuid("99999999-8888-7777-6666-555555555555")};
};

TEST_F(SqlAlarmsWriterTest, RuleAlarmIsStoredWithItsColumnsReportedAndNotRepeatedForTheSameProcess)
{
    auto writer = makeWriter();
    auto alarm = makeRuleAlarm(7, "aaaaaaaa-0000-4000-8000-000000000001");
    // The numbers differ so that a mix-up shows in the row: 3 lands in flags, 9 in optional_value,
    // 501 in process_id, 601 in module_id, 701 in event_id and the last -1 in family_id.
    const auto result = writer->writeRuleAlarm(alarm, 3, 9, computer, 501, 601, 701, 0, -1);
    ASSERT_GT(result.newAlarmId, 0);
    EXPECT_EQ(result.existingAlarmId, -1);
    EXPECT_FALSE(result.resolved);

    EXPECT_EQ(query("SELECT alarm_type, category, alarm_time, severity, module_id, process_id, HEX(process_uuid), "
                    "HEX(uuid), client_id, reported, origin, resolved, status FROM alarms WHERE id = " +
                    std::to_string(result.newAlarmId)),
              "1\t1\t2026-12-10 10:00:00\t55\t601\t501\t11111111222233334444555555555555\t"
              "AAAAAAAA000040008000000000000001\t31\t1\t0\t0\t0");
    // A rule alarm has no threat name and no target: the name is stored as an empty string and the
    // target's number as -1, while its UUID is NULL. With family -1 the rule's name is kept in the
    // alarm itself.
    EXPECT_EQ(query("SELECT rule_id, family_id, event_id, detection_code, threat_name, target_process_id, "
                    "target_process_uuid IS NULL, has_target, HEX(sha1), LENGTH(sha256), flags, optional_value, "
                    "rule_name, protocol IS NULL FROM alarms"),
              "7\t-1\t701\t0\t\t-1\t1\t0\t00112233445566778899AABBCCDDEEFF00112233\t32\t3\t9\tSuspicious start\t1");

    ASSERT_EQ(reporter.collected().size(), 1u);
    const auto& reported = reporter.collected()[0];
    EXPECT_EQ(reported.alarmId, result.newAlarmId);
    EXPECT_EQ(reported.ruleName, "Suspicious start");
    EXPECT_EQ(reported.computerUuid, computer.computerUuid);
    EXPECT_EQ(reported.userName, "alice");
    EXPECT_EQ(reported.time, kAlarmSeconds * kTicksPerSecond);

    // The same rule on the same process again: the first alarm answers, nothing is written or reported.
    auto again = makeRuleAlarm(7, "aaaaaaaa-0000-4000-8000-000000000002");
    // The alarm UUID and the event (702) are both new, yet the alarm is refused: rule and process
    // decide here. The result then holds 0 as the new id and the first alarm's id as the existing
    // one.
    const auto second = writer->writeRuleAlarm(again, 3, std::nullopt, computer, 501, 601, 702, 0, -1);
    EXPECT_EQ(second.existingAlarmId, result.newAlarmId);
    EXPECT_EQ(second.newAlarmId, 0);
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarms"), "1");
    EXPECT_EQ(reporter.collected().size(), 1u);

    // A rule that allows an alarm per event is refused only for the same event.
    again.allowMultipleAlarmsPerProcess = true;
    EXPECT_EQ(writer->writeRuleAlarm(again, 3, std::nullopt, computer, 501, 601, 701, 0, -1).existingAlarmId,
              result.newAlarmId);
    // Event 702 has no alarm yet, because the attempt with it above stored nothing.
    EXPECT_GT(writer->writeRuleAlarm(again, 3, std::nullopt, computer, 501, 601, 702, 0, -1).newAlarmId, 0);
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarms"), "2");
}

TEST_F(SqlAlarmsWriterTest, FamilyLookupRuleNameAndCloudRuleUuids)
{
    // Rule 40 belongs to family 12; the lookup must find that through the rule's id, as no family
    // is passed.
    query("DELETE FROM rules; INSERT INTO rules (id, family_id, name, xml) VALUES (40, 12, 'r', '<rule/>')");
    auto writer = makeWriter("[Server]\nRuleDefinitionUuidCollecting=1\n");
    auto alarm = makeRuleAlarm(40, "aaaaaaaa-0000-4000-8000-000000000003");
    const auto result = writer->writeRuleAlarmWithFamilyLookup(alarm, 0, std::nullopt, computer, 1, 0, 2, 0);
    ASSERT_GT(result.newAlarmId, 0);
    // A family found and no cloud rule: the name stays with the rule row.
    EXPECT_EQ(query("SELECT family_id, rule_name IS NULL, optional_value IS NULL FROM alarms"), "12\t1\t1");
    // The setting is on, but this alarm carries no cloud identity, so there is nothing to record.
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarm_rule_uuids"), "0");

    auto cloud = makeRuleAlarm(-1, "aaaaaaaa-0000-4000-8000-000000000004");
    // The definition's UUID comes first and the rule's second. The queries below would show them
    // swapped if the order were mixed up.
    cloud.cloudRule = CloudRuleIdentity{utils::parseUuid("dddddddd-0000-4000-8000-000000000001"),
                                        utils::parseUuid("eeeeeeee-0000-4000-8000-000000000001")};
    const auto stored = writer->writeRuleAlarmWithFamilyLookup(cloud, 0, std::nullopt, computer, 2, 0, 3, 0);
    ASSERT_GT(stored.newAlarmId, 0);
    const std::string id = std::to_string(stored.newAlarmId);
    // No rule row has the id -1, so the family is stored as 0 and the name has to be kept in the
    // alarm.
    EXPECT_EQ(query("SELECT family_id, rule_name FROM alarms WHERE id = " + id), "0\tSuspicious start");
    EXPECT_EQ(query("SELECT HEX(rule_uuid), HEX(rule_definition_uuid) FROM alarm_rule_uuids WHERE alarm_id = " + id),
              "EEEEEEEE000040008000000000000001\tDDDDDDDD000040008000000000000001");
    EXPECT_EQ(query("SELECT HEX(rule_cloud_uuid) FROM alarms WHERE id = " + id), "EEEEEEEE000040008000000000000001");

    // Without the setting (and without Server.Cloud) no rule UUID is recorded.
    auto plain = makeWriter();
    auto other = cloud;
    static_cast<TriggeredAlarmContext&>(other).alarmUuid = utils::parseUuid("aaaaaaaa-0000-4000-8000-000000000005");
    // The copy shares the process object and the rule name with the alarm before, but process id 3
    // is new, so it is not taken for a repetition.
    ASSERT_GT(plain->writeRuleAlarm(other, 0, std::nullopt, computer, 3, 0, 4, 0, -1).newAlarmId, 0);
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarm_rule_uuids"), "1");
}

// Every rule of the cloud has the id -1: a second cloud rule on the same process is a new alarm, the same
// one again is answered by the first.
TEST_F(SqlAlarmsWriterTest, CloudRulesOnOneProcessAreToldApartByTheirNames)
{
    auto writer = makeWriter();
    // Both rules get the same pair of cloud UUIDs on purpose, which leaves the name as the only
    // thing that tells them apart.
    const auto cloudAlarm = [](const std::u16string& name, const std::string& uuid) {
        auto alarm = makeRuleAlarm(-1, uuid);
        alarm.description = rules::makeRuleDescription(name, 55);
        alarm.cloudRule = CloudRuleIdentity{utils::parseUuid("dddddddd-0000-4000-8000-000000000001"),
                                            utils::parseUuid("eeeeeeee-0000-4000-8000-000000000001")};
        return alarm;
    };
    for (const bool perEvent : {false, true})
    {
        SCOPED_TRACE(perEvent ? "per event" : "per process");
        // Without this the second pass would find the alarms of the first, and even rule A's first
        // alarm would be answered by an old one.
        query("DELETE FROM alarms");
        auto first = cloudAlarm(u"Cloud rule A", "aaaaaaaa-0000-4000-8000-0000000000a1");
        auto second = cloudAlarm(u"Cloud rule B", "aaaaaaaa-0000-4000-8000-0000000000a2");
        auto repeated = cloudAlarm(u"Cloud rule A", "aaaaaaaa-0000-4000-8000-0000000000a3");
        first.allowMultipleAlarmsPerProcess = second.allowMultipleAlarmsPerProcess =
            repeated.allowMultipleAlarmsPerProcess = perEvent;
        const auto a = writer->writeRuleAlarm(first, 0, std::nullopt, computer, 501, 601, 701, 0, -1);
        ASSERT_GT(a.newAlarmId, 0);
        // Process and event are those of the first alarm; only the name differs, and that is
        // enough for a new row in both modes.
        EXPECT_GT(writer->writeRuleAlarm(second, 0, std::nullopt, computer, 501, 601, 701, 0, -1).newAlarmId, 0);
        EXPECT_EQ(writer->writeRuleAlarm(repeated, 0, std::nullopt, computer, 501, 601, 701, 0, -1).existingAlarmId,
                  a.newAlarmId);
        EXPECT_EQ(query("SELECT COUNT(*) FROM alarms"), "2");
    }
}

TEST_F(SqlAlarmsWriterTest, ReputationCarriedByTheAlarmIsAttached)
{
    auto writer = makeWriter();
    auto alarm = makeRuleAlarm(8, "aaaaaaaa-0000-4000-8000-000000000006");
    alarm.cloudData = cloudutils::CloudData{};
    // Larger than a signed 32-bit number can hold (2147483647), so the value must stay unsigned on
    // its way to the column. The volume below needs more than 32 bits.
    alarm.cloudData->reputation = 4000000000U;
    alarm.cloudData->volume = 123456789012ULL;
    alarm.processSignerName = u"Signer \u00e9";
    const auto result = writer->writeRuleAlarm(alarm, 0, std::nullopt, computer, 1, 0, 1, 0, -1);
    ASSERT_GT(result.newAlarmId, 0);
    // Fields the event left unset are stored as NULL, not as zero. The accented letter must arrive
    // as the two UTF-8 bytes C3 A9.
    EXPECT_EQ(query("SELECT reputation, cloud_status IS NULL, volume, sign_type IS NULL, signer_name FROM alarms"),
              "4000000000\t1\t123456789012\t1\tSigner \xc3\xa9");

    // Without reputation of its own, the alarm takes none from an unknown module: only logged.
    auto bare = makeRuleAlarm(9, "aaaaaaaa-0000-4000-8000-000000000007");
    // Rule 9 differs from rule 8, so the alarm is new although process and event are the same.
    const auto other = writer->writeRuleAlarm(bare, 0, std::nullopt, computer, 1, 0, 1, 0, -1);
    ASSERT_GT(other.newAlarmId, 0);
    EXPECT_TRUE(log.contains("Instant RN values is not attached to alarm: " + std::to_string(other.newAlarmId)));
}

TEST_F(SqlAlarmsWriterTest, DuplicatedUuidIsLoggedOnlyWhenAskedAndStoredAllTheSame)
{
    const std::string uuid = "bbbbbbbb-0000-4000-8000-000000000001";
    // The setting adds a lookup and a log line and nothing else: a repeated UUID is still stored
    // as a second row.
    auto checking = makeWriter("[Server]\nCheckForDuplicateAlarms=1\n");
    EXPECT_GT(checking->writeMalwareAlarm(makeMalwareAlarm(uuid), computer, 1, 0), 0);
    EXPECT_FALSE(log.contains("is duplicated"));
    EXPECT_GT(checking->writeMalwareAlarm(makeMalwareAlarm(uuid), computer, 1, 0), 0);
    EXPECT_TRUE(log.contains("Alarm " + uuid + " is duplicated"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarms WHERE HEX(uuid) = 'BBBBBBBB000040008000000000000001'"), "2");

    // The message of the first writer would otherwise still be found and hide what this one logs.
    log.clear();
    auto plain = makeWriter();
    EXPECT_GT(plain->writeMalwareAlarm(makeMalwareAlarm(uuid), computer, 1, 0), 0);
    EXPECT_FALSE(log.contains("is duplicated"));
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarms"), "3");
}

TEST_F(SqlAlarmsWriterTest, FailureOfOneAlarmLosesNeitherTheOthersNorTheirTimeline)
{
    // The trigger makes the database refuse severity 99 and no other. The delimiter is changed so
    // that the semicolons inside the body do not end the statement early.
    query("DELIMITER //\nCREATE TRIGGER alarms_refuse BEFORE INSERT ON alarms FOR EACH ROW "
          "IF NEW.severity = 99 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF//\nDELIMITER ;\n");
    auto writer = makeWriter();
    EXPECT_GT(writer->writeMalwareAlarm(makeMalwareAlarm("cccccccc-0000-4000-8000-000000000001"), computer, 1, 0), 0);
    // The error reaches the caller, and the same writer and connection must stay usable for the
    // next alarm.
    EXPECT_THROW(
        writer->writeMalwareAlarm(makeMalwareAlarm("cccccccc-0000-4000-8000-000000000002", 99), computer, 1, 0),
        dbc::SQLException);
    auto rule = makeRuleAlarm(5, "cccccccc-0000-4000-8000-000000000003");
    EXPECT_GT(writer->writeRuleAlarm(rule, 0, std::nullopt, computer, 1, 0, 1, 0, -1).newAlarmId, 0);
    writer->flushTimeline();

    EXPECT_EQ(query("SELECT HEX(uuid) FROM alarms ORDER BY id"),
              "CCCCCCCC000040008000000000000001\nCCCCCCCC000040008000000000000003");
    // The refused alarm is missing from the counts as well: one rule alarm and one other. No
    // timeline start was set, so the sums avoid depending on bucket numbers.
    EXPECT_EQ(query("SELECT SUM(rule_alarms), SUM(other_alarms) FROM alarms_timeline"), "1\t1");
}

TEST_F(SqlAlarmsWriterTest, TextsAreCutAtTheirWidthsInUtf16UnitsWithoutSplittingAPair)
{
    auto writer = makeWriter();
    // 255 units, then a pair whose high half is unit 256, then more: 255 units are kept.
    std::u16string threat(255, u'a');
    // The pair takes units 256 and 257. A plain cut at 256 would leave half a character, so the
    // cut moves back to 255.
    threat += u"\xD83D\xDE00";
    threat += std::u16string(43, u'b');
    ASSERT_EQ(threat.size(), 300u);
    auto malware = makeMalwareAlarm("dddddddd-0000-4000-8000-000000000001");
    malware.malwareName = threat;
    malware.uri = std::u16string(2046, u'u') + u"\xD83D\xDE00";  // the pair ends exactly at 2048: kept
    malware.uri += u"tail";
    const auto malwareId = writer->writeMalwareAlarm(malware, computer, 1, 0);

    CryptoBlockerDetectionAlarmEvent crypto(makeProcess(), kAlarmTime);
    crypto.alarmType = AlarmType::CryptoBlockerDetection;
    // 257 units without a pair: the cut falls exactly at 256.
    crypto.threatName = std::u16string(256, u'c') + u"d";
    const auto cryptoId = writer->writeCryptoBlockerAlarm(crypto, computer, 1, 0, 88);

    BlockedAddressAlarmEvent blocked(makeProcess(), kAlarmTime);
    blocked.alarmType = AlarmType::BlockedAddress;
    // 9 units of prefix and 3000 more make 3009, cut to 2048.
    blocked.URL = u"http://x/" + std::u16string(3000, u'p');
    blocked.referrer = u"http://referer/";
    blocked.address.address = utils::IpV4Bytes{10, 1, 2, 3};
    blocked.address.port = 8080;
    blocked.status = 3;
    const auto blockedId = writer->writeBlockedAddressAlarm(blocked, computer, 1, 0);

    // CHAR_LENGTH counts characters, not UTF-16 units: the URI's 2046 letters and one pair are
    // 2048 units but 2047 characters. F09F9880 is that pair in UTF-8, so it was stored whole.
    EXPECT_EQ(query("SELECT CHAR_LENGTH(threat_name), threat_name = REPEAT('a', 255), CHAR_LENGTH(object_uri), "
                    "HEX(RIGHT(object_uri, 1)) FROM alarms WHERE id = " +
                    std::to_string(malwareId)),
              "255\t1\t2047\tF09F9880");
    // The trailing 88 of the call is the target's process id, and a target is noted even though
    // the event holds no target process.
    EXPECT_EQ(query("SELECT CHAR_LENGTH(threat_name), detection_code IS NULL, target_process_id, has_target, category "
                    "FROM alarms WHERE id = " +
                    std::to_string(cryptoId)),
              "256\t1\t88\t1\t5");
    EXPECT_EQ(query("SELECT CHAR_LENGTH(url), referer, destination_address, destination_port, detection_code, "
                    "threat_name, category FROM alarms WHERE id = " +
                    std::to_string(blockedId)),
              "2048\thttp://referer/\t10.1.2.3\t8080\t3\t\t6");
}

TEST_F(SqlAlarmsWriterTest, DetectionKindsFillTheirOwnColumns)
{
    auto writer = makeWriter();
    auto malware = makeMalwareAlarm("eeeeeeee-0000-4000-8000-000000000001");
    malware.alarmType = AlarmType::MalwareFoundInMemory;
    malware.malwareType = static_cast<vq::ScannerDetectedType>(1);
    malware.deferred = true;
    malware.scannerObjectType = 6;
    // A hash of the malware itself replaces those of the process image. Its 40 digits give a SHA-1
    // only, so sha256 must be NULL and not the image's.
    malware.malwareHash = utils::UniqueModuleIdentifier::fromHexString(std::string(40, 'f'));
    const auto malwareId = writer->writeMalwareAlarm(malware, computer, 1, 0);
    EXPECT_EQ(query("SELECT category, detection_code, action_deferred, scanner_id, scanner_object_type, "
                    "HEX(sha1), sha256 IS NULL FROM alarms WHERE id = " +
                    std::to_string(malwareId)),
              "3\t1\t1\t77\t6\t" + std::string(40, 'F') + "\t1");

    FirewallDetectionAlarmEvent firewall(makeProcess(), kAlarmTime);
    firewall.alarmType = AlarmType::FirewallDetection;
    firewall.eventID = 1234;
    firewall.protocol = 6;
    firewall.flags = 4 | 1;
    firewall.source.address = utils::IpV6Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    firewall.source.port = 5000;
    firewall.destination.address = utils::IpV4Bytes{192, 168, 0, 1};
    firewall.destination.port = 443;
    firewall.ARPDetectionMAC = MacAddress{0x001122334455ULL, false};
    firewall.process->fakeHash = true;  // its hashes are not the image's: none are stored
    const auto firewallId = writer->writeFirewallAlarm(firewall, computer, 1, 0);
    // The event number is stored as the detection code and flags 4 | 1 as 5. Action 7 is set
    // nowhere on the event; the writer supplies it. The MAC is stored as a plain number,
    // 0x001122334455 = 73588229205, and the unset source MAC as NULL.
    EXPECT_EQ(query("SELECT category, detection_code, threat_name, action, protocol, firewall_flags, source_address, "
                    "source_port, destination_address, destination_port, source_mac IS NULL, arp_mac, arp_flag, "
                    "sha1 IS NULL FROM alarms WHERE id = " +
                    std::to_string(firewallId)),
              "4\t1234\t\t7\t6\t5\t2001:db8::1\t5000\t192.168.0.1\t443\t1\t73588229205\t0\t1");

    // An exploit alarm may come without a process. Its UUID is then NULL, and the target's hashes
    // are not borrowed: sha1 stays NULL although the target has one.
    ExploitDetectedAlarmEvent exploit(nullptr, kAlarmTime);
    exploit.alarmType = AlarmType::ExploitDetected;
    exploit.targetProcess = makeProcess();
    const auto exploitId = writer->writeExploitAlarm(exploit, computer, 0, 0, 66);
    EXPECT_EQ(query("SELECT category, detection_code, process_uuid IS NULL, HEX(target_process_uuid), "
                    "target_process_id, has_target, sha1 IS NULL FROM alarms WHERE id = " +
                    std::to_string(exploitId)),
              "5\t4\t1\t11111111222233334444555555555555\t66\t1\t1");
}

// What the writer stores is what the console's alarm batch reads back: a rule detection's actions come from the
// flags the writer keeps (the action column is the scanner's), with the reputation and signature at detection.
TEST_F(SqlAlarmsWriterTest, TheConsolesAlarmBatchReadsTheDetailsTheWriterStored)
{
    // The rule needs a guid here, since the batch reports the rule by that UUID and not by its
    // number.
    query("DELETE FROM rules; INSERT INTO rules (id, family_id, guid, xml) VALUES"
          " (7, 7, UNHEX('e0000000000040008000000000000007'), '<rule/>')");
    auto writer = makeWriter();
    auto rule = makeRuleAlarm(7, "aaaaaaaa-0000-4000-8000-000000000101");
    rule.cloudData = cloudutils::CloudData{};
    rule.cloudData->reputation = 3;
    rule.processSignType = events::ModuleSignType::Trusted;
    // Two action bits, 1025 together, which must come back unchanged as the executed actions. The
    // last argument is the rule's family, given directly this time.
    const auto stored = writer->writeRuleAlarm(rule, 1 | 1024, std::nullopt, computer, 501, 601, 701, 0, 7);
    ASSERT_GT(stored.newAlarmId, 0);

    FirewallDetectionAlarmEvent firewall(makeProcess(), kAlarmTime);
    firewall.alarmType = AlarmType::FirewallDetection;
    firewall.alarmUuid = utils::parseUuid("aaaaaaaa-0000-4000-8000-000000000102");
    firewall.flags = 4 | 1;
    firewall.source.address = utils::IpV6Bytes{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    firewall.source.port = 5000;
    firewall.destination.address = utils::IpV4Bytes{192, 168, 0, 1};
    firewall.destination.port = 443;
    // The flag is true here, unlike in the test of the columns, so both of its values are covered.
    firewall.ARPDetectionMAC = MacAddress{0x001122334455ULL, true};
    ASSERT_GT(writer->writeFirewallAlarm(firewall, computer, 1, 0), 0);

    const std::vector<da::AlarmReportRow> rows =
        data->create().area<da::IConsoleSyncData>()->getExtendedAlarmsBatchForReporting(10, 0).alarms;
    // An assertion rather than an expectation, because the rows are indexed below. They come in
    // the order they were written: the rule alarm, then the firewall alarm.
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_TRUE(rows[0].extended && rows[0].extended->ruleDetection);
    const da::RuleDetectionInfo& detected = *rows[0].extended->ruleDetection;
    EXPECT_EQ(detected.executedActions, 1 | 1024);
    EXPECT_EQ(detected.ruleUuid, utils::parseUuid("e0000000-0000-4000-8000-000000000007"));
    // The batch gives UUIDs made from the numeric ids and a kind: 701 is the event, 601 the module
    // and 501 the process passed to the writer.
    EXPECT_EQ(detected.eventUuid, da::objectUuidFromId(701, 14));
    EXPECT_EQ(detected.moduleReputation, 3);
    // The signature set as Trusted on the event reads back as 90.
    EXPECT_EQ(detected.signatureType, 90);
    EXPECT_FALSE(detected.isSilent);
    EXPECT_EQ(rows[0].extended->moduleUuid, da::objectUuidFromId(601, 0));
    EXPECT_EQ(rows[0].extended->processUuid, da::objectUuidFromId(501, 4));

    ASSERT_TRUE(rows[1].extended && rows[1].extended->endpointDetection);
    const da::EndpointDetectionInfo& network = *rows[1].extended->endpointDetection;
    EXPECT_EQ(rows[1].extended->detectionType, 5);
    EXPECT_EQ(network.executedAction, 7);
    EXPECT_TRUE(network.wasBlocked);
    EXPECT_EQ(network.sourceAddress, "2001:db8::1");
    EXPECT_EQ(network.sourcePort, 5000);
    EXPECT_EQ(network.destinationAddress, "192.168.0.1");
    EXPECT_EQ(network.destinationPort, 443);
    EXPECT_EQ(network.firewallFlags, 5u);
    ASSERT_TRUE(network.arpMac);
    EXPECT_EQ(network.arpMac->value, 0x001122334455ULL);
    EXPECT_TRUE(network.arpMac->eui64);
    // No source MAC was set, and the NULL column must come back as absent, not as an address of
    // zero.
    EXPECT_FALSE(network.sourceMac);
}

TEST_F(SqlAlarmsWriterTest, ProcessWithoutItsOwnUuidGetsTheDerivedOne)
{
    auto writer = makeWriter();
    auto alarm = makeRuleAlarm(3, "ffffffff-0000-4000-8000-000000000001");
    auto process = makeProcess();
    process->uuid.reset();
    // The cast selects the process of the BaseEvent part. It replaces the one from makeRuleAlarm,
    // which has a UUID.
    static_cast<BaseEvent&>(alarm).process = process;
    ASSERT_GT(writer->writeRuleAlarm(alarm, 0, std::nullopt, computer, 1, 0, 1, 0, -1).newAlarmId, 0);
    // Seconds 1796896740 = 0x6B1A77E4 little-endian first, pid 4242 = 0x1092 little-endian last, version 8.
    const std::string hex = query("SELECT HEX(process_uuid) FROM alarms");
    // Checked first because substr throws when its start lies beyond the end of the string.
    ASSERT_EQ(hex.size(), 32u);
    EXPECT_EQ(hex.substr(0, 8), "E4771A6B");
    // Digit 12 is the upper half of the seventh byte, where a UUID keeps its version.
    EXPECT_EQ(hex.substr(12, 1), "8");
    EXPECT_EQ(hex.substr(24), "92100000");
}

TEST_F(SqlAlarmsWriterTest, PendingAlarmIsStoredResolvedAndMarkedFound)
{
    auto writer = makeWriter();
    const auto uuid = utils::parseUuid("abababab-0000-4000-8000-000000000001");
    // The map tells for each awaited UUID whether its alarm has turned up. The writer gets a
    // pointer to it and sets the mark in this very object.
    rules::PendingAlarmUuids pending{{uuid, false}};
    writer->setPendingAlarmUuids(&pending);
    auto alarm = makeRuleAlarm(11, "abababab-0000-4000-8000-000000000001");
    const auto result = writer->writeRuleAlarm(alarm, 0, std::nullopt, computer, 1, 0, 1, 0, -1);
    ASSERT_GT(result.newAlarmId, 0);
    EXPECT_TRUE(result.resolved);
    EXPECT_TRUE(pending.at(uuid));
    // An alarm that was not awaited is stored with 0 in both columns.
    EXPECT_EQ(query("SELECT resolved, status FROM alarms"), "1\t5");
    writer->flushTimeline();
    // A resolved rule alarm is not counted.
    EXPECT_EQ(query("SELECT COUNT(*) FROM alarms_timeline"), "0");
}

TEST_F(SqlAlarmsWriterTest, TimelineCountsRecentAlarmsInQuarterHoursAndIsWrittenOnce)
{
    query("INSERT INTO config (name, value) VALUES ('alarms_timeline_start', '2026-12-10 09:00:00')");
    // The clock already stands one second after the alarm; taking that second off again puts it
    // exactly 31 days after.
    time.advance(std::chrono::hours(24 * 31) - utils::Ticks{kTicksPerSecond});  // kAlarmTime + 31 days
    auto writer = makeWriter();
    // Exactly 31 days old: counted, in bucket 5 (the fifth quarter hour after 09:00).
    auto rule = makeRuleAlarm(1, "cdcdcdcd-0000-4000-8000-000000000001");
    ASSERT_GT(writer->writeRuleAlarm(rule, 0, std::nullopt, computer, 1, 0, 1, 0, -1).newAlarmId, 0);
    // 14 minutes 59 seconds later: still bucket 5.
    auto malware = makeMalwareAlarm("cdcdcdcd-0000-4000-8000-000000000002");
    // Buckets are numbered from 1: 3600 + 899 = 4499 seconds after the start, divided by 900, is
    // 4, which gives bucket 5. At 4500 seconds the quotient is 5 and the bucket 6.
    malware.timestamp = kAlarmTime + std::chrono::seconds(899);
    ASSERT_GT(writer->writeMalwareAlarm(malware, computer, 1, 0), 0);
    // 15 minutes later: bucket 6.
    auto later = makeMalwareAlarm("cdcdcdcd-0000-4000-8000-000000000003");
    later.timestamp = kAlarmTime + std::chrono::seconds(900);
    ASSERT_GT(writer->writeMalwareAlarm(later, computer, 1, 0), 0);
    // One tick older than 31 days: stored, not counted.
    auto old = makeMalwareAlarm("cdcdcdcd-0000-4000-8000-000000000004");
    old.timestamp = kAlarmTime - utils::Ticks{1};
    ASSERT_GT(writer->writeMalwareAlarm(old, computer, 1, 0), 0);

    writer->flushTimeline();
    // The first flush uses up the counts; a second one must not add them again.
    writer->flushTimeline();
    EXPECT_EQ(query("SELECT bucket, rule_alarms, other_alarms FROM alarms_timeline ORDER BY bucket"),
              "5\t1\t1\n6\t0\t1");

    // A second writer adds to the stored buckets; with reporting off it counts nothing.
    auto next = makeWriter();
    // It has the default alarm time, so it raises the other alarms of bucket 5 from 1 to 2.
    auto more = makeMalwareAlarm("cdcdcdcd-0000-4000-8000-000000000005");
    ASSERT_GT(next->writeMalwareAlarm(more, computer, 1, 0), 0);
    next->flushTimeline();
    auto silent = makeWriter();
    // With reporting off the alarm is still stored, but with reported = 0, without a call to the
    // reporter and without a timeline count.
    silent->setAlarmReporting(false);
    auto quiet = makeRuleAlarm(2, "cdcdcdcd-0000-4000-8000-000000000006");
    ASSERT_GT(silent->writeRuleAlarm(quiet, 0, std::nullopt, computer, 1, 0, 1, 0, -1).newAlarmId, 0);
    silent->flushTimeline();
    EXPECT_EQ(query("SELECT bucket, rule_alarms, other_alarms FROM alarms_timeline ORDER BY bucket"),
              "5\t1\t2\n6\t0\t1");
    EXPECT_EQ(query("SELECT reported FROM alarms WHERE HEX(uuid) = 'CDCDCDCD000040008000000000000006'"), "0");
    // The one report is that of the first rule alarm. The malware alarms written here did not
    // reach the reporter.
    EXPECT_EQ(reporter.collected().size(), 1u);
}

// A writer lives for one transaction and reads the timeline's start once for all its alarms; the next
// writer reads it again.
TEST_F(SqlAlarmsWriterTest, TheTimelineStartIsReadOnceAWriter)
{
    query("INSERT INTO config (name, value) VALUES ('alarms_timeline_start', '2026-12-10 09:00:00')");
    // A day later is well inside the 31 days, so each alarm below is counted.
    time.advance(std::chrono::hours(24));
    auto writer = makeWriter();
    auto first = makeMalwareAlarm("cdcdcdcd-0000-4000-8000-000000000011");
    ASSERT_GT(writer->writeMalwareAlarm(first, computer, 1, 0), 0);
    // Moved an hour on after the writer's first alarm: its next alarm still counts from the start it read.
    query("UPDATE config SET value = '2026-12-10 10:00:00' WHERE name = 'alarms_timeline_start'");
    auto second = makeMalwareAlarm("cdcdcdcd-0000-4000-8000-000000000012");
    ASSERT_GT(writer->writeMalwareAlarm(second, computer, 1, 0), 0);
    writer->flushTimeline();
    // Both alarms are 3600 seconds after the start first read: 3600 / 900 + 1 = 5.
    EXPECT_EQ(query("SELECT bucket, other_alarms FROM alarms_timeline ORDER BY bucket"), "5\t2");

    auto next = makeWriter();
    auto third = makeMalwareAlarm("cdcdcdcd-0000-4000-8000-000000000013");
    ASSERT_GT(next->writeMalwareAlarm(third, computer, 1, 0), 0);
    next->flushTimeline();
    // The new writer counts from 10:00, the alarm's own time, so its alarm falls into bucket 1.
    // Buckets already stored are not renumbered.
    EXPECT_EQ(query("SELECT bucket, other_alarms FROM alarms_timeline ORDER BY bucket"), "1\t1\n5\t2");
}

TEST(SqlAlarmsWriterCategory, FollowsTheTypeAndTheMalwareType)
{
    struct Case
    {
        std::int32_t type;
        std::int32_t sub;
        std::int32_t category;
    };
    // The second number matters for types 2 and 3: 5 and 6 give category 2, while 4 and 7, just
    // outside, give 3. Types 0, 9 and -1 have no category of their own and give 0.
    const Case cases[] = {{0, 0, 0}, {1, 5, 1}, {2, 5, 2}, {3, 6, 2}, {2, 4, 3}, {3, 7, 3}, {4, 0, 5},
                          {5, 0, 4}, {6, 0, 5}, {7, 0, 6}, {8, 0, 5}, {9, 0, 0}, {-1, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SqlAlarmsWriter::alarmCategory(c.type, c.sub), c.category) << c.type << "/" << c.sub;
}

}  // namespace
