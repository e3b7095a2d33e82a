/*
 * Checks that reading alarm mutes and alarm counts in one combined call gives the same answers as
 * reading them one at a time. The fixture empties both tables, a test writes its rows with plain
 * SQL, and the access object from make() reads them back. Alarms are placed by their age in
 * minutes, mutes by a fixed date text. The single reads are the yardstick for the combined ones,
 * and literal figures and dates are checked as well, so two reads that go wrong in the same way do
 * not pass.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "db/access/AlarmFloodCount.h"
#include "db/access/AlarmKindInfo.h"
#include "db/access/DataAccessTime.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;
using Scope = da::AlarmFloodCount::Scope;

// The clean-up statements in the mute test spell out 21 and 1 as literals, so a change of these
// ids has to be made there as well.
constexpr std::int32_t kFloodReadsComputer = 21;
constexpr std::int32_t kFloodReadsOtherComputer = 22;
constexpr std::int32_t kFloodReadsRoot = 1;

utils::TimePoint floodReadsTime(std::int64_t secondsSince1970)
{
    return utils::TimePoint(utils::Ticks(secondsSince1970 * utils::kTicksPerSecond));
}

// Builds the key that mutes and kind counts are looked up by. The family goes to kindId and the
// kind to kindValue, which addAlarm stores as family_id and detection_code. Both are integers, so
// swapped arguments would still compile.
da::AlarmKindInfo floodReadsKind(std::int32_t type, std::int32_t group, std::int32_t family, std::int64_t kind,
                                 std::u16string text)
{
    da::AlarmKindInfo key;
    key.alarmType = type;
    key.groupId = group;
    key.kindId = family;
    key.kindValue = kind;
    key.kindText = std::move(text);
    return key;
}

class AlarmFloodReads : public DataAccessTest
{
protected:
    // The expected figures are exact, so a row left over from another test would break them.
    void SetUp() override
    {
        DataAccessTest::SetUp();
        query("DELETE FROM alarms; DELETE FROM alarms_muting");
    }

    // An alarm `minutesAgo` before now.
    static void addAlarm(int type, std::int32_t computer, int rule, int family, std::int64_t kind,
                         const std::string& threat, int minutesAgo, const std::string& url = "")
    {
        // The age is subtracted from the database's own UTC clock, so the stored time does not
        // depend on a local time zone.
        query(fmt::format("INSERT INTO alarms (created, alarm_type, alarm_time, client_id, rule_id, family_id, "
                          "detection_code, threat_name, url) VALUES (UTC_TIMESTAMP(), {}, UTC_TIMESTAMP() - "
                          "INTERVAL {} MINUTE, {}, {}, {}, {}, '{}', '{}')",
                          type, minutesAgo, computer, rule, family, kind, threat, url));
    }

    static void addMute(const da::AlarmKindInfo& key, const std::string& until)
    {
        query(fmt::format("INSERT INTO alarms_muting (alarm_type, kind_id, kind_value, kind_text, group_id, "
                          "muted_until) VALUES ({}, {}, {}, '{}', {}, '{}')",
                          key.alarmType, key.kindId, key.kindValue, std::string(key.kindText.begin(), key.kindText.end()),
                          key.groupId, until));
    }
};

// The two scopes of a kind read together answer what two reads answer: no mute, a mute on either scope,
// on both, and mutes of a neighbouring kind that must not be taken for this one.
TEST_F(AlarmFloodReads, MutesOfBothScopesReadTogetherAnswerAsTwoReads)
{
    // The other three keys differ from this one in a single field, group or text, so a lookup that
    // ignores that field returns the wrong row.
    const auto computerKey = floodReadsKind(2, kFloodReadsComputer, 0, 3, u"Eicar");
    auto globalKey = computerKey;
    globalKey.groupId = kFloodReadsRoot;
    auto otherKind = computerKey;
    otherKind.kindText = u"Eicar2";
    auto otherComputer = computerKey;
    otherComputer.groupId = kFloodReadsOtherComputer;
    // These two rows stay for the whole test. In the step named none they are the only mutes
    // stored, so taking either for Eicar on 21 or 1 yields a value where none is expected.
    addMute(otherKind, "2027-01-01 00:00:00");
    addMute(otherComputer, "2027-01-02 00:00:00");

    auto access = make();
    // A null date text means that the step stores no mute for that scope.
    struct Case
    {
        const char* name;
        const char* computerMute;
        const char* globalMute;
    };
    for (const Case& step : {Case{"none", nullptr, nullptr}, Case{"computer only", "2026-12-25 10:00:00", nullptr},
                             Case{"both", "2026-12-25 10:00:00", "2026-12-26 11:30:00"}})
    {
        SCOPED_TRACE(step.name);
        // Removes only the rows that a step may have written, by text and group, so the neighbours
        // survive and no step sees the mutes of the one before.
        query("DELETE FROM alarms_muting WHERE kind_text = 'Eicar' AND group_id IN (1, 21)");
        if (step.computerMute)
            addMute(computerKey, step.computerMute);
        if (step.globalMute)
            addMute(globalKey, step.globalMute);
        const auto [own, other] = access->getAlarmsMutingDates(computerKey, kFloodReadsRoot);
        EXPECT_EQ(own, access->getAlarmsMutingDate(computerKey));
        EXPECT_EQ(other, access->getAlarmsMutingDate(globalKey));
        EXPECT_EQ(own.has_value(), step.computerMute != nullptr);
        EXPECT_EQ(other.has_value(), step.globalMute != nullptr);
        // Asked from the other side, the same two answers the other way round.
        const auto [fromGlobal, fromComputer] = access->getAlarmsMutingDates(globalKey, kFloodReadsComputer);
        EXPECT_EQ(fromGlobal, other);
        EXPECT_EQ(fromComputer, own);
    }
    // A mute only on the global scope.
    query("DELETE FROM alarms_muting WHERE kind_text = 'Eicar' AND group_id = 21");
    // The last step left both mutes in place and the delete above took the computer's. What
    // remains ends at 2026-12-26 11:30:00, hence day 26 and hour 11 below.
    const auto [own, other] = access->getAlarmsMutingDates(computerKey, kFloodReadsRoot);
    EXPECT_FALSE(own);
    ASSERT_TRUE(other);
    const auto fields = da::toUtcTm(*other);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->tm_mday, 26);
    EXPECT_EQ(fields->tm_hour, 11);
}

// Counts asked together answer what each asked alone answers: kinds on a computer and on all, rules, a
// blocked-address kind matched by its site, repeats, every scope mixed, and more counts than a statement
// takes.
TEST_F(AlarmFloodReads, CountsReadTogetherAnswerAsEachReadAlone)
{
    // The ages put rows on both sides of the windows asked for below: a ten-minute window holds
    // the alarms of 1 and 5 minutes, an hour also holds the one of 20.
    for (int minutes : {1, 5, 20, 90})
    {
        addAlarm(2, kFloodReadsComputer, 0, 0, 3, "Eicar", minutes);
        addAlarm(2, kFloodReadsOtherComputer, 0, 0, 3, "Eicar", minutes + 1);
        addAlarm(1, kFloodReadsComputer, 5, 50, 0, "", minutes);
        addAlarm(1, kFloodReadsComputer, 6, 50, 0, "", minutes * 2);
        addAlarm(7, kFloodReadsComputer, 0, 0, 2, "", minutes, "https://bad.example/path/" + std::to_string(minutes));
    }
    addAlarm(1, kFloodReadsOtherComputer, 5, 50, 0, "", 2);

    const auto now = floodReadsTime(std::time(nullptr));
    const auto minutesBefore = [&](int minutes) { return now - utils::Ticks(minutes * 60 * utils::kTicksPerSecond); };
    const auto kindCount = [&](Scope scope, const da::AlarmKindInfo& kind, int windowMinutes) {
        da::AlarmFloodCount count;
        count.scope = scope;
        count.kind = kind;
        count.since = minutesBefore(windowMinutes);
        return count;
    };
    const auto ruleCount = [&](std::int32_t rule, std::int32_t computer, std::int64_t seconds) {
        da::AlarmFloodCount count;
        count.scope = Scope::Rule;
        count.ruleId = rule;
        count.groupId = computer;
        count.periodSeconds = seconds;
        return count;
    };
    const auto malware = floodReadsKind(2, kFloodReadsComputer, 0, 3, u"Eicar");
    const auto ruleKind = floodReadsKind(1, kFloodReadsComputer, 50, 0, u"");
    // The kind names the site without a path, while the stored addresses end in /path/1, /path/5
    // and so on, so an exact comparison would find nothing.
    const auto site = floodReadsKind(7, kFloodReadsComputer, 0, 2, u"https://bad.example");
    const auto unknown = floodReadsKind(2, kFloodReadsComputer, 0, 3, u"Other");

    std::vector<da::AlarmFloodCount> counts = {
        kindCount(Scope::KindOnGroup, malware, 10),  kindCount(Scope::KindOnAll, malware, 10),
        ruleCount(5, kFloodReadsComputer, 3600),     kindCount(Scope::KindOnGroup, ruleKind, 30),
        kindCount(Scope::KindOnAll, ruleKind, 600),  ruleCount(6, kFloodReadsComputer, 900),
        kindCount(Scope::KindOnGroup, site, 60),     kindCount(Scope::KindOnGroup, unknown, 600),
        ruleCount(5, kFloodReadsOtherComputer, 300),  kindCount(Scope::KindOnGroup, malware, 10),
    };
    auto access = make();
    const auto alone = [&](const std::vector<da::AlarmFloodCount>& asked) {
        std::vector<std::uint64_t> answers;
        for (const auto& count : asked)
            answers.push_back(count.scope == Scope::Rule
                                  ? access->getAlarmsCountForGivenPeriodAndRule(count.ruleId, count.groupId,
                                                                                count.periodSeconds)
                                  : access->getAlarmsCountForGivenPeriodAndKind(
                                        count.kind, count.scope == Scope::KindOnGroup, count.since));
        return answers;
    };
    // The single reads run first and are held against literal figures; only then do they serve as
    // the expected result. The second figure, 4, is the ages 1 and 5 on computer 21 plus 2 and 6
    // on computer 22.
    const std::vector<std::uint64_t> expected = alone(counts);
    // The fixture's own figures, so that a count that reads nothing cannot pass.
    EXPECT_EQ(expected, (std::vector<std::uint64_t>{2, 4, 3, 5, 9, 2, 3, 0, 1, 2}));
    EXPECT_EQ(access->getAlarmsFloodCounts(counts), expected);

    // One count, and many more than a statement takes, in every order of scopes.
    EXPECT_EQ(access->getAlarmsFloodCounts({counts[4]}), alone({counts[4]}));
    std::vector<da::AlarmFloodCount> many;
    // Three and ten share no factor, so each round visits all ten counts once, starting at its own
    // number: round 0 takes 0, 3, 6, 9, 2 and so on.
    for (int round = 0; round < 5; ++round)
        for (std::size_t i = 0; i < counts.size(); ++i)
            many.push_back(counts[(i * 3 + static_cast<std::size_t>(round)) % counts.size()]);
    EXPECT_EQ(access->getAlarmsFloodCounts(many), alone(many));
    EXPECT_TRUE(access->getAlarmsFloodCounts({}).empty());
}

}  // namespace
