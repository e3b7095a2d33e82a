// Which steps a search of stored events runs for a value, what they look for, and how their slices adapt
// to the time a slice takes.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/utils/ITimeSource.h"
#include "db/access/SearchTaskInfo.h"
#include "db/manager/DatabaseUnavailableException.h"
#include "tasks/search/DefaultSearchStep.h"
#include "tasks/search/EventSearchSteps.h"
#include "tasks/search/JoinedPathSearchStep.h"
#include "tasks/search/LocationPrefixNames.h"
#include "tasks/search/SearchStep.h"
#include "tests/support/FakeEventSearchData.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace event_search_steps_test
{

// Stands in for the owner of the search positions. Steps keep pointers into it, so it has to
// outlive them and stay where it is; a std::map keeps its elements in place when others are added.
struct Ranges
{
    std::map<std::string, tasks::IdRange> byTable;
    tasks::IdRange main;

    tasks::SearchRangeOf rangeOf()
    {
        // Asking for a table the first time creates its range. Later requests get the same
        // element, which is how steps over one table come to share a position. The second
        // parameter plays no part here.
        return [this](const std::string& table, std::string_view) -> tasks::IdRange& { return byTable[table]; };
    }
};

// The two step sizes differ so that a test can tell from a step's size which setting it came from:
// 5 is the files and directories size, 70 and 700 are multiples of 7.
std::vector<std::unique_ptr<tasks::ISearchStep>> build(Ranges& ranges, const std::string& value, bool additional)
{
    tasks::EventSearchSettings settings;
    settings.additional = additional;
    settings.queryStepSize = 7;
    settings.filesDirsStepSize = 5;
    return tasks::buildEventSearchSteps(value, settings, ranges.rangeOf(), ranges.main, utils::defaultTimeSource());
}

std::vector<std::string> namesOf(const std::vector<std::unique_ptr<tasks::ISearchStep>>& steps)
{
    std::vector<std::string> names;
    for (const auto& step : steps)
        names.emplace_back(step->name());
    return names;
}

// The order matters, because the expected lists are compared element by element and other tests
// address steps by index.
const std::vector<std::string> kAnyMatch = {
    "AnyMatch-UserName",           "AnyMatch-GroupName",      "AnyMatch-WmiPersistanceString",
    "AnyMatch-WmiExecutionString", "AnyMatch-WmiQueryString", "AnyMatch-AmsiScriptContent",
    "AnyMatch-DnsReply",
};

// The head is taken by value, so the shared lists passed in stay unchanged and calls can be
// nested.
std::vector<std::string> join(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

TEST(EventSearchStepsTest, TheValueChoosesTheSteps)
{
    const std::vector<std::string> names = {"PerfectMatch-FileName", "PerfectMatch-DirName", "LeadingMatch-FileName",
                                            "LeadingMatch-DirName",  "MiddleMatch-FileName", "MiddleMatch-DirName"};
    // What is left once the value contains a backslash: a file name can't match it, so the three
    // file name steps are dropped.
    const std::vector<std::string> dirNames = {"PerfectMatch-DirName", "LeadingMatch-DirName", "MiddleMatch-DirName"};
    const std::vector<std::string> directoryFile = {"JoinedPath-DirectoryFile-ExactMatchDir",
                                                    "JoinedPath-DirectoryFile-MiddleEndMatchDir"};
    struct Case
    {
        const char* value;
        bool additional;
        std::vector<std::string> steps;
    };
    // A plain name gets the file and directory steps, a path gets the joined path steps, and the
    // any-match steps come with every value. The additional flag appends the WMI execution path
    // and, for the full path, also puts the argument step before the any-match ones.
    const Case cases[] = {
        {"notepad", false, join(names, kAnyMatch)},
        {"notepad.exe", true, join(join(names, kAnyMatch), {"AnyMatch-WmiExecutionPath"})},
        {R"(C:\Windows\notepad.exe)", false, join(join(dirNames, directoryFile), kAnyMatch)},
        {R"(C:\Windows\notepad.exe)", true,
         join(join(join(join(dirNames, directoryFile), {"AnyMatch-Argument"}), kAnyMatch),
              {"AnyMatch-WmiExecutionPath"})},
        // An environment head: only the steps that keep the location apart.
        {R"(%SYSTEM%\drivers\etc)", false,
         join({"JoinedPath-MountPointDirectory", "JoinedPath-MountPointDirectoryFile"}, kAnyMatch)},
        // A known prefix without '%' and one separator: no mount point, directory and file step.
        {R"(HKLM\Software)", false,
         join(join(join(dirNames, {"JoinedPath-MountPointDirectory"}), directoryFile), kAnyMatch)},
        {"%SYSTEM%", false, kAnyMatch},
        // Prefix names are compared exactly.
        {R"(hklm\Software)", false, join(dirNames, join(directoryFile, kAnyMatch))},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        // Fresh for each case, so no range is carried over from the value before.
        Ranges ranges;
        EXPECT_EQ(namesOf(build(ranges, c.value, c.additional)), c.steps);
    }
}

TEST(EventSearchStepsTest, PatternsEscapeTheValueAndSplitAPathIntoItsParts)
{
    Ranges ranges;
    const auto plain = build(ranges, "a_b%c", false);
    // The indexes follow the order checked in the test above. A cast to a reference throws if a
    // step of another type stands there, so a changed order can't pass unnoticed.
    const auto& leadingFile = dynamic_cast<const tasks::DefaultSearchStep&>(*plain[2]);
    // The @ escapes the value's own _ and %, so they match literally. Only the % at the end is a
    // wildcard.
    EXPECT_EQ(leadingFile.pattern(), "a@_b@%c_%");
    EXPECT_EQ(leadingFile.matchKind(), 1);
    EXPECT_EQ(leadingFile.stepSize(), 5);
    EXPECT_EQ(dynamic_cast<const tasks::DefaultSearchStep&>(*plain[0]).pattern(), "a@_b@%c");
    // An exact match isn't cut into slices, so neither configured size applies.
    EXPECT_EQ(dynamic_cast<const tasks::DefaultSearchStep&>(*plain[0]).stepSize(), tasks::SearchStep::kUnlimited);
    // The unescaped _ demands at least one character before the value, so a name that begins with
    // it, which the leading step already finds, isn't matched again.
    EXPECT_EQ(dynamic_cast<const tasks::DefaultSearchStep&>(*plain[4]).pattern(), "%_a@_b@%c%");
    const auto& user = dynamic_cast<const tasks::DefaultSearchStep&>(*plain[6]);
    EXPECT_EQ(user.pattern(), "%a@_b@%c%");
    EXPECT_EQ(user.patternCount(), 2);
    // Ten times the query step size of 7; the step at index 8 uses a hundred times that size.
    EXPECT_EQ(user.stepSize(), 70);
    EXPECT_EQ(dynamic_cast<const tasks::DefaultSearchStep&>(*plain[8]).stepSize(), 700);

    const auto prefixed = build(ranges, R"(%SYSTEM%\drivers\etc\hosts)", false);
    // The location goes into the mount point with its separator, and the rest becomes a directory
    // prefix. No file part is set, because here the whole remainder is taken as a directory.
    const auto& mountDirectory = dynamic_cast<const tasks::JoinedPathSearchStep&>(*prefixed[0]);
    EXPECT_EQ(mountDirectory.mountPoint(), std::optional<std::string>(R"(@%SYSTEM@%\)"));
    EXPECT_EQ(mountDirectory.directory(), R"(drivers\etc\hosts%)");
    EXPECT_FALSE(mountDirectory.file());
    // The same value is now split at its last separator: "drivers\etc\" has to match as a whole
    // and "hosts" as the beginning of a file name.
    const auto& mountFile = dynamic_cast<const tasks::JoinedPathSearchStep&>(*prefixed[1]);
    EXPECT_EQ(mountFile.directory(), R"(drivers\etc\)");
    EXPECT_EQ(mountFile.file(), std::optional<std::string>("hosts%"));
    EXPECT_EQ(mountFile.pattern(), R"(@%SYSTEM@%\drivers\etc\hosts)");

    const auto drive = build(ranges, R"(C:\Windows\notepad.exe)", false);
    const auto& exact = dynamic_cast<const tasks::JoinedPathSearchStep&>(*drive[3]);
    EXPECT_EQ(exact.directory(), R"(C:\Windows\)");
    EXPECT_EQ(exact.file(), std::optional<std::string>("notepad.exe%"));
    const auto& middleEnd = dynamic_cast<const tasks::JoinedPathSearchStep&>(*drive[4]);
    // As in the middle match, %_ requires something in front, so this step leaves out directories
    // that the exact step before it covers.
    EXPECT_EQ(middleEnd.directory(), R"(%_C:\Windows\)");
    EXPECT_EQ(middleEnd.stepSize(), 5);

    // Steps over one table share its range; the any-match steps walk the events.
    EXPECT_EQ(drive[0]->range(), &ranges.byTable["directories"]);
    EXPECT_EQ(drive[4]->range(), &ranges.byTable["directories"]);
    EXPECT_EQ(drive[5]->range(), &ranges.main);
    EXPECT_EQ(drive[10]->range(), &ranges.byTable["amsi_scripts_fragments"]);
    EXPECT_EQ(drive[11]->range(), &ranges.byTable["dns_replies"]);
}

// The search calls a step makes: the slice, pattern and limit of each.
class RecordingSearches : public vqtest::FakeEventSearchData
{
public:
    void searchActions(ESqlStatement statement, std::int32_t taskId, std::int32_t matchKind, std::int64_t from,
                       std::int64_t to, const std::string& pattern, std::int32_t patternCount,
                       std::int64_t limit) override
    {
        // Noted before the base class gets the call, so a slice that is refused there is recorded
        // as well.
        slices.emplace_back(from, to);
        EXPECT_EQ(taskId, 41);
        EXPECT_EQ(matchKind, 1);
        EXPECT_EQ(pattern, "note@_pad_%");
        EXPECT_EQ(limit, 25);
        lastPatternCount = patternCount;
        FakeEventSearchData::searchActions(statement, taskId, matchKind, from, to, pattern, patternCount, limit);
    }

    std::vector<std::pair<std::int64_t, std::int64_t>> slices;
    std::int32_t lastPatternCount = 0;
};

// Follows one step from a database that refuses to one that answers, and checks that the position
// moves only after a search has succeeded.
TEST(EventSearchStepsTest, AStepWalksItsRangeInSlicesAndSearchesAgainASliceThatFailed)
{
    Ranges ranges;
    // A small range that ends at 12, so the first slice of 5 can't cover it and the step needs
    // more than one run.
    ranges.byTable["files"] = tasks::IdRange{0, 0, 12};
    const auto steps = build(ranges, "note_pad", false);
    tasks::ISearchStep& leadingFile = *steps[2];
    ASSERT_EQ(leadingFile.name(), "LeadingMatch-FileName");
    ASSERT_EQ(leadingFile.range(), &ranges.byTable["files"]);
    da::SearchTaskInfo task;
    task.taskId = 41;

    // A database error reaches the task and leaves the slice to be searched again.
    RecordingSearches refusing;
    refusing.script.refuse("searchActions");
    EXPECT_THROW(leadingFile.run(refusing, task, 25), dbc::DatabaseUnavailableException);
    EXPECT_EQ(ranges.byTable["files"].position, 0);
    EXPECT_FALSE(leadingFile.isFinished());

    // Refused again, the same slice is asked for: nothing was skipped.
    EXPECT_THROW(leadingFile.run(refusing, task, 25), dbc::DatabaseUnavailableException);
    // Both attempts were recorded with the same bounds, so the failure neither moved the position
    // nor changed the size of the slice.
    ASSERT_EQ(refusing.slices.size(), 2u);
    EXPECT_EQ(refusing.slices[1], refusing.slices[0]);
    EXPECT_DOUBLE_EQ(leadingFile.progress(), 0.0);

    RecordingSearches data;
    int runs = 0;
    // The limit of 20 runs keeps a step that never finishes from hanging the test; the assertion
    // after the loop then reports it.
    while (!leadingFile.isFinished() && runs < 20)
    {
        leadingFile.run(data, task, 25);
        ++runs;
    }
    ASSERT_TRUE(leadingFile.isFinished());
    ASSERT_FALSE(data.slices.empty());
    // Only the first slice has a known size, 0 to 5. Later ones depend on how long the search
    // took, so the test asks just that each begins where the last ended and that the final one
    // stops at 12.
    EXPECT_EQ(data.slices.front(), std::make_pair(std::int64_t{0}, std::int64_t{5})) << "the configured first slice";
    for (std::size_t i = 1; i < data.slices.size(); ++i)
        EXPECT_EQ(data.slices[i].first, data.slices[i - 1].second) << "slices follow each other";
    EXPECT_EQ(data.slices.back().second, 12);
    EXPECT_EQ(data.script.count("searchActions"), data.slices.size());
    EXPECT_EQ(data.lastPatternCount, 1);
    EXPECT_EQ(ranges.byTable["files"].position, -1) << "a finished range is marked so";
    EXPECT_DOUBLE_EQ(leadingFile.progress(), 1.0);
}

TEST(EventSearchStepsTest, SlicesAimAtOneToThreeSecondsWithinTheirBounds)
{
    using tasks::SearchStep;
    struct Case
    {
        std::int64_t size;
        double seconds;
        std::int64_t next;
    };
    // Times from 1 to 3 seconds, both included, keep the size. Otherwise it is scaled towards 2
    // seconds: 100000 in 0.5 s gives 100000 * 2 / 0.5 = 400000, and 300000 in 6 s gives 100000.
    // The result stays between 1000 and 100 million: 1500 in 30 s would give 100 and is raised, 60
    // million in 0.5 s would give 240 million and is cut. A time of zero goes straight to the
    // upper bound, and an unlimited step stays unlimited.
    const Case cases[] = {
        {100000, 0.5, 400000},      {300000, 6.0, 100000},
        {100000, 1.0, 100000},      {100000, 3.0, 100000},
        {1500, 30.0, 1000},         {60'000'000, 0.5, 100'000'000},
        {100000, 0.0, 100'000'000}, {SearchStep::kUnlimited, 0.1, SearchStep::kUnlimited},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SearchStep::nextStepSize(c.size, c.seconds), c.next) << c.size << " in " << c.seconds << "s";
}

TEST(EventSearchStepsTest, LocationPrefixNamesKnowTheAgentsLocationsAndTemp)
{
    const auto& names = tasks::locationPrefixNames();
    // Environment names carry their percent signs and registry roots have none. Case counts, so
    // "hklm" is unknown, which is why such a value gets no mount point step.
    EXPECT_TRUE(names.contains(u"%SYSTEM%"));
    EXPECT_TRUE(names.contains(u"HKLM"));
    EXPECT_TRUE(names.contains(u"%TEMP%"));
    EXPECT_FALSE(names.contains(u""));
    EXPECT_FALSE(names.contains(u"hklm"));
    // Two spellings of one location have to give the same kind, while a drive such as "C:" gives
    // no value at all.
    EXPECT_EQ(tasks::locationKindOfPrefix(u"%TEMP%"), tasks::locationKindOfPrefix(u"%TMP%"));
    EXPECT_EQ(tasks::locationKindOfPrefix(u"%SYSTEM%"), std::optional<std::uint32_t>(1));
    EXPECT_FALSE(tasks::locationKindOfPrefix(u"C:"));
}

}  // namespace event_search_steps_test
