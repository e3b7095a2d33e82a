// Searches of stored events over fakes of the areas they call: each kind of place a value is found in is
// searched with the value as that place keeps it, the maximum count of results, and a resumed search whose
// stored count already lies above a lowered maximum. What each search statement finds in the stored events is
// tested with the area (DataAccessEventSearchTest).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "db/statements/ESqlStatement.h"
#include "tests/tasks/search/FoundSearchRows.h"
#include "tests/tasks/search/SearchTaskOnFakes.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace event_search_task_test
{

using Search = vqtest::FoundSearchRows::Search;

// The definition the console stores, with the value as a JSON string.
std::string eventsQuery(const std::string& value)
{
    std::string quoted;
    for (const char c : value)
    {
        if (c == '\\' || c == '"')
            quoted.push_back('\\');
        quoted.push_back(c);
    }
    return R"({"simple": {"lookup": "Events", "attribute": "Argument", "value": ")" + quoted +
           R"("}, "display": "Events"})";
}

// One search statement of the area, as a step asks for it; a statement of the joined paths has none.
struct Place
{
    std::string operation;
    std::optional<ESqlStatement> statement;
    std::int32_t matchKind = 0;
    std::string text;
    std::int32_t mountPoint = 0;

    bool is(const Search& search) const
    {
        return search.operation == operation && (!statement || search.statement == *statement) &&
               search.matchKind == matchKind && search.text == text &&
               (mountPoint == 0 || (!search.repeats.empty() && search.repeats[0] == mountPoint));
    }
};

Place byName(ESqlStatement statement, std::int32_t matchKind, std::string pattern)
{
    return {"searchActions", statement, matchKind, std::move(pattern)};
}

const ESqlStatement kFileName = dbc::sqlStatement<"SEARCH_ACTIONS_BY_FILENAME">();
const ESqlStatement kDirectoryName = dbc::sqlStatement<"SEARCH_ACTIONS_BY_DIRNAME">();

class EventSearchTaskTest : public vqtest::SearchTaskOnFakes
{
protected:
    void SetUp() override
    {
        configure("");
        tableIds(1, 200);
    }

    int storeSearch(const std::string& value) { return stored->add(eventsQuery(value)); }

    // Each of the places finds that many events.
    void finding(std::vector<std::pair<Place, std::int64_t>> places)
    {
        rows->finds = [places = std::move(places)](const Search& search) -> std::int64_t {
            for (const auto& [place, found] : places)
                if (place.is(search))
                    return found;
            return 0;
        };
    }

    // Runs the search to its end; the number of slices it took.
    static int runToEnd(vqtest::SteppedSearch& task)
    {
        int slices = 1;
        while (task.runLoopBody())
            ++slices;
        return slices;
    }

    bool searched(const Place& place) const
    {
        for (const Search& search : rows->searches())
            if (place.is(search))
                return true;
        return false;
    }
};

TEST_F(EventSearchTaskTest, EachPlaceAValueIsKeptInIsSearchedForIt)
{
    struct Case
    {
        const char* value;
        Place place;
    };
    const Case cases[] = {
        // File names: exact, leading and middle, the value as it was written.
        {"NOTEPAD.EXE", byName(kFileName, 0, "NOTEPAD.EXE")},
        {"note", byName(kFileName, 1, "note_%")},
        {"note", byName(kFileName, 2, "%_note%")},
        // Directory names: a directory's last component, its start and its middle.
        {"notepad", byName(kDirectoryName, 0, "notepad")},
        {"windows", byName(kDirectoryName, 1, "windows_%")},
        {"notepad", byName(kDirectoryName, 2, "%_notepad%")},
        // A path joined from directory and file; a leading separator is not part of the value.
        {R"(C:\Windows\notepad.exe)", {"searchActionsByJoinedDirectoryFile", {}, 3, R"(C:\Windows\|notepad.exe%)"}},
        {R"(\C:\Users\Bob\notepad\notes)",
         {"searchActionsByJoinedDirectoryFile", {}, 3, R"(C:\Users\Bob\notepad\|notes%)"}},
        // A path below a location the events keep apart from their directory, by the location's kind.
        {R"(%SYSTEM%\drivers\etc\hosts)",
         {"searchActionsByJoinedMountPointDirectoryFile", {}, 3, R"(drivers\etc\|hosts%)", 1}},
        {R"(%SYSTEM%\drivers\etc\hosts)",
         {"searchActionsByJoinedMountPointDirectory", {}, 3, R"(drivers\etc\hosts%)", 1}},
        {R"(%WINDIR%\drivers\etc\hosts)",
         {"searchActionsByJoinedMountPointDirectoryFile", {}, 3, R"(drivers\etc\|hosts%)", 2}},
        // '_' and '%' are escaped: no wildcards.
        {"report_1", byName(kFileName, 1, "report@_1_%")},
        {"report%1", byName(kFileName, 1, "report@%1_%")},
        // A DNS answer and a user name.
        {"evil.exa", byName(dbc::sqlStatement<"SEARCH_ACTIONS_BY_DNS_REPLY">(), 2, "%evil.exa%")},
        {"mallory", byName(dbc::sqlStatement<"SEARCH_ACTIONS_BY_USERNAME">(), 2, "%mallory%")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        rows = std::make_shared<vqtest::FoundSearchRows>();
        finding({{c.place, 1}});
        const int id = storeSearch(c.value);
        auto task = open(id, false);
        runToEnd(*task);
        EXPECT_TRUE(searched(c.place));
        for (const Search& search : rows->searches())
            EXPECT_EQ(search.taskId, id);
        EXPECT_EQ(stored->states(id), std::vector<da::BackgroundTaskState>{da::BackgroundTaskState::Completed});
        EXPECT_EQ(stored->record(id).flags, 0u);
        EXPECT_EQ(stored->record(id).progress, 100u);
        EXPECT_EQ(stored->record(id).itemsFound, 1u);
    }
    EXPECT_FALSE(hasErrors());
}

TEST_F(EventSearchTaskTest, ASearchStopsAtTheMaximumCountOfResults)
{
    configure("[SearchTask]\nMaxResultsCount=2\n");
    // The directories' step could find three events for "notepad"; no step is allowed more than is left.
    finding({{byName(kDirectoryName, 0, "notepad"), 3}, {byName(kFileName, 1, "notepad_%"), 1}});
    const int id = storeSearch("notepad");
    auto task = open(id, false);
    runToEnd(*task);
    const std::vector<Search> searches = rows->searches();
    ASSERT_EQ(searches.size(), 2u) << "no step after the maximum";
    EXPECT_EQ(searches[0].limit, 2);
    EXPECT_EQ(searches[1].limit, 2);
    EXPECT_EQ(stored->states(id), std::vector<da::BackgroundTaskState>{da::BackgroundTaskState::Completed});
    EXPECT_EQ(stored->record(id).flags, 2u);
    EXPECT_EQ(stored->record(id).itemsFound, 2u);
    EXPECT_EQ(stored->record(id).progress, 100u);
}

TEST_F(EventSearchTaskTest, AResumedSearchAboveALoweredMaximumIsAllowedNothingAndEndsTruncated)
{
    finding({{byName(kDirectoryName, 0, "notepad"), 2}, {byName(kFileName, 1, "notepad_%"), 1}});
    const int id = storeSearch("notepad");
    {
        auto task = open(id, false);
        // The exact file name finds nothing, the directory's last component two events, the leading file
        // name one more; the search goes on.
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_EQ(stored->record(id).itemsFound, 3u);
        EXPECT_TRUE(stored->states(id).empty());
    }
    configure("[SearchTask]\nMaxResultsCount=1\n");
    log.clear();
    auto resumed = open(id, false);
    EXPECT_FALSE(resumed->runLoopBody());
    const std::vector<Search> searches = rows->searches();
    ASSERT_EQ(searches.size(), 4u);
    EXPECT_EQ(searches[3].limit, 0) << "allowed nothing, never a negative number of rows";
    EXPECT_EQ(stored->states(id), std::vector<da::BackgroundTaskState>{da::BackgroundTaskState::Completed});
    EXPECT_EQ(stored->record(id).flags, 2u);
    EXPECT_EQ(stored->record(id).itemsFound, 3u);
    EXPECT_FALSE(hasErrors());
}

TEST_F(EventSearchTaskTest, ResumingContinuesAtTheStoredStepAndPosition)
{
    configure("[SearchTask]\nEnableAnyMatchSteps=0\n");
    finding({{byName(kFileName, 1, "note_%"), 2}, {byName(kDirectoryName, 2, "%_note%"), 1}});
    const int id = storeSearch("note");
    {
        auto task = open(id, false);
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_TRUE(task->runLoopBody());
        EXPECT_TRUE(task->runLoopBody());
    }
    EXPECT_EQ(stored->record(id).stepIndex, 3);
    EXPECT_EQ(stored->record(id).progress, 50u);
    EXPECT_EQ(stored->record(id).itemsFound, 2u);
    auto resumed = open(id, false);
    EXPECT_EQ(runToEnd(*resumed), 3);
    EXPECT_EQ(stored->states(id), std::vector<da::BackgroundTaskState>{da::BackgroundTaskState::Completed});
    EXPECT_EQ(stored->record(id).itemsFound, 3u);
    // The resumed search begins with the fourth step, not again with the first.
    const std::vector<Search> searches = rows->searches();
    ASSERT_EQ(searches.size(), 6u);
    EXPECT_TRUE(byName(kDirectoryName, 1, "note_%").is(searches[3]));
    EXPECT_TRUE(byName(kDirectoryName, 2, "%_note%").is(searches[5]));
}

}  // namespace event_search_task_test
