/*
 * Feeds hand-built agent bundles to the parser and checks which alarm events come out, what they
 * carry and which refusals are reported. A test first adds the strings and paths that its records
 * refer to by id, then the records themselves. Record order matters, because the timestamp, the
 * current process and a pending alarm UUID set by earlier records apply to later ones.
 * BundleParsing keeps the events of two passes apart, and the alarms are expected in the second.
 * Parser settings that do not come from the bundle, such as the operating system family, are made
 * before run.
 */
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>
#include <gtest/gtest.h>

#include "common/utils/IpAddress.h"
#include "events/model/AlarmEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/ModuleSignType.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"
#include "tests/events/parser/RecordFamilyBundle.h"

// The tests write the deprecated fields that older agents still send.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace alarm_records_test
{

using events::AlarmType;
using record_family_testing::kBundleTime;
using record_family_testing::kOtherPid;
using record_family_testing::kPid;
using record_family_testing::kSecond;
using record_family_testing::kUnknownPathId;
using record_family_testing::kUnknownPid;
using record_family_testing::ProcessBundle;
using record_family_testing::refusals;
using record_family_testing::ticksOf;
using record_family_testing::uuidOf;
using record_family_testing::v4;
using record_family_testing::v6Bytes;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

// Exactly 16 characters, the width of a UUID; one test cuts it to 15 to get an invalid one.
const std::string kUuidBytes = "0123456789abcdef";

// Adds a record of its own that produces no event: the UUID waits in the parser until an alarm is
// accepted. It therefore has to be added before the alarm that should carry it.
void setAlarmUuid(BundleBuilder& bundle, const std::string& bytes)
{
    bundle.record([&bytes](pbEvents::Event& e) { e.mutable_alarmuuid()->set_alarmuuid(bytes); });
}

// Sets enough fields for the record to be accepted and leaves the optional ones, such as the URI,
// path and hashes, to the caller. The numbers differ from one another, so that a mix-up of two
// fields shows in the checks. The default severity 2 comes out as score 55.
void fillMalware(pbEvents::MalwareAlarmRecord& m, std::uint32_t nameId, std::int32_t severity = 2)
{
    m.set_alarmtype(3);
    m.set_severity(severity);
    m.set_trigger(4);
    m.set_action(5);
    m.set_actiondeferred(true);
    m.set_malwaretype(6);
    m.set_malwarenameid(nameId);
    m.set_scannerid(7);
}

// Two alarms follow a single UUID record. The first sets every optional field that the test looks
// at, the second none, so the pair shows both the values and their defaults.
TEST(AlarmRecordsTest, MalwareAlarmCarriesTheAgentsDetectionAndTakesTheAlarmUuidOnce)
{
    ProcessBundle b;
    const std::uint32_t name = b.bundle.addString("Win32/Agent.XYZ");
    const std::uint32_t uri = b.bundle.addString("https://example.test/x");
    const std::uint32_t dropped = b.bundle.addPath(1, "\\Temp\\Dropped.EXE");
    setAlarmUuid(b.bundle, kUuidBytes);
    b.bundle
        .record([&](pbEvents::Event& e) {
            auto& m = *e.mutable_malwarealarmrecord();
            fillMalware(m, name);
            m.set_uriid(uri);
            m.set_imagepathid(dropped);
            m.set_scannerobjecttype(9);
            m.set_pathsourcefield(2);
            // False is the telling value here, since an alarm without the field counts as an
            // active module.
            m.set_isactivemodule(false);
            // Both identities are given, with different digests, to see which one the event takes.
            m.mutable_umid()->set_sha256(BundleBuilder::sha256Of(1));
            m.set_exehash(BundleBuilder::sha1Of(2));
        })
        .record([&](pbEvents::Event& e) { fillMalware(*e.mutable_malwarealarmrecord(), name); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    // Alarms must not show up in the first pass, or they would be produced twice.
    EXPECT_TRUE(parsing.firstPass.ofType<events::MalwareAlarmEvent>().empty());
    const auto alarms = parsing.secondPass.ofType<events::MalwareAlarmEvent>();
    ASSERT_EQ(alarms.size(), 2u);

    const events::MalwareAlarmEvent& first = *alarms[0];
    ASSERT_TRUE(first.process);
    EXPECT_EQ(first.process->pid, kPid);
    // The bundle gives its time in seconds, while the event's time is compared in ticks.
    EXPECT_EQ(ticksOf(first.timestamp), kBundleTime * kSecond);
    // The agent's alarm type 3 is translated to the enum, unlike the trigger, action and malware
    // type below, whose numbers arrive unchanged.
    EXPECT_EQ(first.alarmType, AlarmType::MalwareFoundInMemory);
    EXPECT_EQ(first.severityScore, 55);
    EXPECT_EQ(static_cast<int>(first.detectionTriggerPoint), 4);
    EXPECT_EQ(static_cast<int>(first.scannerAction), 5);
    EXPECT_TRUE(first.deferred);
    EXPECT_EQ(static_cast<int>(first.malwareType), 6);
    EXPECT_EQ(first.scannerObjectType, 9u);
    EXPECT_EQ(first.malwareName, u"Win32/Agent.XYZ");
    EXPECT_EQ(first.scannerId, 7u);
    EXPECT_EQ(first.uri, u"https://example.test/x");
    // The path was added as \Temp\Dropped.EXE: it comes back in lower case and without the leading
    // backslash.
    EXPECT_EQ(first.malwarePath.path.relativePath(), u"temp\\dropped.exe");
    // The module identity wins over the deprecated bare hash.
    EXPECT_FALSE(first.malwareHash.sha1);
    ASSERT_TRUE(first.malwareHash.sha256);
    EXPECT_FALSE(first.isActiveModule);
    EXPECT_EQ(first.pathSourceField, 2);
    EXPECT_EQ(first.alarmUuid, uuidOf(kUuidBytes));

    // One SetAlarmUuidRecord serves one alarm; absent optional fields take their defaults.
    const events::MalwareAlarmEvent& second = *alarms[1];
    EXPECT_EQ(second.alarmUuid, boost::uuids::uuid{});
    EXPECT_TRUE(second.uri.empty());
    EXPECT_TRUE(second.isActiveModule);
    EXPECT_EQ(second.pathSourceField, 1);
    EXPECT_EQ(second.scannerObjectType, 0u);
    EXPECT_TRUE(second.malwareHash.empty());
    EXPECT_TRUE(refusals(parsing.reporter).empty());
}

TEST(AlarmRecordsTest, SeverityLevelsBecomeScoresAndRuleAlarmsKeepTheirOwn)
{
    ProcessBundle b;
    const std::uint32_t name = b.bundle.addString("name");
    // The three known levels come first, then one value below and one above them. The order has to
    // match the scores array further down, because the two are compared by index.
    const std::int32_t levels[] = {1, 2, 3, 0, 7};
    for (const std::int32_t level : levels)
        b.bundle.record([&](pbEvents::Event& e) { fillMalware(*e.mutable_malwarealarmrecord(), name, level); });
    b.bundle.record([&](pbEvents::Event& e) {
        auto& r = *e.mutable_ruleactivatedalarmrecord();
        // A rule alarm's severity is already a score: 70 stays 70, whereas a malware alarm with a
        // level as unknown as 7 gets 0.
        r.set_severity(70);
        r.set_ruleid(12);
        r.set_nameid(name);
        r.set_allowmultiplealarmsperprocess(false);
    });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto malware = parsing.secondPass.ofType<events::MalwareAlarmEvent>();
    ASSERT_EQ(malware.size(), 5u);
    // Level 1 gives 20, 2 gives 55 and 3 gives 85; the unknown levels 0 and 7 give 0 but do not
    // cause the alarm to be refused.
    const std::int32_t scores[] = {20, 55, 85, 0, 0};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(malware[i]->severityScore, scores[i]) << "severity " << levels[i];
    const auto rule = parsing.secondPass.ofType<events::RuleActivatedAlarmEvent>();
    ASSERT_EQ(rule.size(), 1u);
    EXPECT_EQ(rule[0]->severityScore, 70);
}

TEST(AlarmRecordsTest, MalwareAlarmWithoutProcessAndItsDeprecatedHash)
{
    // No SetProcessIdRecord: the alarm is still an alarm, of no process.
    BundleBuilder bundle;
    const std::uint32_t name = bundle.addString("name");
    bundle.timestamp(kBundleTime);
    // One alarm for the right SHA-1 width and one for a byte less and a byte more.
    for (const std::size_t width : {20u, 19u, 21u})
        bundle.record([&](pbEvents::Event& e) {
            auto& m = *e.mutable_malwarealarmrecord();
            fillMalware(m, name);
            // Takes 19 bytes of a real digest and pads with x: width 20 adds one, 19 adds none and
            // 21 adds two. The valid hash thus ends in x instead of its own last byte.
            m.set_exehash(BundleBuilder::sha1Of(5).substr(0, 19) + std::string(width - 19, 'x'));
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto alarms = parsing.secondPass.ofType<events::MalwareAlarmEvent>();
    ASSERT_EQ(alarms.size(), 3u);
    // The timestamp record is present but no process was named, so the event's process stays null.
    EXPECT_FALSE(alarms[0]->process);
    ASSERT_TRUE(alarms[0]->malwareHash.sha1);
    // Comparing the first byte is enough to see that the digest was copied from its start; the
    // last byte was replaced by padding.
    EXPECT_EQ(alarms[0]->malwareHash.sha1->at(0), static_cast<std::uint8_t>(BundleBuilder::sha1Of(5)[0]));
    EXPECT_FALSE(alarms[0]->malwareHash.sha256);
    // A bare hash of another width names no module rather than part of one.
    EXPECT_TRUE(alarms[1]->malwareHash.empty());
    EXPECT_TRUE(alarms[2]->malwareHash.empty());
    // A hash of the wrong width is dropped quietly: the alarm is kept and nothing is reported.
    EXPECT_TRUE(refusals(parsing.reporter).empty());
}

// The first record fills all the optional parts and the second only the required ones, so each
// optional part is seen both present and absent.
TEST(AlarmRecordsTest, RuleActivatedAlarmDescribesTheAgentsRule)
{
    ProcessBundle b;
    const std::uint32_t name = b.bundle.addString("Suspicious script");
    const std::uint32_t category = b.bundle.addString("Execution");
    const std::uint32_t signer = b.bundle.addString("Signer Ltd");
    // This and the next string are 16 bytes long like a real UUID, and differ from each other and
    // from kUuidBytes, so that swapped UUIDs would be noticed.
    const std::string definition = "DDDDDDDDDDDDDDDD";
    const std::string ruleUuid = "RRRRRRRRRRRRRRRR";
    setAlarmUuid(b.bundle, kUuidBytes);
    b.bundle
        .record([&](pbEvents::Event& e) {
            auto& r = *e.mutable_ruleactivatedalarmrecord();
            r.set_severity(64);
            r.set_ruleid(31);
            r.set_nameid(name);
            r.set_allowmultiplealarmsperprocess(true);
            r.set_categoryid(category);
            r.set_ruleguid(kUuidBytes);
            // Set to false on purpose: the event must hold a present false, which is not the same
            // as the empty optional of the second alarm.
            r.set_isoperationevaluated(false);
            r.set_processsignernameid(signer);
            r.set_processsigntype(1);
            r.mutable_clouddata()->set_reputation(4);
            // Needs more than 32 bits, so a volume narrowed on the way would come out as 0.
            r.mutable_clouddata()->set_volume(1ull << 40);
            r.mutable_cloudrule()->set_ruledefinitionuuid(definition);
            r.mutable_cloudrule()->set_ruleuuid(ruleUuid);
        })
        .record([&](pbEvents::Event& e) {
            auto& r = *e.mutable_ruleactivatedalarmrecord();
            r.set_severity(10);
            r.set_ruleid(32);
            r.set_nameid(name);
            r.set_allowmultiplealarmsperprocess(false);
            // One byte short. The rule GUID is spoilt, yet the alarm itself has to survive.
            r.set_ruleguid(kUuidBytes.substr(0, 15));
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto alarms = parsing.secondPass.ofType<events::RuleActivatedAlarmEvent>();
    ASSERT_EQ(alarms.size(), 2u);
    const events::RuleActivatedAlarmEvent& full = *alarms[0];
    EXPECT_EQ(full.alarmType, AlarmType::RuleActivated);
    // Names the base class to pick the alarm's own UUID, which the pending record supplied. The
    // rule's GUID is a separate value, although the test gives both the same bytes.
    EXPECT_EQ(full.TriggeredAlarmContext::alarmUuid, uuidOf(kUuidBytes));
    EXPECT_EQ(full.ruleId, 31);
    ASSERT_TRUE(full.cloudRule);
    EXPECT_EQ(full.cloudRule->ruleDefinitionUuid, uuidOf(definition));
    EXPECT_EQ(full.cloudRule->ruleUuid, uuidOf(ruleUuid));
    ASSERT_TRUE(full.description);
    EXPECT_EQ(full.description->name, u"Suspicious script");
    EXPECT_EQ(full.description->severity, 64);
    EXPECT_EQ(full.description->category, u"Execution");
    EXPECT_EQ(full.description->ruleGuid, uuidOf(kUuidBytes));
    EXPECT_EQ(full.isOperationEvaluated, std::optional<bool>(false));
    EXPECT_TRUE(full.allowMultipleAlarmsPerProcess);
    ASSERT_TRUE(full.cloudData);
    EXPECT_EQ(full.cloudData->reputation, std::optional<std::uint32_t>(4));
    EXPECT_EQ(full.cloudData->volume, std::optional<std::uint64_t>(1ull << 40));
    // Cloud data may be partial: the fields that the record does not set stay empty beside those
    // that it does.
    EXPECT_FALSE(full.cloudData->age);
    EXPECT_FALSE(full.cloudData->status);
    ASSERT_TRUE(full.processSignType);
    // The agent's sign type is mapped to a score; the expected value comes from the same
    // conversion function, so this checks that it is applied and not what it returns.
    EXPECT_EQ(static_cast<std::int32_t>(*full.processSignType), events::signatureScoreFromAgent(1));
    EXPECT_EQ(full.processSignerName, std::optional<std::u16string>(u"Signer Ltd"));

    const events::RuleActivatedAlarmEvent& bare = *alarms[1];
    // The UUID was spent on the first alarm, so this one has the nil UUID.
    EXPECT_EQ(bare.TriggeredAlarmContext::alarmUuid, boost::uuids::uuid{});
    EXPECT_FALSE(bare.cloudRule);
    EXPECT_FALSE(bare.cloudData);
    EXPECT_FALSE(bare.isOperationEvaluated);
    EXPECT_FALSE(bare.processSignType);
    ASSERT_TRUE(bare.description);
    EXPECT_TRUE(bare.description->category.empty());
    // A rule GUID of another width than 16 bytes is the nil GUID.
    EXPECT_EQ(bare.description->ruleGuid, boost::uuids::uuid{});
}

// Three alarms compete for one UUID. The first names an unknown target and is dropped, the second
// is valid and takes the UUID, and the third is left with nil. Taking the UUID before the record
// is known to be good would lose it with the first.
TEST(AlarmRecordsTest, RefusedAlarmLeavesTheAlarmUuidForTheNextAlarm)
{
    ProcessBundle b;
    const std::uint32_t threat = b.bundle.addString("Filecoder");
    setAlarmUuid(b.bundle, kUuidBytes);
    b.bundle
        .record([](pbEvents::Event& e) {
            auto& x = *e.mutable_exploitdetectedalarm();
            x.set_severity(3);
            x.set_targetprocesspid(kUnknownPid);
        })
        .record([](pbEvents::Event& e) {
            auto& x = *e.mutable_exploitdetectedalarm();
            x.set_severity(3);
            x.set_targetprocesspid(kOtherPid);
        })
        .record([&](pbEvents::Event& e) {
            auto& c = *e.mutable_cryptoblockerdetectionalarm();
            c.set_victimprocesspid(kUnknownPid);
            c.set_threatnameid(threat);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto exploits = parsing.secondPass.ofType<events::ExploitDetectedAlarmEvent>();
    ASSERT_EQ(exploits.size(), 1u);
    EXPECT_EQ(exploits[0]->alarmUuid, uuidOf(kUuidBytes));
    EXPECT_EQ(exploits[0]->alarmType, AlarmType::ExploitDetected);
    EXPECT_EQ(exploits[0]->severityScore, 85);
    ASSERT_TRUE(exploits[0]->targetProcess);
    EXPECT_EQ(exploits[0]->targetProcess->pid, kOtherPid);
    // The event's process is the current one of the bundle, not the target that the record names.
    EXPECT_EQ(exploits[0]->process->pid, kPid);

    // An unknown victim leaves the ransomware alarm without one.
    const auto crypto = parsing.secondPass.ofType<events::CryptoBlockerDetectionAlarmEvent>();
    ASSERT_EQ(crypto.size(), 1u);
    // The record sets no severity; this kind of alarm has the same score as level 3.
    EXPECT_EQ(crypto[0]->severityScore, 85);
    EXPECT_EQ(crypto[0]->alarmType, AlarmType::CryptoBlockerDetection);
    EXPECT_FALSE(crypto[0]->victimProcess);
    EXPECT_EQ(crypto[0]->threatName, u"Filecoder");
    EXPECT_EQ(crypto[0]->alarmUuid, boost::uuids::uuid{});

    const std::string unknownPid = "an invalid pid (" + std::to_string(kUnknownPid) + ") was found.";
    // The same text is reported twice, once for the dropped exploit alarm and once for the crypto
    // alarm that was kept. A reported refusal thus does not always mean a lost event.
    EXPECT_EQ(refusals(parsing.reporter), (std::vector<std::string>{unknownPid, unknownPid}));
}

// Unlike the malware alarm, which is kept without a process, these three kinds vanish when no
// process record came before them.
TEST(AlarmRecordsTest, AlarmsThatNeedTheCurrentProcessAreDroppedWithoutIt)
{
    BundleBuilder bundle;
    const std::uint32_t url = bundle.addString("http://x.test/");
    bundle.timestamp(kBundleTime);
    bundle
        .record([](pbEvents::Event& e) {
            e.mutable_exploitdetectedalarm()->set_severity(1);
            e.mutable_exploitdetectedalarm()->set_targetprocesspid(kPid);
        })
        .record([&](pbEvents::Event& e) {
            auto& a = *e.mutable_blockedaddressalarm();
            a.set_severity(1);
            a.set_status(2);
            a.set_urlid(url);
            a.mutable_ipaddress()->set_addressv4("\x0a\x00\x00\x01");
            a.mutable_ipaddress()->set_port(80);
        })
        .record([](pbEvents::Event& e) {
            e.mutable_cryptoblockerdetectionalarm()->set_victimprocesspid(kPid);
            e.mutable_cryptoblockerdetectionalarm()->set_threatnameid(1);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    // Counts events of every kind, so nothing else may be produced in place of the alarms.
    EXPECT_EQ(parsing.secondPass.size(), 0u);
    // Without any SetProcessIdRecord there is no pid to name.
    EXPECT_TRUE(refusals(parsing.reporter).empty());
}

// Each case leaves out something that its record needs. The bundle as a whole must still parse,
// with one refusal naming the record type and the next alarm unharmed.
TEST(AlarmRecordsTest, AlarmRecordsWithoutTheirFieldsAreRefused)
{
    struct Case
    {
        const char* what;
        std::function<void(pbEvents::Event&)> fill;
        std::string refusal;
    };
    const Case cases[] = {
        {"malware without scanner id",
         [](pbEvents::Event& e) {
             fillMalware(*e.mutable_malwarealarmrecord(), 1);
             // Fills the record completely first, so that the scanner id is the only thing missing
             // and the refusal can have no other cause.
             e.mutable_malwarealarmrecord()->clear_scannerid();
         },
         "invalid MalwareAlarmRecord"},
        {"rule alarm without allowMultipleAlarmsPerProcess",
         [](pbEvents::Event& e) {
             auto& r = *e.mutable_ruleactivatedalarmrecord();
             r.set_severity(1);
             r.set_ruleid(2);
             r.set_nameid(1);
         },
         "invalid RuleActivatedAlarmRecord"},
        {"exploit without target", [](pbEvents::Event& e) { e.mutable_exploitdetectedalarm()->set_severity(1); },
         "invalid ExploitDetectedAlarmRecord"},
        {"firewall without flags",
         [](pbEvents::Event& e) {
             auto& f = *e.mutable_firewalldetectionalarm();
             f.set_severity(1);
             f.set_eventid(2);
             f.set_protocol(6);
         },
         "invalid FirewallDetectionAlarmRecord"},
        {"blocked address without any URL",
         [](pbEvents::Event& e) {
             e.mutable_blockedaddressalarm()->set_severity(1);
             e.mutable_blockedaddressalarm()->set_status(1);
         },
         "invalid BlockedAddressAlarmRecord"},
        {"crypto blocker without threat name",
         [](pbEvents::Event& e) { e.mutable_cryptoblockerdetectionalarm()->set_victimprocesspid(kPid); },
         "invalid CryptoBlockerDetectionAlarmRecord"},
    };
    for (const Case& c : cases)
    {
        // A new bundle for each case, since a UUID or a refusal left over from the last one would
        // disturb the checks.
        ProcessBundle b;
        b.bundle.addString("text");
        setAlarmUuid(b.bundle, kUuidBytes);
        b.bundle.record(c.fill);
        // The alarm UUID outlives the refused record.
        b.bundle.record([](pbEvents::Event& e) { fillMalware(*e.mutable_malwarealarmrecord(), 1); });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(b.bundle.bytes())) << c.what;
        EXPECT_EQ(refusals(parsing.reporter), std::vector<std::string>{c.refusal}) << c.what;
        // Asks for the base class, so a refused alarm of any kind that slipped through would make
        // the count 2.
        const auto alarms = parsing.secondPass.ofType<events::AlarmEvent>();
        ASSERT_EQ(alarms.size(), 1u) << c.what;
        // The malware alarm carries the UUID, which shows that the refused record before it did
        // not use it up.
        EXPECT_EQ(alarms[0]->alarmUuid, uuidOf(kUuidBytes)) << c.what;
    }
}

// In this mode a pid alone is not enough to name the target of an exploit. The first exploit
// record lacks the identifier and is refused, while the second has the same pid with identifier 22
// and is accepted.
TEST(AlarmRecordsTest, UniqueIdentifierBundlesNameTheOtherProcessByItsIdentifierToo)
{
    BundleBuilder bundle;
    // Switches the bundle to unique identifiers, which is why the process records and the pid
    // record below give one as well.
    bundle.useProcessUniqueIdentifier();
    const std::uint32_t image = bundle.addPath(1, "\\a.exe");
    const std::uint32_t threat = bundle.addString("threat");
    bundle.timestamp(kBundleTime)
        .process(kPid, image, kBundleTime - 9, [](pbEvents::ProcessRecord& p) { p.set_processuniqueidentifier(11); })
        .process(kOtherPid, image, kBundleTime - 9,
                 [](pbEvents::ProcessRecord& p) { p.set_processuniqueidentifier(22); })
        .pid(kPid, 11)
        .record([](pbEvents::Event& e) {
            e.mutable_exploitdetectedalarm()->set_severity(1);
            e.mutable_exploitdetectedalarm()->set_targetprocesspid(kOtherPid);
        })
        .record([](pbEvents::Event& e) {
            e.mutable_exploitdetectedalarm()->set_severity(1);
            e.mutable_exploitdetectedalarm()->set_targetprocesspid(kOtherPid);
            e.mutable_exploitdetectedalarm()->set_targetprocessuniqueidentifier(22);
        })
        .record([&](pbEvents::Event& e) {
            e.mutable_cryptoblockerdetectionalarm()->set_victimprocesspid(kOtherPid);
            e.mutable_cryptoblockerdetectionalarm()->set_threatnameid(threat);
            e.mutable_cryptoblockerdetectionalarm()->set_victimprocessuniqueidentifier(22);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    EXPECT_EQ(refusals(parsing.reporter), std::vector<std::string>{"invalid ExploitDetectedAlarmRecord"});
    const auto exploits = parsing.secondPass.ofType<events::ExploitDetectedAlarmEvent>();
    ASSERT_EQ(exploits.size(), 1u);
    ASSERT_TRUE(exploits[0]->targetProcess);
    // The value 22 belongs to the other process; 11 would mean that the current process had been
    // taken for the target.
    EXPECT_EQ(exploits[0]->targetProcess->uniqueIdentifier, 22);
    const auto crypto = parsing.secondPass.ofType<events::CryptoBlockerDetectionAlarmEvent>();
    ASSERT_EQ(crypto.size(), 1u);
    ASSERT_TRUE(crypto[0]->victimProcess);
    EXPECT_EQ(crypto[0]->victimProcess->uniqueIdentifier, 22);
}

// The endpoints of the network alarms: the IpAddress messages, or the deprecated native fields read by
// the operating system that the bundle's machine data announced.
struct EndpointCase
{
    const char* what;
    // Empty means that the test does not announce any system to the parser, which is not the same
    // as announcing family 0.
    std::optional<std::uint32_t> osFamily;
    std::function<void(pbEvents::FirewallDetectionAlarmRecord&)> fill;
    // An empty source stands for the refusal of the whole alarm, so the destination is not looked
    // at in that case.
    std::optional<utils::IpAddress> source;  // nullopt: refused
    std::optional<utils::IpAddress> destination;
};

// Builds an IPv6 address that is zero but for its last byte, to compare with those made from
// v6Bytes: v6(1, 80) is ::1 on port 80.
utils::IpAddress v6(std::uint8_t last, std::uint16_t port)
{
    utils::IpV6Bytes bytes{};
    bytes[15] = last;
    return {bytes, port};
}

// Fills the family and ports but no address, so that each case can choose which address fields to
// set, or to leave out.
void legacy(pbEvents::FirewallDetectionAlarmRecord& f, std::uint32_t family)
{
    f.set_addressfamily(family);
    f.set_srcport(0x10000 + 443);  // only the low 16 bits are a port
    f.set_dstport(53);
}

// Each case fills only the endpoints; the rest of the record is the same for all. Refusals are
// expected for the endpoint pair as a whole: one bad end loses the alarm even if the other is
// good.
TEST(AlarmRecordsTest, FirewallAlarmEndpoints)
{
    const EndpointCase cases[] = {
        {"messages", std::nullopt,
         [](auto& f) {
             // The explicit length 4 keeps the zero byte, where a string made from the bare
             // literal would end.
             f.mutable_srcipaddress()->set_addressv4(std::string("\xc0\xa8\x00\x01", 4));
             f.mutable_srcipaddress()->set_port(1234);
             f.mutable_dstipaddress()->set_addressv6(v6Bytes(1));
             // Ports in messages are cut to 16 bits as well: 65616 becomes 80.
             f.mutable_dstipaddress()->set_port(0x10000 + 80);
         },
         v4({192, 168, 0, 1}, 1234), v6(1, 80)},
        {"message without port", std::nullopt,
         [](auto& f) {
             // The address is complete, so the missing port alone has to be what refuses it.
             f.mutable_srcipaddress()->set_addressv4(std::string("\x01\x02\x03\x04", 4));
             f.mutable_dstipaddress()->set_addressv4(std::string("\x01\x02\x03\x04", 4));
             f.mutable_dstipaddress()->set_port(1);
         },
         std::nullopt, std::nullopt},
        {"message address too short", std::nullopt,
         [](auto& f) {
             f.mutable_srcipaddress()->set_addressv4(std::string("\x01\x02\x03", 3));
             f.mutable_srcipaddress()->set_port(1);
             f.mutable_dstipaddress()->set_addressv4(std::string("\x01\x02\x03\x04", 4));
             f.mutable_dstipaddress()->set_port(1);
         },
         std::nullopt, std::nullopt},
        {"only a source message falls back to the native fields", 0u,
         [](auto& f) {
             f.mutable_srcipaddress()->set_addressv4(std::string("\x01\x02\x03\x04", 4));
             f.mutable_srcipaddress()->set_port(1);
             legacy(f, 2);
             f.set_srcaddressv4(std::string("\x0a\x00\x00\x01", 4));
             f.set_dstaddressv4(std::string("\x0a\x00\x00\x02", 4));
         },
         v4({10, 0, 0, 1}, 443), v4({10, 0, 0, 2}, 53)},
        {"native IPv6 of Windows", 0u,
         [](auto& f) {
             // Family 23 means IPv6 only in combination with the announced system 0; the next case
             // sends the same fields under system 2 and is refused.
             legacy(f, 23);
             f.set_srcaddressv6(v6Bytes(7));
             f.set_dstaddressv6(v6Bytes(8));
         },
         v6(7, 443), v6(8, 53)},
        {"Windows' IPv6 number on Linux", 2u,
         [](auto& f) {
             legacy(f, 23);
             f.set_srcaddressv6(v6Bytes(7));
             f.set_dstaddressv6(v6Bytes(8));
         },
         std::nullopt, std::nullopt},
        {"native fields before any machine data", std::nullopt,
         [](auto& f) {
             // Family 2 is accepted under each system announced in these cases, but with none
             // announced there is nothing to read the number by.
             legacy(f, 2);
             f.set_srcaddressv4(std::string("\x0a\x00\x00\x01", 4));
             f.set_dstaddressv4(std::string("\x0a\x00\x00\x02", 4));
         },
         std::nullopt, std::nullopt},
        {"IPv4 family holding an IPv6 address is the unspecified address", 2u,
         [](auto& f) {
             legacy(f, 2);
             f.set_srcaddressv6(v6Bytes(7));
             f.set_dstaddressv4(std::string("\x0a\x00\x00\x02", 4));
         },
         v4({0, 0, 0, 0}, 443), v4({10, 0, 0, 2}, 53)},
        {"native destination missing", 1u,
         [](auto& f) {
             legacy(f, 2);
             // The destination has neither an IPv4 nor an IPv6 address, which refuses the alarm,
             // whereas an address in the wrong field did not.
             f.set_srcaddressv4(std::string("\x0a\x00\x00\x01", 4));
         },
         std::nullopt, std::nullopt},
        {"native address too short", 1u,
         [](auto& f) {
             // Family 30 goes with system 1 as 23 goes with system 0, so the 15-byte source is
             // what spoils this record.
             legacy(f, 30);
             f.set_srcaddressv6(v6Bytes(7).substr(0, 15));
             f.set_dstaddressv6(v6Bytes(8));
         },
         std::nullopt, std::nullopt},
    };
    for (const EndpointCase& c : cases)
    {
        ProcessBundle b;
        const std::uint32_t threat = b.bundle.addString("Port scan");
        b.bundle.record([&](pbEvents::Event& e) {
            auto& f = *e.mutable_firewalldetectionalarm();
            f.set_severity(3);
            f.set_eventid(17);
            f.set_protocol(6);
            f.set_flags(0x21);
            f.set_threatnameid(threat);
            f.mutable_srcmac()->set_value(0x112233445566);
            f.mutable_srcmac()->set_eui64(false);
            // The case adds its endpoints to the common fields last.
            c.fill(f);
        });
        BundleParsing parsing;
        // Has to happen before run, because the native address fields are read by this setting
        // during parsing.
        if (c.osFamily)
            parsing.parser.setOperatingSystemFamily(*c.osFamily);
        ASSERT_TRUE(parsing.run(b.bundle.bytes())) << c.what;
        const auto alarms = parsing.secondPass.ofType<events::FirewallDetectionAlarmEvent>();
        if (!c.source)
        {
            EXPECT_TRUE(alarms.empty()) << c.what;
            EXPECT_EQ(refusals(parsing.reporter),
                      std::vector<std::string>{"invalid IP address value in FirewallDetectionAlarmRecord"})
                << c.what;
            // There is no alarm to inspect, and indexing the empty list below would be undefined.
            continue;
        }
        ASSERT_EQ(alarms.size(), 1u) << c.what;
        EXPECT_EQ(alarms[0]->source, *c.source) << c.what;
        EXPECT_EQ(alarms[0]->destination, *c.destination) << c.what;
        EXPECT_EQ(alarms[0]->alarmType, AlarmType::FirewallDetection);
        EXPECT_EQ(alarms[0]->severityScore, 85);
        EXPECT_EQ(alarms[0]->eventID, 17u);
        EXPECT_EQ(alarms[0]->protocol, 6u);
        EXPECT_EQ(alarms[0]->flags, 0x21u);
        EXPECT_EQ(alarms[0]->threatName, std::optional<std::u16string>(u"Port scan"));
        EXPECT_EQ(alarms[0]->sourceMAC, (events::MacAddress{0x112233445566, false}));
        // Only the source MAC was sent, so the other two must stay empty rather than become zero
        // addresses.
        EXPECT_FALSE(alarms[0]->destinationMAC);
        EXPECT_FALSE(alarms[0]->ARPDetectionMAC);
    }
}

// The first alarm uses the plain ids and gets its texts in lower case. The second uses the ci ids
// and keeps the spelling that the agent sent.
TEST(AlarmRecordsTest, BlockedAddressKeepsCaseOnlyForCaseInsensitiveIds)
{
    ProcessBundle b;
    const std::uint32_t url = b.bundle.addString("HTTP://Example.TEST/Path");
    const std::uint32_t referrer = b.bundle.addString("HTTP://Referrer.TEST/");
    b.bundle.record([&](pbEvents::Event& e) {
        auto& a = *e.mutable_blockedaddressalarm();
        a.set_severity(1);
        a.set_status(4);
        a.set_urlid(url);
        a.set_refererid(referrer);
        a.set_addressfamily(2);
        a.set_addressv4(std::string("\x0a\x00\x00\x09", 4));
        a.set_port(8080);
    });
    b.bundle.record([&](pbEvents::Event& e) {
        auto& a = *e.mutable_blockedaddressalarm();
        a.set_severity(2);
        a.set_status(4);
        // Points the plain id at the referrer text on purpose: the event must show the text behind
        // ciurlid, which proves that the ci id takes precedence.
        a.set_urlid(referrer);
        a.set_ciurlid(url);
        a.set_cirefererid(referrer);
        a.mutable_ipaddress()->set_addressv6(v6Bytes(1));
        a.mutable_ipaddress()->set_port(443);
    });
    // Without the IpAddress message the native fields must all be there.
    b.bundle.record([&](pbEvents::Event& e) {
        auto& a = *e.mutable_blockedaddressalarm();
        a.set_severity(2);
        a.set_status(4);
        a.set_ciurlid(url);
        // Family and port are set but neither address is. That is refused, and the alarm is absent
        // from the two that the test expects.
        a.set_addressfamily(2);
        a.set_port(8080);
    });

    BundleParsing parsing;
    // Needed by the first alarm, whose address comes from the native fields; the second carries a
    // message instead.
    parsing.parser.setOperatingSystemFamily(0);
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto alarms = parsing.secondPass.ofType<events::BlockedAddressAlarmEvent>();
    ASSERT_EQ(alarms.size(), 2u);
    EXPECT_EQ(alarms[0]->URL, u"http://example.test/path");
    EXPECT_EQ(alarms[0]->referrer, u"http://referrer.test/");
    EXPECT_EQ(alarms[0]->address, v4({10, 0, 0, 9}, 8080));
    EXPECT_EQ(alarms[0]->status, 4u);
    // The blocked address alarm goes through the same level table as the malware alarm: 1 becomes
    // 20.
    EXPECT_EQ(alarms[0]->severityScore, 20);
    EXPECT_EQ(alarms[0]->alarmType, AlarmType::BlockedAddress);
    EXPECT_EQ(alarms[0]->process->pid, kPid);
    EXPECT_EQ(alarms[1]->URL, u"HTTP://Example.TEST/Path");
    EXPECT_EQ(alarms[1]->referrer, u"HTTP://Referrer.TEST/");
    EXPECT_EQ(alarms[1]->address, v6(1, 443));
    // One refusal for three records: only the last, without an address, is reported.
    EXPECT_EQ(refusals(parsing.reporter),
              std::vector<std::string>{"invalid IP address value in BlockedAddressAlarmRecord"});
}

}  // namespace alarm_records_test

#pragma GCC diagnostic pop
