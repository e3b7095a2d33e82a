#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "events/model/PrefixedPath.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/TriggeredRuleInfo.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// The tests write the deprecated fields that older agents still send.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// A named namespace: the unity build compiles this folder's tests together.
namespace pbe_parser_test
{

using events::PBEParser;
using events::PrefixedPath;
using events::ProcessEvent;
using events::ReferencedModuleEvent;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kFileTimeAt1970 = 116'444'736'000'000'000;

std::int64_t ticksOf(utils::TimePoint time)
{
    return time.time_since_epoch().count();
}

std::size_t countOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// A bundle with one process (pid 1) defined at a path, so that a test can stamp events.
struct StampBundle
{
    BundleBuilder bundle;
    std::uint32_t path = bundle.addPath(1, "\\a.exe");

    void stampedProcess() { bundle.process(1, path, 1'000); }
};

TEST(PBEParserTest, SetTimestampRecordsConvertEachTimeForm)
{
    constexpr std::int64_t kLastCalendarSecond = 32'535'215'999;  // 3000-12-31 23:59:59 UTC
    using Fill = std::function<void(pbEvents::SetTimestampRecord&)>;
    struct Case
    {
        const char* what;
        Fill fill;
        bool walks;
        std::optional<std::int64_t> ticks;  // nullopt: the parser's own start time stays
        std::string errorLine;
    };
    const auto value = [](std::int64_t v, bool isNormal) {
        return Fill([v, isNormal](pbEvents::SetTimestampRecord& r) {
            r.set_value(v);
            r.set_isnormal(isNormal);
        });
    };
    const auto stamp = [](std::int64_t seconds, std::int32_t nanos) {
        return Fill([seconds, nanos](pbEvents::SetTimestampRecord& r) {
            r.mutable_timestamp()->set_seconds(seconds);
            r.mutable_timestamp()->set_nanos(nanos);
        });
    };
    const std::string failedLine =
        "Given timestamp couldn't be parsed, event type SetTimestampRecord(1), build number (77).";
    const std::string invalidLine = "invalid SetTimestampRecord, event type SetTimestampRecord(1), build number (77).";
    const Case cases[] = {
        {"timestamp truncates nanos", stamp(1, 999), true, 10'000'009, ""},
        {"timestamp before 1970", stamp(-1, 0), true, -kTicksPerSecond, ""},
        {"file time of 1970", value(kFileTimeAt1970, false), true, 0, ""},
        {"file time before 1970", value(kFileTimeAt1970 - 1, false), false, std::nullopt, failedLine},
        {"negative file time (unsigned: huge)", value(-1, false), false, std::nullopt, failedLine},
        {"seconds", value(1, true), true, kTicksPerSecond, ""},
        {"last calendar second", value(kLastCalendarSecond, true), true, kLastCalendarSecond * kTicksPerSecond, ""},
        {"past the calendar", value(kLastCalendarSecond + 1, true), false, std::nullopt, failedLine},
        {"no time at all", [](pbEvents::SetTimestampRecord&) {}, true, 0, invalidLine},
        // Would wrap in 64 bits: refused, the time before it stays.
        {"timestamp past 64-bit ticks", stamp(std::numeric_limits<std::int64_t>::max() / 1000, 0), true, std::nullopt,
         invalidLine},
    };
    for (const Case& c : cases)
    {
        StampBundle s;
        s.bundle.buildNumber(77).record([&](pbEvents::Event& e) { c.fill(*e.mutable_timestamp()); });
        s.stampedProcess();
        BundleParsing parsing;
        EXPECT_EQ(parsing.walk(s.bundle.bytes(), PBEParser::kFirstPass), c.walks) << c.what;
        const auto errors = parsing.linesAt(Error);
        EXPECT_EQ(errors, c.errorLine.empty() ? std::vector<std::string>{} : std::vector{c.errorLine}) << c.what;
        const auto references = parsing.firstPass.ofType<ReferencedModuleEvent>();
        if (!c.walks)
        {
            // The walk stopped at the record: nothing after it was read.
            EXPECT_TRUE(references.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(references.size(), 1u) << c.what;
        EXPECT_EQ(ticksOf(references[0]->timestamp), c.ticks.value_or(ticksOf(BundleParsing::kParserStart))) << c.what;
    }
}

TEST(PBEParserTest, RecordsBeforeTheFirstTimestampTakeTheParsersTimeThenTheFirstPassesLast)
{
    StampBundle s;
    s.stampedProcess();
    s.bundle.timestamp(1'700'000'000);
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(s.bundle.bytes()));
    ASSERT_EQ(parsing.firstPass.size(), 1u);
    ASSERT_EQ(parsing.secondPass.size(), 1u);
    EXPECT_EQ(parsing.firstPass.at(0).timestamp, BundleParsing::kParserStart);
    EXPECT_EQ(ticksOf(parsing.secondPass.at(0).timestamp), 1'700'000'000 * kTicksPerSecond);
}

TEST(PBEParserTest, SetPidRecordsNeedTheUniqueIdentifierOnlyInUniqueIdentifierMode)
{
    for (const bool uniqueMode : {false, true})
    {
        StampBundle s;
        s.bundle.useProcessUniqueIdentifier(uniqueMode).buildNumber(5);
        s.bundle.process(10, s.path, 1'000, [](pbEvents::ProcessRecord& p) { p.set_processuniqueidentifier(555); });
        s.bundle.pid(10).record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); });
        s.bundle.pid(10, 555).record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(3); });
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(s.bundle.bytes()));
        const auto started = parsing.secondPass.ofType<ProcessEvent>();
        const auto errors = parsing.linesAt(Error);
        if (uniqueMode)
        {
            // The pid alone clears the key: the next record has no process, and no pid to name.
            ASSERT_EQ(started.size(), 1u);
            EXPECT_EQ(started[0]->type, 3);
            // Once per pass.
            EXPECT_EQ(errors, (std::vector<std::string>(
                                  2, "invalid SetPidRecord, event type SetPidRecord(2), build number (5).")));
        }
        else
        {
            ASSERT_EQ(started.size(), 2u);
            EXPECT_EQ(started[0]->process, started[1]->process);
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST(PBEParserTest, StringTableKeepsIdsInStepAcrossFailedConversions)
{
    BundleBuilder bundle;
    bundle.addString("first");
    bundle.addString("\xC3\x28");  // invalid UTF-8
    bundle.addString(std::string("third\0\0", 7));
    bundle.addString("");
    BundleParsing parsing;
    ASSERT_TRUE(parsing.parser.prepareBundle(bundle.bytes()));
    struct Case
    {
        std::uint32_t id;
        std::u16string text;
    };
    const Case cases[] = {{0, u""}, {1, u"first"}, {2, u""}, {3, u"third"}, {4, u""}, {5, u""}, {0xFFFFFFFF, u"#ERR"}};
    for (const Case& c : cases)
        EXPECT_EQ(parsing.parser.stringById(c.id), c.text) << c.id;
    const auto errors = parsing.linesAt(Error);
    EXPECT_EQ(errors, (std::vector<std::string>(2, "failed to convert string from utf8, event type Unknown(0), "
                                                   "build number (0).")));
}

TEST(PBEParserTest, RefusedPathEntriesShiftTheIdsOfLaterOnesAndAreReported)
{
    BundleBuilder bundle;
    const std::uint32_t windows = bundle.addString("\\Windows");
    const std::uint32_t exe = bundle.addString("\\x.exe");
    bundle.addPathEntry(5, windows);         // 64
    bundle.addPathEntry(65, exe);            // its own id: refused
    bundle.addPathEntry(99, exe);            // a later id: refused
    bundle.addPathEntry(std::nullopt, exe);  // refused
    bundle.addPathEntry(64, 0);              // string id 0: refused
    bundle.addPathEntry(64, 3);              // past the strings: refused
    bundle.addPathEntry(64, 0xFFFFFFFF);     // accepted as "#ERR": 65
    bundle.addPathEntry(64, exe);            // 66
    BundleParsing parsing;
    ASSERT_TRUE(parsing.parser.prepareBundle(bundle.bytes()));

    struct Case
    {
        std::uint32_t id;
        std::optional<std::u16string> text;
        std::uint32_t kind;
    };
    const Case cases[] = {
        {0, u"", 0},
        {63, u"", 63},
        {64, u"windows", 5},
        {65, u"windows#err", 5},
        {66, u"windows\\x.exe", 5},
        {67, std::nullopt, 0},
        {0xFFFFFFFF, std::nullopt, 0},
    };
    for (const Case& c : cases)
    {
        PrefixedPath path;
        EXPECT_EQ(parsing.parser.resolvePath(c.id, path), c.text.has_value()) << c.id;
        EXPECT_EQ(path.relativePathString(), c.text.value_or(u"")) << c.id;
        EXPECT_EQ(path.kind, c.kind) << c.id;
    }
    const std::string suffix = ", event type Unknown(0), build number (0).";
    EXPECT_EQ(parsing.linesAt(Error), (std::vector<std::string>{
                                          "an invalid path parent id was found" + suffix,
                                          "an invalid path parent id was found" + suffix,
                                          "invalid PathEntry" + suffix,
                                          "an unknown string id was found" + suffix,
                                          "an unknown string id was found" + suffix,
                                      }));
    EXPECT_EQ(parsing.linesAt(Info), (std::vector<std::string>{"an unknown string id was found"}));
}

TEST(PBEParserTest, PathsResolveUpTo590CharactersAndNoFurther)
{
    BundleBuilder bundle;
    bundle.minPathId(100);
    const std::uint32_t base = bundle.addPath(2, "/" + std::string(499, 'a'));  // 500 characters
    const std::uint32_t exact = bundle.addPath(base, "/" + std::string(89, 'b'));
    const std::uint32_t over = bundle.addPath(base, "/" + std::string(90, 'c'));
    const std::uint32_t below = bundle.addPath(over, "/d");
    BundleParsing parsing;
    ASSERT_TRUE(parsing.parser.prepareBundle(bundle.bytes()));
    PrefixedPath path;
    EXPECT_TRUE(parsing.parser.resolvePath(exact, path));
    EXPECT_FALSE(parsing.parser.resolvePath(over, path));
    EXPECT_FALSE(parsing.parser.resolvePath(below, path));
    ASSERT_TRUE(parsing.parser.resolvePath(99, path));
    EXPECT_EQ(path.kind, 99u);
}

TEST(PBEParserTest, APathNamedAgainGivesTheSameTextAndTheNextBundleItsOwn)
{
    // Both past the Linux kinds, so that the second may hang a path under one.
    BundleBuilder first;
    first.minPathId(300);
    const std::uint32_t firstId = first.addPath(first.addPath(5, "\\Windows"), "\\Notepad.EXE");
    BundleBuilder second;
    second.minPathId(300);
    const std::uint32_t secondId = second.addPath(second.addPath(256, "/opt"), "/Tool.Sh");
    ASSERT_EQ(firstId, secondId);
    BundleParsing parsing;

    ASSERT_TRUE(parsing.parser.prepareBundle(first.bytes()));
    for (int lookup = 0; lookup < 3; ++lookup)
    {
        PrefixedPath path;
        ASSERT_TRUE(parsing.parser.resolvePath(firstId, path)) << lookup;
        EXPECT_EQ(path.kind, 5u) << lookup;
        EXPECT_EQ(path.relativePathString(), u"windows\\notepad.exe") << lookup;
        EXPECT_EQ(path.extension(), u"exe") << lookup;
        // A consumer may change its copy: the next record still gets the bundle's path.
        path.kind = 9;
    }
    parsing.parser.releaseBundle();

    ASSERT_TRUE(parsing.parser.prepareBundle(second.bytes()));
    for (int lookup = 0; lookup < 2; ++lookup)
    {
        PrefixedPath path;
        ASSERT_TRUE(parsing.parser.resolvePath(secondId, path)) << lookup;
        EXPECT_EQ(path.kind, 256u) << lookup;
        EXPECT_EQ(path.relativePathString(), u"/opt/Tool.Sh") << lookup;
        EXPECT_EQ(path.fileName(), u"Tool.Sh") << lookup;
    }
}

TEST(PBEParserTest, ASecondPreparationOfTheHeldBundleTellsItsRefusalsAgainAndKeepsItsTables)
{
    BundleBuilder bundle;
    bundle.buildNumber(77);
    const std::uint32_t text = bundle.addString("\\Windows");
    bundle.addString("\xC3\x28");         // invalid UTF-8
    bundle.addPathEntry(5, text);         // 64
    bundle.addPathEntry(99, text);        // refused: takes no id
    bundle.addPathEntry(64, 0xFFFFFFFF);  // 65
    const std::uint32_t windows = 64;
    const std::uint32_t error = 65;
    BundleParsing parsing;
    ASSERT_TRUE(parsing.parser.prepareBundle(bundle.bytes()));
    const std::vector<std::string> once = parsing.linesAt(Error);
    ASSERT_EQ(once.size(), 2u);
    PrefixedPath path;
    ASSERT_TRUE(parsing.parser.resolvePath(windows, path));

    // Another body: a held message is not decoded again, whatever the caller passes.
    ASSERT_TRUE(parsing.parser.prepareBundle(std::string_view()));
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(parsing.linesAt(Error), twice);
    EXPECT_EQ(parsing.linesAt(Info), (std::vector<std::string>(2, "an unknown string id was found")));
    EXPECT_EQ(parsing.parser.buildNumber(), 77);
    EXPECT_EQ(parsing.parser.stringById(text), u"\\Windows");
    for (std::uint32_t id : {windows, error, windows})
    {
        PrefixedPath again;
        ASSERT_TRUE(parsing.parser.resolvePath(id, again)) << id;
        EXPECT_EQ(again.relativePathString(), id == windows ? u"windows" : u"windows#err") << id;
    }
}

// The pid-keyed tables age ended processes by the monotonic clock, which the parser reads once a
// walk and again every few dozen records: a walk must still see the time that passed before it.
TEST(PBEParserTest, AnEndedProcessAgesOutByTheClockReadInTheWalkAfterTheTimePassed)
{
    BundleBuilder ends;
    const std::uint32_t image = ends.addPath(1, "\\a.exe");
    ends.process(7, image, 1'000);
    ends.pid(7).record([](pbEvents::Event& e) { e.mutable_terminateprocess()->set_opcode(2); });

    // Enough file records under the ended process that the clock is read again within the walk.
    BundleBuilder names;
    const std::uint32_t file = names.addPath(1, "\\f.txt");
    names.pid(7);
    constexpr int kFileRecords = 3 * PBEParser::kRecordsPerClockReading + 5;
    for (int i = 0; i < kFileRecords; ++i)
        names.record([&](pbEvents::Event& e) {
            e.mutable_fileiocreate()->set_opcode(64);
            e.mutable_fileiocreate()->set_pathid(file);
        });
    const std::string invalidPid =
        "an invalid pid (7) was found., event type FileIoCreateRecord(13), build number (0).";

    BundleParsing parsing;
    ASSERT_TRUE(parsing.walk(ends.bytes(), PBEParser::kSecondPass));
    parsing.parser.releaseBundle();
    const std::size_t before = parsing.firstPass.size();

    // Used within its lifetime, again and again: every record finds it, and each use renews it.
    for (int round = 0; round < 3; ++round)
    {
        parsing.time.advanceSteady(std::chrono::seconds(179));
        ASSERT_TRUE(parsing.walk(names.bytes(), PBEParser::kSecondPass)) << round;
        parsing.parser.releaseBundle();
    }
    EXPECT_EQ(countOf(parsing.linesAt(Error), invalidPid), 0u);
    EXPECT_EQ(parsing.firstPass.size() - before, std::size_t{3 * kFileRecords});

    // Unused for longer than its lifetime: gone from the first record of the next walk on.
    parsing.time.advanceSteady(std::chrono::seconds(181));
    ASSERT_TRUE(parsing.walk(names.bytes(), PBEParser::kSecondPass));
    EXPECT_EQ(countOf(parsing.linesAt(Error), invalidPid), std::size_t{kFileRecords});
    EXPECT_EQ(parsing.firstPass.size() - before, std::size_t{3 * kFileRecords});
}

TEST(PBEParserTest, AnUndecodableBundleFailsPreparationWithOneLine)
{
    const std::string expected = "Failed to parse pb messages, event type Unknown(0), build number (0).";
    // A required field missing deep inside: a GroupByTimeRecord without its duration.
    BundleBuilder incomplete;
    incomplete.record([](pbEvents::Event& e) {
        e.mutable_reportincidentrecord()->mutable_actionparameter()->mutable_groupbytimerecord();
    });
    for (const std::string& bytes : {std::string("\xFF\xFF\xFF garbage", 11), incomplete.bytes()})
    {
        BundleParsing parsing;
        EXPECT_FALSE(parsing.run(bytes));
        EXPECT_EQ(parsing.parser.bundle(), nullptr);
        EXPECT_EQ(parsing.linesAt(Error), (std::vector{expected}));
        EXPECT_FALSE(parsing.parser.processRecords(PBEParser::kFirstPass | PBEParser::kSecondPass));
    }
}

TEST(PBEParserTest, UnknownRecordTypesAreSkippedInTheSecondPassOnly)
{
    BundleBuilder bundle;
    bundle.record([](pbEvents::Event& e) { e.mutable_monitor(); })
        .record([](pbEvents::Event&) {})  // no type set
        .record([](pbEvents::Event& e) { e.set_eventtypemax(1); });
    const std::string unknown = "an unknown record type was found";

    BundleParsing parsing;
    ASSERT_TRUE(parsing.walk(bundle.bytes(), PBEParser::kFirstPass));
    EXPECT_TRUE(parsing.reporter.lines().empty());
    ASSERT_TRUE(parsing.walk(bundle.bytes(), PBEParser::kSecondPass));
    EXPECT_EQ(parsing.linesAt(Info), (std::vector<std::string>(2, unknown)));
}

TEST(PBEParserTest, PassMasksAndNamesFollowTheRecordTable)
{
    constexpr int kBoth = PBEParser::kFirstPass | PBEParser::kSecondPass;
    struct Case
    {
        int type;
        int passes;
        std::string_view name;
    };
    const Case cases[] = {
        {0, PBEParser::kSecondPass, "Unknown"},
        {1, kBoth, "SetTimestampRecord"},
        {3, kBoth, "DefineProcessRecord"},
        {4, PBEParser::kFirstPass, "MetadataRecord"},
        {5, kBoth, "StartProcessRecord_Deprecated_1"},
        {16, PBEParser::kSecondPass, "MonitorRecord"},
        {18, PBEParser::kFirstPass, "RepunetRecord"},
        {19, PBEParser::kFirstPass, "MachineDataRecord"},
        {29, PBEParser::kSecondPass, "AlarmUuidRecord"},
        {39, kBoth, "AncestorProcessRecord"},
        {53, kBoth, "MarkAsCompromisedRecord"},
        {62, kBoth, "LoadDriverRecord"},
        {76, PBEParser::kSecondPass, "ExclusionFalseNegativeEventRecord"},
        {89, PBEParser::kSecondPass, "USBMountRecord"},
        {90, 0, "Unknown"},
        {91, PBEParser::kSecondPass, "Unknown"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(PBEParser::passMaskOf(c.type), c.passes) << c.type;
        EXPECT_EQ(PBEParser::recordTypeName(c.type), c.name) << c.type;
    }
}

TEST(PBEParserTest, AlarmUuidRecordsAreReadInTheSecondPassOnly)
{
    const std::string uuidBytes = "0123456789abcdef";
    BundleBuilder bundle;
    bundle.record([&](pbEvents::Event& e) { e.mutable_alarmuuid()->set_alarmuuid(uuidBytes); });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.walk(bundle.bytes(), PBEParser::kFirstPass));
    EXPECT_TRUE(parsing.parser.currentAlarmUuid().is_nil());
    ASSERT_TRUE(parsing.walk(bundle.bytes(), PBEParser::kSecondPass));
    EXPECT_EQ(std::string(parsing.parser.currentAlarmUuid().begin(), parsing.parser.currentAlarmUuid().end()),
              uuidBytes);

    // A record without a UUID keeps the current one; a UUID of another length reads as nil.
    BundleBuilder empty;
    empty.record([](pbEvents::Event& e) { e.mutable_alarmuuid(); });
    parsing.parser.releaseBundle();
    ASSERT_TRUE(parsing.walk(empty.bytes(), PBEParser::kSecondPass));
    EXPECT_EQ(std::string(parsing.parser.currentAlarmUuid().begin(), parsing.parser.currentAlarmUuid().end()),
              uuidBytes);
    EXPECT_TRUE(
        parsing.reporter.contains("invalid SetAlarmUuidRecord, event type AlarmUuidRecord(29), build number (0)."));
    BundleBuilder shortUuid;
    shortUuid.record([](pbEvents::Event& e) { e.mutable_alarmuuid()->set_alarmuuid("short"); });
    parsing.parser.releaseBundle();
    ASSERT_TRUE(parsing.walk(shortUuid.bytes(), PBEParser::kSecondPass));
    EXPECT_TRUE(parsing.parser.currentAlarmUuid().is_nil());
}

TEST(PBEParserTest, ARefusedRecordIsLoggedAndTheRestOfTheBundleStillCounts)
{
    StampBundle s;
    s.bundle.buildNumber(1234).timestamp(1'700'000'000);
    s.stampedProcess();
    s.bundle
        .pid(7)  // never defined
        .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); })
        .pid(1)
        .record([](pbEvents::Event& e) { e.mutable_startprocessrecord(); })
        .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(2); })
        .record([](pbEvents::Event& e) { e.mutable_startprocessrecord()->set_opcode(1); })
        .record([](pbEvents::Event& e) { e.mutable_terminateprocess()->set_opcode(2); });
    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(s.bundle.bytes()));
    const auto processes = parsing.secondPass.ofType<ProcessEvent>();
    ASSERT_EQ(processes.size(), 2u);
    EXPECT_EQ(processes[0]->type, 1);
    EXPECT_EQ(processes[1]->type, 2);
    // Start records are read in both passes, so each refusal is logged twice.
    const auto errors = parsing.linesAt(Error);
    for (const std::string line :
         {"an invalid pid (7) was found., event type StartProcessRecord(37), build number (1234).",
          "invalid StartProcessRecord, event type StartProcessRecord(37), build number (1234).",
          "an invalid opcode (2) was found, event type StartProcessRecord(37), build number (1234)."})
        EXPECT_EQ(countOf(errors, line), 2u) << line;
    EXPECT_EQ(errors.size(), 6u);
}

TEST(PBEParserTest, HeaderFieldsAndTablesSurviveAReleaseAndASecondPreparation)
{
    BundleBuilder bundle;
    bundle.evaluatedWith(11, 12, 13, 14).useProcessUniqueIdentifier().databaseId("db-1");
    const std::uint32_t path = bundle.addPath(3, "/usr/bin/x");
    BundleParsing parsing;
    EXPECT_FALSE(parsing.parser.evaluatedWith());
    ASSERT_TRUE(parsing.parser.prepareBundle(bundle.bytes()));
    ASSERT_TRUE(parsing.parser.evaluatedWith());
    EXPECT_EQ(parsing.parser.evaluatedWith()->rulesVersion, 11);
    EXPECT_EQ(parsing.parser.evaluatedWith()->modulesTagsVersion, 14);
    EXPECT_TRUE(parsing.parser.useUniqueIdentifier());
    ASSERT_NE(parsing.parser.bundle(), nullptr);
    EXPECT_EQ(parsing.parser.bundle()->databaseid(), "db-1");

    parsing.parser.releaseBundle();
    EXPECT_EQ(parsing.parser.bundle(), nullptr);
    PrefixedPath resolved;
    EXPECT_FALSE(parsing.parser.resolvePath(path, resolved));
    EXPECT_EQ(parsing.parser.evaluatedWith()->safeFlagsVersion, 13);

    ASSERT_TRUE(parsing.parser.prepareBundle(bundle.bytes()));
    ASSERT_TRUE(parsing.parser.resolvePath(path, resolved));
    EXPECT_EQ(resolved.relativePathString(), u"/usr/bin/x");
}

TEST(PBEParserTest, RuleActionInfoAndActionParametersReadTheirRecords)
{
    BundleParsing parsing;
    pbEvents::AlarmTriggeredEventRecord alarm;
    std::optional<boost::uuids::uuid> alarmUuid;
    events::TriggeredRuleInfo rule = parsing.parser.toRuleActionInfo(alarm, alarmUuid);
    EXPECT_EQ(rule.ruleId, -1);
    EXPECT_FALSE(rule.cloudRule);
    EXPECT_FALSE(alarmUuid);

    alarm.set_ruleid(42);
    alarm.set_alarmuuid("too short");
    alarm.mutable_cloudrule()->set_ruledefinitionuuid("0123456789abcdef");
    alarm.mutable_cloudrule()->set_ruleuuid("fedcba9876543210");
    rule = parsing.parser.toRuleActionInfo(alarm, alarmUuid);
    EXPECT_EQ(rule.ruleId, 42);
    ASSERT_TRUE(alarmUuid);
    EXPECT_TRUE(alarmUuid->is_nil());
    ASSERT_TRUE(rule.cloudRule);
    EXPECT_EQ(std::string(rule.cloudRule->ruleUuid.begin(), rule.cloudRule->ruleUuid.end()), "fedcba9876543210");

    pbEvents::ReportIncidentRecord report;
    EXPECT_FALSE(parsing.parser.toActionParameter(report));
    report.mutable_actionparameter();
    EXPECT_FALSE(parsing.parser.toActionParameter(report));
    report.mutable_actionparameter()->mutable_groupbycomputersrecord();
    EXPECT_EQ(parsing.parser.toActionParameter(report)->kind, events::IncidentGrouping::ByComputer);
    report.mutable_actionparameter()->mutable_groupbytimeandcomputersrecord()->set_duration(4'000'000'000u);
    const auto grouping = parsing.parser.toActionParameter(report);
    EXPECT_EQ(grouping->kind, events::IncidentGrouping::ByTimeAndComputer);
    EXPECT_EQ(grouping->duration.count(), 4'000'000'000LL * kTicksPerSecond);
}

TEST(PBEParserTest, ModuleIdentitiesKeepOnlyHashesOfTheirExactWidth)
{
    BundleParsing parsing;
    pbEvents::UniqueModuleIdentifier umid;
    umid.set_sha1(BundleBuilder::sha1Of(1));
    umid.set_sha256(BundleBuilder::sha256Of(1) + "x");
    auto identity = parsing.parser.toUniqueModuleIdentifier(umid);
    ASSERT_TRUE(identity.sha1);
    EXPECT_EQ(std::string(identity.sha1->begin(), identity.sha1->end()), BundleBuilder::sha1Of(1));
    EXPECT_FALSE(identity.sha256);
    umid.set_sha1(BundleBuilder::sha1Of(1).substr(0, 19));
    umid.set_sha256(BundleBuilder::sha256Of(1));
    identity = parsing.parser.toUniqueModuleIdentifier(umid);
    EXPECT_FALSE(identity.sha1);
    ASSERT_TRUE(identity.sha256);
}

}  // namespace pbe_parser_test

#pragma GCC diagnostic pop
