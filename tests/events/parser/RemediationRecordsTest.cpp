/*
 * Builds small bundles of protobuf records for response actions, runs them through a two-pass
 * parser and checks the events and log lines that result. Each test starts from an ActionBundle,
 * appends records through lambdas that fill a pbEvents::Event, then hands the bytes to its
 * BundleParsing. Events are read by class from secondPass, or from firstPass where both passes
 * matter, and refusals from the reporter. Order counts in a bundle: a record belongs to the
 * process that is current where it stands. Hashes and UUIDs grow from seeds, so the same seed
 * gives equal values in the input and in the expectation.
 */
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/ActionTakenEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RuleActionEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// Older agents still send the deprecated fields, so the tests write them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Named, so that the helpers of the test files of one unity batch stay apart.
namespace remediation_records_test
{
namespace
{

using utils::UniqueModuleIdentifier;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

constexpr std::int64_t kBundleTime = 1'700'000'000;
// Event times count in 100 ns ticks while the bundle counts in seconds, so expectations multiply
// by this: 1'700'000'000 s becomes 17'000'000'000'000'000 ticks, which fits easily in 64 bits.
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// Fills the string with consecutive byte values from the seed: 'a' gives 'a' to 'p'. The default
// length suits a UUID field; tests pass a smaller one, such as 15 or 10, to make a field of the
// wrong width.
std::string uuidBytes(char seed, std::size_t length = 16)
{
    std::string bytes(length, '\0');
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<char>(seed + i);
    return bytes;
}

// The expected counterpart of uuidBytes for the same seed. It takes no length, because the copy
// fills the UUID's 16 bytes exactly and a longer string would run past its end.
boost::uuids::uuid uuidOf(char seed)
{
    const std::string bytes = uuidBytes(seed);
    boost::uuids::uuid uuid{};
    std::copy(bytes.begin(), bytes.end(), uuid.begin());
    return uuid;
}

// The expected module for the given seeds. An empty seed leaves that hash absent rather than
// zeroed: moduleOf(4, {}) has a SHA-1 and no SHA-256, and so differs from moduleOf(4, 4).
UniqueModuleIdentifier moduleOf(std::optional<std::uint32_t> sha1Seed, std::optional<std::uint32_t> sha256Seed)
{
    UniqueModuleIdentifier module;
    if (sha1Seed)
    {
        const std::string bytes = BundleBuilder::sha1Of(*sha1Seed);
        // The hash must exist before its begin() can be written through, hence emplace() ahead of
        // the copy.
        module.sha1.emplace();
        std::copy(bytes.begin(), bytes.end(), module.sha1->begin());
    }
    if (sha256Seed)
    {
        const std::string bytes = BundleBuilder::sha256Of(*sha256Seed);
        module.sha256.emplace();
        std::copy(bytes.begin(), bytes.end(), module.sha256->begin());
    }
    return module;
}

// Writes both hashes at full width from one seed, so the module to expect for it is moduleOf(seed,
// seed).
void setUmid(pbEvents::UniqueModuleIdentifier& umid, std::uint32_t seed)
{
    umid.set_sha1(BundleBuilder::sha1Of(seed));
    umid.set_sha256(BundleBuilder::sha256Of(seed));
}

// A bundle whose process 100 is current; the caller appends its records.
struct ActionBundle
{
    ActionBundle()
    {
        // The path goes in first because the process record refers to its image by the returned
        // id. pid(100) closes the chain, so whatever a test appends next runs in process 100 until
        // the test changes the pid.
        const std::uint32_t image = bundle.addPath(1, "\\evil.exe");
        bundle.timestamp(kBundleTime).process(100, image, kBundleTime - 60).pid(100);
    }

    BundleBuilder bundle;
    BundleParsing parsing;
};

// Pairs a fully filled record with a bare one for the kill and the diagnostic, so both the copied
// values and the defaults are checked. The indexes below rely on events coming out in the order of
// their records.
TEST(RemediationRecordsTest, ActionRecordsCarryTheRuleOfTheirAlarmTrigger)
{
    ActionBundle a;
    // Text is stored in the bundle and referred to by id; the diagnostic record carries only this
    // id, and the event must show the text behind it.
    const std::uint32_t report = a.bundle.addString("collected 3 files");
    a.bundle
        .record([](pbEvents::Event& e) {
            pbEvents::BlockProcessExecutableRecord& r = *e.mutable_blockprocessexecutablerecord();
            pbEvents::AlarmTriggeredEventRecord& trigger = *r.mutable_alarmtriggeredeventrecord();
            trigger.set_ruleid(42);
            // The three UUIDs use different seeds, so an alarm, definition or rule UUID that
            // landed in another's place would fail the comparison.
            trigger.set_alarmuuid(uuidBytes('a'));
            trigger.mutable_cloudrule()->set_ruledefinitionuuid(uuidBytes('d'));
            trigger.mutable_cloudrule()->set_ruleuuid(uuidBytes('r'));
            r.set_shouldclean(true);
            r.set_blockparentprocess(true);
        })
        .record([](pbEvents::Event& e) { e.mutable_killprocessrecord(); })
        .record([](pbEvents::Event& e) {
            // This kill sets both flags and the one before sets neither, which shows that they are
            // read per record and do not default to true.
            e.mutable_killprocessrecord()->set_isparentprocess(true);
            e.mutable_killprocessrecord()->set_iskilledduetohighriskscore(true);
        })
        .record([&](pbEvents::Event& e) {
            pbEvents::DiagnosticRecord& r = *e.mutable_diagnosticrecord();
            r.mutable_alarmtriggeredeventrecord()->set_ruleid(7);
            r.set_reportid(report);
            r.mutable_task()->set_taskid(5);
            // The field is a number while the event has a flag; 3 rather than 1 checks that a
            // value other than 1 also reads as active.
            r.mutable_task()->set_isactive(3);
        })
        .record([](pbEvents::Event& e) { e.mutable_diagnosticrecord(); });

    // An ASSERT, since the checks below index into the results and mean nothing after a failed
    // run.
    ASSERT_TRUE(a.parsing.run(a.bundle.bytes()));
    EXPECT_TRUE(a.parsing.firstPass.ofType<events::RuleActionEvent>().empty())
        << "action records are read in the second pass only";

    const auto blocks = a.parsing.secondPass.ofType<events::BlockProcessExecutableEvent>();
    ASSERT_EQ(blocks.size(), 1u);
    const events::BlockProcessExecutableEvent& block = *blocks[0];
    // Stops the test on a missing process, because the next line dereferences it.
    ASSERT_TRUE(block.BaseEvent::process);
    EXPECT_EQ(block.BaseEvent::process->pid, 100u);
    EXPECT_EQ(block.timestamp.time_since_epoch().count(), kBundleTime * kTicksPerSecond);
    EXPECT_EQ(block.ruleId, 42);
    EXPECT_EQ(block.alarmUuid, uuidOf('a'));
    EXPECT_EQ(block.cloudRule, (events::CloudRuleIdentity{uuidOf('d'), uuidOf('r')}));
    EXPECT_TRUE(block.shouldClean);
    EXPECT_TRUE(block.blockParentProcess);

    const auto kills = a.parsing.secondPass.ofType<events::KillProcessEvent>();
    ASSERT_EQ(kills.size(), 2u);
    EXPECT_EQ(kills[0]->ruleId, -1) << "no alarm trigger: rule −1 and no UUIDs";
    EXPECT_FALSE(kills[0]->alarmUuid);
    EXPECT_FALSE(kills[0]->cloudRule);
    EXPECT_FALSE(kills[0]->isParentProcess);
    EXPECT_FALSE(kills[0]->isKilledDueToHighRiskScore);
    EXPECT_TRUE(kills[1]->isParentProcess);
    EXPECT_TRUE(kills[1]->isKilledDueToHighRiskScore);

    const auto diagnostics = a.parsing.secondPass.ofType<events::DiagnosticEvent>();
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0]->ruleId, 7);
    EXPECT_EQ(diagnostics[0]->report, "collected 3 files");
    EXPECT_EQ(diagnostics[0]->taskId, 5);
    EXPECT_TRUE(diagnostics[0]->isActive);
    // A diagnostic record with nothing set still yields an event, with an empty report, task 0 and
    // no activity.
    EXPECT_EQ(diagnostics[1]->report, "");
    EXPECT_EQ(diagnostics[1]->taskId, 0);
    EXPECT_FALSE(diagnostics[1]->isActive);
}

// Runs one record per table row. A hash of the wrong width is ignored on its own, and the record
// is refused only when no usable hash remains or the alarm trigger is missing.
TEST(RemediationRecordsTest, BlockModuleNamesItsModuleOrIsRefused)
{
    struct Case
    {
        const char* name;
        // Runs after the loop has set the trigger and shouldClean, so a row can add to these
        // defaults or take them away.
        std::function<void(pbEvents::BlockModuleRecord&)> fill;
        std::optional<UniqueModuleIdentifier> module;  // nullopt: refused
    };
    const Case cases[] = {
        {"identity and bare SHA-1: the identity alone counts",
         [](pbEvents::BlockModuleRecord& r) {
             // Seeds 3 and 4 differ so that the result tells which source was used: moduleOf(3, 3)
             // can only come from the identity.
             setUmid(*r.mutable_umid(), 3);
             r.set_sha1(BundleBuilder::sha1Of(4));
         },
         moduleOf(3, 3)},
        {"bare SHA-1", [](pbEvents::BlockModuleRecord& r) { r.set_sha1(BundleBuilder::sha1Of(4)); }, moduleOf(4, {})},
        {"identity with a short SHA-256 keeps its SHA-1",
         [](pbEvents::BlockModuleRecord& r) {
             r.mutable_umid()->set_sha1(BundleBuilder::sha1Of(5));
             // Cuts the 32-byte SHA-256 to 31 bytes. The expected module keeps the SHA-1 and has
             // no SHA-256, not a padded one.
             r.mutable_umid()->set_sha256(BundleBuilder::sha256Of(5).substr(0, 31));
         },
         moduleOf(5, {})},
        {"a bare SHA-1 of 19 bytes names no module",
         [](pbEvents::BlockModuleRecord& r) { r.set_sha1(BundleBuilder::sha1Of(4).substr(0, 19)); }, std::nullopt},
        {"an identity whose only hash is of the wrong width",
         [](pbEvents::BlockModuleRecord& r) { r.mutable_umid()->set_sha256(BundleBuilder::sha256Of(5).substr(0, 20)); },
         std::nullopt},
        {"no module at all", [](pbEvents::BlockModuleRecord&) {}, std::nullopt},
        {"no alarm trigger",
         [](pbEvents::BlockModuleRecord& r) {
             // Removes the trigger the loop has set. The SHA-1 is valid, so the missing trigger is
             // the only ground for the refusal.
             r.clear_alarmtriggeredeventrecord();
             r.set_sha1(BundleBuilder::sha1Of(4));
         },
         std::nullopt},
    };
    for (const Case& c : cases)
    {
        // A new bundle and reporter for each row, so a log line from an earlier row cannot satisfy
        // this one.
        ActionBundle a;
        a.bundle.record([&](pbEvents::Event& e) {
            pbEvents::BlockModuleRecord& r = *e.mutable_blockmodulerecord();
            r.mutable_alarmtriggeredeventrecord()->set_ruleid(9);
            r.set_shouldclean(true);
            c.fill(r);
        });
        ASSERT_TRUE(a.parsing.run(a.bundle.bytes())) << c.name;
        const auto blocks = a.parsing.secondPass.ofType<events::BlockModuleEvent>();
        if (!c.module)
        {
            // A refusal has two sides, no event and a logged line; checking one alone would miss a
            // silent drop or an event produced despite the error.
            EXPECT_TRUE(blocks.empty()) << c.name;
            EXPECT_TRUE(a.parsing.reporter.contains(
                "invalid BlockModuleRecord, event type BlockModuleRecord(72), build number (0)."))
                << c.name;
            // Skips the checks below, which dereference c.module, empty for refused rows.
            continue;
        }
        ASSERT_EQ(blocks.size(), 1u) << c.name;
        EXPECT_EQ(blocks[0]->module, *c.module) << c.name;
        EXPECT_EQ(blocks[0]->ruleId, 9) << c.name;
        EXPECT_TRUE(blocks[0]->shouldClean) << c.name;
    }
}

// Three records: identities together with bare hashes, bare hashes alone, and one without a
// trigger. The first two must each give an event, the third none.
TEST(RemediationRecordsTest, SuspiciousModulesComeFromIdentitiesBeforeBareHashes)
{
    ActionBundle a;
    a.bundle
        .record([](pbEvents::Event& e) {
            pbEvents::BlockProcessSuspiciousModulesEventRecord& r =
                *e.mutable_blockprocesssuspiciousmoduleseventrecord();
            r.mutable_alarmtriggeredeventrecord()->set_ruleid(11);
            // Two identities against three bare hashes with other seeds: the expected list has
            // exactly the two, so the lists are neither merged nor is the longer one preferred.
            setUmid(*r.add_suspiciousmodulesumids(), 1);
            setUmid(*r.add_suspiciousmodulesumids(), 2);
            for (std::uint32_t seed : {3, 4, 5})
                r.add_suspiciousmodulessha1(BundleBuilder::sha1Of(seed));
            r.set_shouldclean(true);
        })
        .record([](pbEvents::Event& e) {
            pbEvents::BlockProcessSuspiciousModulesEventRecord& r =
                *e.mutable_blockprocesssuspiciousmoduleseventrecord();
            // Calling the mutable accessor is enough to make the trigger present, though none of
            // its fields is set; the record is then accepted.
            r.mutable_alarmtriggeredeventrecord();
            for (std::uint32_t seed : {3, 4})
                r.add_suspiciousmodulessha1(BundleBuilder::sha1Of(seed));
        })
        .record([](pbEvents::Event& e) {
            // Without the alarm trigger the record is dropped without a word.
            e.mutable_blockprocesssuspiciousmoduleseventrecord()->add_suspiciousmodulessha1(BundleBuilder::sha1Of(6));
        });

    ASSERT_TRUE(a.parsing.run(a.bundle.bytes()));

    const auto blocks = a.parsing.secondPass.ofType<events::BlockProcessSuspiciousModulesEvent>();
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0]->moduleHashes, (std::vector<UniqueModuleIdentifier>{moduleOf(1, 1), moduleOf(2, 2)}));
    EXPECT_EQ(blocks[0]->ruleId, 11);
    EXPECT_TRUE(blocks[0]->shouldClean);
    EXPECT_EQ(blocks[1]->moduleHashes, (std::vector<UniqueModuleIdentifier>{moduleOf(3, {}), moduleOf(4, {})}));
    EXPECT_FALSE(blocks[1]->shouldClean);
    // Unlike BlockModuleRecord, which logs a refusal when its trigger is missing, this record type
    // must leave no line at all.
    EXPECT_FALSE(a.parsing.reporter.contains("BlockProcessSuspiciousModulesEventRecord"));
}

// Every row must yield exactly one submission. What varies is the target, taken from the explicit
// field before the parent flag, and the module, taken from the identity, then the bare SHA-1, then
// the process's image.
TEST(RemediationRecordsTest, SandboxSubmissionTargetAndModule)
{
    struct Case
    {
        const char* name;
        std::function<void(pbEvents::SubmitToSandvaultRecord&)> fill;
        std::int32_t target;
        // Not optional, unlike in the block-module table: a module without hashes is an outcome of
        // its own here, and the event is still produced.
        UniqueModuleIdentifier module;
    };
    // The process record of pid 100 carries the SHA-1 sha1Of(100).
    const Case cases[] = {
        {"nothing named: the process's own image", [](pbEvents::SubmitToSandvaultRecord&) {}, 0, moduleOf(100, {})},
        {"the old parent flag", [](pbEvents::SubmitToSandvaultRecord& r) { r.set_isparentprocess(true); }, 1,
         moduleOf(100, {})},
        {"a target wins over the parent flag",
         [](pbEvents::SubmitToSandvaultRecord& r) {
             // The flag alone would give target 1, as the row above shows, so an expected 2 proves
             // that the explicit target decides.
             r.set_isparentprocess(true);
             r.set_target(2);
         },
         2, moduleOf(100, {})},
        {"an identity wins over a bare SHA-1",
         [](pbEvents::SubmitToSandvaultRecord& r) {
             setUmid(*r.mutable_umid(), 8);
             r.set_sha1(BundleBuilder::sha1Of(9));
         },
         0, moduleOf(8, 8)},
        {"a bare SHA-1", [](pbEvents::SubmitToSandvaultRecord& r) { r.set_sha1(BundleBuilder::sha1Of(9)); }, 0,
         moduleOf(9, {})},
        // A module the agent named but that cannot be read is not replaced by the process's image.
        {"a short bare SHA-1",
         [](pbEvents::SubmitToSandvaultRecord& r) { r.set_sha1(BundleBuilder::sha1Of(9).substr(0, 10)); }, 0,
         UniqueModuleIdentifier{}},
    };
    for (const Case& c : cases)
    {
        ActionBundle a;
        // The mutable call selects the record type in the event even when fill does nothing, as in
        // the first row.
        a.bundle.record([&](pbEvents::Event& e) { c.fill(*e.mutable_submittosandvaultrecord()); });
        ASSERT_TRUE(a.parsing.run(a.bundle.bytes())) << c.name;
        const auto submissions = a.parsing.secondPass.ofType<events::SubmitToSandvaultEvent>();
        ASSERT_EQ(submissions.size(), 1u) << c.name;
        EXPECT_EQ(submissions[0]->target, c.target) << c.name;
        EXPECT_EQ(submissions[0]->module, c.module) << c.name;
        // No row sets an alarm trigger, so the rule id stays at its default of -1.
        EXPECT_EQ(submissions[0]->ruleId, -1) << c.name;
    }
}

// Only the first of the three marks is valid: the second is empty and the third stands under pid
// 66, which the bundle never defines. One mark per pass is therefore expected.
TEST(RemediationRecordsTest, MarkAsCompromisedMarksTheProcessInBothPasses)
{
    ActionBundle a;
    // The kill follows the valid mark so that it can show the process as compromised. The switch
    // to pid 66 comes last, because it takes the current process away from the records after it.
    a.bundle
        .record([](pbEvents::Event& e) {
            e.mutable_markascompromisedrecord()->set_byrule(31);
            e.mutable_markascompromisedrecord()->mutable_cloudrule()->set_ruledefinitionuuid(uuidBytes('d'));
            e.mutable_markascompromisedrecord()->mutable_cloudrule()->set_ruleuuid(uuidBytes('r', 15));
        })
        .record([](pbEvents::Event& e) { e.mutable_killprocessrecord(); })
        .record([](pbEvents::Event& e) { e.mutable_markascompromisedrecord(); })
        .pid(66)
        .record([](pbEvents::Event& e) { e.mutable_markascompromisedrecord()->set_byrule(32); });

    ASSERT_TRUE(a.parsing.run(a.bundle.bytes()));

    // Unlike the block, kill and diagnostic records above, a mark must show up in the first pass
    // too, with the same content.
    for (const auto* pass : {&a.parsing.firstPass, &a.parsing.secondPass})
    {
        const auto marks = pass->ofType<events::MarkAsCompromisedEvent>();
        ASSERT_EQ(marks.size(), 1u);
        const events::MarkAsCompromisedEvent& mark = *marks[0];
        ASSERT_TRUE(mark.BaseEvent::process);
        EXPECT_EQ(mark.BaseEvent::process->pid, 100u);
        EXPECT_TRUE(mark.BaseEvent::process->compromised);
        EXPECT_EQ(mark.ruleId, 31);
        // A 15-byte rule UUID reads as nil; the definition UUID stays.
        EXPECT_EQ(mark.cloudRule, (events::CloudRuleIdentity{uuidOf('d'), boost::uuids::uuid{}}));
        EXPECT_FALSE(mark.alarmUuid);
    }
    const auto kills = a.parsing.secondPass.ofType<events::KillProcessEvent>();
    ASSERT_EQ(kills.size(), 1u);
    EXPECT_TRUE(kills[0]->BaseEvent::process->compromised) << "later events of the process carry the mark";

    // The faulty marks leave different traces: the empty one is reported as an invalid record,
    // while the one under pid 66 brings a failed pid lookup and a complaint about the process
    // info.
    EXPECT_TRUE(a.parsing.reporter.contains(
        "invalid MarkAsCompromisedRecord, event type MarkAsCompromisedRecord(53), build number (0)."));
    EXPECT_TRUE(a.parsing.reporter.contains("an invalid pid (66) was found."));
    EXPECT_TRUE(a.parsing.reporter.contains("invalid MarkAsCompromisedRecord: process info"));
}

// Covers a full report, one without a trigger, and one after the current process was cleared by an
// empty process id record. The clearing must come after the full report, which is checked for
// process 100.
TEST(RemediationRecordsTest, IncidentReportsGroupTheirAlarm)
{
    ActionBundle a;
    const std::uint32_t ruleName = a.bundle.addString("Credential dumping");
    a.bundle
        .record([&](pbEvents::Event& e) {
            pbEvents::ReportIncidentRecord& r = *e.mutable_reportincidentrecord();
            r.mutable_alarmtriggeredeventrecord()->set_ruleid(12);
            r.mutable_alarmtriggeredeventrecord()->set_alarmuuid(uuidBytes('a'));
            // Given in seconds and expected in ticks: 60 becomes 600'000'000.
            r.mutable_actionparameter()->mutable_groupbytimerecord()->set_duration(60);
            r.set_rulenameid(ruleName);
        })
        .record([](pbEvents::Event& e) { e.mutable_reportincidentrecord(); })
        .record([](pbEvents::Event& e) { e.mutable_processid(); })  // invalid: no current process
        .record([](pbEvents::Event& e) {
            // A 10-byte alarm UUID is present and nil.
            e.mutable_reportincidentrecord()->mutable_alarmtriggeredeventrecord()->set_alarmuuid(uuidBytes('a', 10));
        });

    ASSERT_TRUE(a.parsing.run(a.bundle.bytes()));

    const auto reports = a.parsing.secondPass.ofType<events::ReportIncidentEvent>();
    // Two events from three report records, since the one without a trigger is dropped; reports[1]
    // is thus the last record of the bundle.
    ASSERT_EQ(reports.size(), 2u);
    const events::ReportIncidentEvent& grouped = *reports[0];
    ASSERT_TRUE(grouped.BaseEvent::process);
    EXPECT_EQ(grouped.BaseEvent::process->pid, 100u);
    EXPECT_EQ(grouped.ruleId, 12);
    EXPECT_EQ(grouped.ruleName, u"Credential dumping");
    ASSERT_TRUE(grouped.grouping);
    EXPECT_EQ(grouped.grouping->kind, events::IncidentGrouping::ByTime);
    EXPECT_EQ(grouped.grouping->duration.count(), 60 * kTicksPerSecond);
    EXPECT_EQ(grouped.alarms, (std::vector<events::AlarmReference>{uuidOf('a')}));
    EXPECT_FALSE(grouped.aggregation);

    const events::ReportIncidentEvent& processless = *reports[1];
    EXPECT_FALSE(processless.BaseEvent::process) << "an incident report stands without a process";
    // Without an action parameter there is no grouping, and without a rule name id the name is
    // empty; neither stops the report.
    EXPECT_FALSE(processless.grouping);
    EXPECT_EQ(processless.ruleName, u"");
    EXPECT_EQ(processless.alarms, (std::vector<events::AlarmReference>{boost::uuids::uuid{}}));
    EXPECT_FALSE(a.parsing.reporter.contains("ReportIncidentRecord")) << "a record without trigger is dropped quietly";
}

// The outcome comes either as a submission detail or as the older action type number. Both end in
// the same variant, where std::monostate means that no detail is known.
TEST(RemediationRecordsTest, ActionTakenReportsTheOutcomeWithoutAProcess)
{
    struct Case
    {
        const char* name;
        std::function<void(pbEvents::ActionTakenRecord&)> fill;
        events::TakenAction action;
    };
    std::array<std::uint8_t, 32> key{};
    // Gives the key the bytes 0xA0 to 0xBF, all different, so a shifted or shortened copy would
    // not compare equal.
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0xA0 + i);
    const std::string keyBytes(key.begin(), key.end());
    const Case cases[] = {
        {"submission with its hash key",
         [&](pbEvents::ActionTakenRecord& r) { r.mutable_submittosandvault()->set_submissionhashkey(keyBytes); },
         events::SandvaultSubmission{key}},
        {"submission with a key of 31 bytes",
         [&](pbEvents::ActionTakenRecord& r) {
             // Dropping the first byte leaves 31. The action must still count as a submission, but
             // with its key at the default instead of a partial one.
             r.mutable_submittosandvault()->set_submissionhashkey(keyBytes.substr(1));
         },
         events::SandvaultSubmission{}},
        {"old action type 0 is a submission", [](pbEvents::ActionTakenRecord& r) { r.set_actiontype_deprecated(0); },
         events::SandvaultSubmission{}},
        {"old action type 1 is no detail", [](pbEvents::ActionTakenRecord& r) { r.set_actiontype_deprecated(1); },
         std::monostate{}},
        {"no action type", [](pbEvents::ActionTakenRecord&) {}, std::monostate{}},
    };
    for (const Case& c : cases)
    {
        ActionBundle a;
        a.bundle.record([&](pbEvents::Event& e) {
            pbEvents::ActionTakenRecord& r = *e.mutable_actiontakenrecord();
            // Above 4'294'967'295, so an id squeezed into 32 bits on the way would show.
            r.set_subjectid(5'000'000'000);
            r.set_subjecttype(3);
            // A negative status checks that the sign survives.
            r.set_actionstatus(-2);
            c.fill(r);
        });
        ASSERT_TRUE(a.parsing.run(a.bundle.bytes())) << c.name;
        const auto taken = a.parsing.secondPass.ofType<events::ActionTakenEvent>();
        ASSERT_EQ(taken.size(), 1u) << c.name;
        // Process 100 is current in the bundle, yet the event must not be tied to it.
        EXPECT_FALSE(taken[0]->process) << c.name;
        EXPECT_EQ(taken[0]->timestamp.time_since_epoch().count(), kBundleTime * kTicksPerSecond) << c.name;
        EXPECT_EQ(taken[0]->subjectId, 5'000'000'000) << c.name;
        EXPECT_EQ(taken[0]->subjectType, 3) << c.name;
        EXPECT_EQ(taken[0]->actionStatus, -2) << c.name;
        // Compares the kind of action first and stops on a mismatch, because std::get below throws
        // when the variant holds another alternative.
        ASSERT_EQ(taken[0]->action.index(), c.action.index()) << c.name;
        // Null for the rows that expect std::monostate, which have nothing further to compare.
        if (const auto* submission = std::get_if<events::SandvaultSubmission>(&c.action))
        {
            EXPECT_EQ(std::get<events::SandvaultSubmission>(taken[0]->action).submissionHashKey,
                      submission->submissionHashKey)
                << c.name;
        }
    }
}

// Actions on a process need the process; without one nothing is produced and only the lookup logs.
TEST(RemediationRecordsTest, ProcessActionsWithoutTheirProcessProduceNothing)
{
    // Pid 88 is never defined in the bundle, so each of the six records below finds no current
    // process.
    ActionBundle a;
    a.bundle.pid(88)
        .record([](pbEvents::Event& e) { e.mutable_blockprocessexecutablerecord(); })
        .record([](pbEvents::Event& e) { e.mutable_killprocessrecord(); })
        .record([](pbEvents::Event& e) { e.mutable_submittosandvaultrecord(); })
        .record([](pbEvents::Event& e) { e.mutable_diagnosticrecord(); })
        .record([](pbEvents::Event& e) {
            // Trigger and hash are both given, so that nothing but the missing process can keep
            // this record from producing an event.
            e.mutable_blockmodulerecord()->mutable_alarmtriggeredeventrecord();
            e.mutable_blockmodulerecord()->set_sha1(BundleBuilder::sha1Of(1));
        })
        .record([](pbEvents::Event& e) {
            e.mutable_blockprocesssuspiciousmoduleseventrecord()->mutable_alarmtriggeredeventrecord();
        });

    ASSERT_TRUE(a.parsing.run(a.bundle.bytes()));

    EXPECT_TRUE(a.parsing.secondPass.ofType<events::RuleActionEvent>().empty());
    std::size_t lookups = 0;
    for (const auto& [level, line] : a.parsing.reporter.lines())
    {
        // Sorts the log: lookup lines are counted, and another line fails the test only if it
        // contains "invalid".
        if (line.find("an invalid pid (88) was found.") != std::string::npos)
            ++lookups;
        else
            EXPECT_EQ(line.find("invalid"), std::string::npos) << "only the lookup reports: " << line;
    }
    // One lookup line for each of the six records. A lookup in both passes would give twelve, so
    // this also pins the reading to a single pass.
    EXPECT_EQ(lookups, 6u);
}

}  // namespace
}  // namespace remediation_records_test

#pragma GCC diagnostic pop
