// The search statements of the searches' area on MariaDB: what a slice of ids finds into the connection's search
// buffer, in each place a stored event keeps a value, moving the buffer into the task's stored results, and
// counting them.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/Statement.h"
#include "db/access/IBackgroundTasksData.h"
#include "db/access/IEventSearchData.h"
#include "db/access/SearchTaskInfo.h"
#include "tests/db/access/DataAccessFixture.h"

namespace
{

using datest::DataAccessTest;

// Base for the search tests: it empties the tables they count in and supplies computers with
// predictable ids, a stored task and the session's buffer. A test calls make(), createBuffer and
// storeTask, runs searches that fill the buffer under the task's id, moves the buffer with
// copySearchBufferToSearchResults, and reads the outcome from search_results.
class DataAccessEventSearch : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // Group 1 stays because addComputers hangs its computers under parent 1. Emptying the rest
        // lets the next test insert the same fixed ids without a key collision.
        query("DELETE FROM search_results; DELETE FROM background_tasks; DELETE FROM clients;"
              "DELETE FROM clients_groups WHERE id <> 1");
    }

    // Computers first + 1000 to last + 1000 named "host-<first>" to "host-<last>".
    static void addComputers(int first, int last)
    {
        // MariaDB offers such names as tables with one column, seq: first 1 and last 250 give
        // seq_1001_to_1250, which yields the 250 ids without a loop. The offset of 1000 keeps the
        // computers clear of group 1.
        const std::string seq = "seq_" + std::to_string(first + 1000) + "_to_" + std::to_string(last + 1000);
        // Both inserts read the same sequence, so a computer has the same id in clients_groups and
        // in clients. The name takes the offset off again: id 1007 is host-7.
        query(
            "INSERT INTO clients_groups (id, parent_id, name, is_group) SELECT seq, 1, CONCAT('host-', seq - 1000), 0 "
            "FROM " +
            seq + "; INSERT INTO clients (client_id) SELECT seq FROM " + seq);
    }

    // Stores a task through the background tasks area and returns the id that the buffer and
    // result rows carry. The searches take this id as an argument, so a test calls this before it
    // searches.
    std::int32_t storeTask(da::DataAreas& data)
    {
        da::SearchTaskInfo task;
        task.name = "search";
        task.query = "{}";
        const std::optional<std::int32_t> id =
            data.area<da::IBackgroundTasksData>()->newBackgroundTask(task, nullptr, 1);
        // A fatal ASSERT needs a function that returns void, so a missing id is recorded as a
        // failure here, and -1 lets the test run on to its own checks.
        EXPECT_TRUE(id);
        return id.value_or(-1);
    }

    // The buffer the search statements fill, on the connection the areas of data run on, as the task makes it.
    static void createBuffer(da::DataAreas& data)
    {
        const std::shared_ptr<dbc::Connection> connection = data.core().getConnection();
        // IF NOT EXISTS lets a test that loops over cases call this again on a session that still
        // has the table. The key spans task, type and id, so an object can stand in the buffer
        // once for one task and again for another.
        connection->createStatement()->execute(
            dbc::SqlRequest(0, "CREATE TEMPORARY TABLE IF NOT EXISTS background_task_search_buffer (task_id INT NOT "
                               "NULL, object_type INT NOT NULL, object_id BIGINT NOT NULL, PRIMARY KEY (task_id, "
                               "object_type, object_id))"));
    }

    // Lists a task's stored results as type:number, with the offset of addComputers taken off:
    // object 1007 of type 3 reads 3:7. Several are joined by commas in order of id.
    static std::string results(std::int32_t id)
    {
        std::string text = query(
            "SELECT GROUP_CONCAT(object_type, ':', object_id - 1000 ORDER BY object_id) FROM search_results WHERE "
            "task_id = " +
            std::to_string(id));
        // The output of query() ends with a line break, which would spoil the comparison with the
        // expected text.
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
};

TEST_F(DataAccessEventSearch, ASliceOfComputersFindsItsNamesIntoTheResultsOfTheTask)
{
    addComputers(1, 250);
    auto data = make();
    createBuffer(data);
    const std::int32_t id = storeTask(data);
    const auto search = data.area<da::IEventSearchData>();
    EXPECT_EQ(search->getSearchRowsFound(id), std::optional<std::int64_t>(0)) << "no results yet: a count of 0";

    // host-2 and host-20..29 in the first slice, host-200 in the second, host-201..250 in the rest: each slice
    // finds only its own ids, and moving the buffer again stores nothing twice.
    struct Slice
    {
        std::int64_t first;
        std::int32_t step;
        std::int64_t found;
    };
    // The found numbers are running totals: 11, then 11 + 1 = 12, then 12 + 50 = 62. A slice runs
    // from first up to, but not including, first + step: host-200 is id 1200, the last of the
    // second slice, and if id 1201 belonged to it too, the count there would be 13.
    for (const Slice& slice : {Slice{1001, 100, 11}, Slice{1101, 100, 12}, Slice{1201, 50, 62}})
    {
        SCOPED_TRACE(slice.first);
        search->searchActionsDirect(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NAME">(), {2}, id, slice.first, "host-2",
                                    slice.step);
        search->copySearchBufferToSearchResults();
        EXPECT_EQ(search->getSearchRowsFound(id), std::optional<std::int64_t>(slice.found));
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM search_results WHERE object_type = 3 AND task_id = " + std::to_string(id)),
              "62\n");
    // One row changes, the task's own, and its items_found takes the 62 stored results.
    EXPECT_EQ(search->updateBackgroundTaskSearchResults(id, dbc::sqlStatement<"UPDATE_SEARCH_TASK_RESULTS_DEFAULT">()),
              1u);
    EXPECT_EQ(query("SELECT items_found FROM background_tasks WHERE id = " + std::to_string(id)), "62\n");
}

// The value is text to be found anywhere in a name, whatever the case, and its _ and % must match
// themselves. Taken as wildcards, web_1 would find webx1 as well, and a bare % would find all ten
// computers.
TEST_F(DataAccessEventSearch, LikeWildcardsInTheValueAreSearchedLiterally)
{
    addComputers(1, 10);
    // webx1 is the decoy: it differs from web_1 exactly where an unescaped _ would accept another
    // character.
    query("UPDATE clients_groups SET name = 'web_1' WHERE id = 1007; UPDATE clients_groups SET name = 'webx1' "
          "WHERE id = 1008; UPDATE clients_groups SET name = '50%off' WHERE id = 1009");
    struct Case
    {
        const char* value;
        const char* found;
    };
    for (const Case& c : {Case{"web_1", "3:7"}, Case{"WEB_", "3:7"}, Case{"0%", "3:9"}, Case{"%", "3:9"}})
    {
        SCOPED_TRACE(c.value);
        auto data = make();
        createBuffer(data);
        // A new task for each case keeps the results apart, because results() filters by task id.
        const std::int32_t id = storeTask(data);
        const auto search = data.area<da::IEventSearchData>();
        search->searchActionsDirect(dbc::sqlStatement<"SEARCH_COMPUTERS_BY_NAME">(), {2}, id, 1001, c.value, 100);
        search->copySearchBufferToSearchResults();
        EXPECT_EQ(results(id), c.found);
    }
}

// The events of one computer, each keeping a value in another place. Windows paths are kept lower-cased below
// their location; "%SYSTEM%" is location kind 1.
class DataAccessEventSearchPlaces : public DataAccessEventSearch
{
protected:
    // Builds six events for client 100. Events 101 to 104 reach their text through file and
    // directory ids, 105 through a DNS reply and 106 through a process owner, so a statement that
    // looks in the wrong place finds a different event or none.
    void SetUp() override
    {
        DataAccessEventSearch::SetUp();
        // The base class doesn't empty these tables, and the inserts below use fixed ids, so rows
        // left by the previous test would collide with them.
        query("DELETE FROM events; DELETE FROM files; DELETE FROM directories; DELETE FROM events_dns_reply;"
              "DELETE FROM dns_replies; DELETE FROM events_user_data; DELETE FROM process_owners");
        query("INSERT INTO files (fileId, fileName) VALUES (1, 'notepad.exe'), (2, 'notes.txt'), (3, 'hosts'), (4, "
              "'report_1.doc')");
        // Four backslashes in the source are two in the SQL text and one in the stored name, so
        // directory 1 ends with its separator. Directory 3 has no drive because its location is
        // kept in the event.
        query("INSERT INTO directories (dirId, dirName) VALUES (1, 'c:\\\\windows\\\\'), (2, "
              "'c:\\\\users\\\\bob\\\\notepad\\\\'), (3, 'drivers\\\\etc\\\\')");
        // Event 101 is notepad.exe in the windows directory, 102 and 104 are notes.txt and
        // report_1.doc in Bob's notepad directory, and 103 is hosts below location kind 1. Events
        // 105 and 106 hold NULL there, so no file or directory pattern can match them.
        query("INSERT INTO events (eventId, client, timestamp, opcode, locationKind, dirId, fileId) VALUES (101, 100, "
              "'2026-01-01 00:00:01', 21, 0, 1, 1), (102, 100, '2026-01-01 00:00:02', 21, 0, 2, 2), (103, 100, "
              "'2026-01-01 00:00:03', 21, 1, 3, 3), (104, 100, '2026-01-01 00:00:04', 21, 0, 2, 4), (105, 100, "
              "'2026-01-01 00:00:05', 60, NULL, NULL, NULL), (106, 100, '2026-01-01 00:00:06', 61, NULL, NULL, NULL)");
        query("INSERT INTO dns_replies (replyId, replyHash, reply) VALUES (1, UNHEX(SHA2('a', 256)), "
              "'evil.example'); INSERT INTO events_dns_reply (eventId, replyOrder, timestamp, replyType, "
              "replyId) VALUES (105, 0, '2026-01-01 00:00:05', 5, 1)");
        query("INSERT INTO process_owners (ownerId, clientId, username) VALUES (1, 100, 'Mallory'); INSERT "
              "INTO events_user_data (eventId, timestamp, targetUserId) VALUES (106, '2026-01-01 "
              "00:00:06', 1)");
    }

    // Works like results(), but events are stored under their own ids, so no offset comes off:
    // 8:101 is event 101, stored as type 8. No rows give the text NULL, as GROUP_CONCAT does over
    // an empty set.
    static std::string found(std::int32_t id)
    {
        std::string text = query("SELECT GROUP_CONCAT(object_type, ':', object_id ORDER BY object_id) FROM "
                                 "search_results WHERE task_id = " +
                                 std::to_string(id));
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
};

// Every id of the tables the statements walk.
constexpr std::int64_t kFrom = 0;
constexpr std::int64_t kTo = 1'000'000;
// Far above the six events, so the limit doesn't decide a result. A 0 couldn't stand for "no
// limit", since it stores nothing.
constexpr std::int64_t kNoLimit = 10'000;
// Match kinds: exact, leading, middle, joined path.
constexpr std::int32_t kExact = 0;
constexpr std::int32_t kLeading = 1;
constexpr std::int32_t kMiddle = 2;
constexpr std::int32_t kJoined = 3;

TEST_F(DataAccessEventSearchPlaces, EachStatementFindsTheEventsThatKeepTheValueInItsPlace)
{
    using Search = std::function<void(da::IEventSearchData&, std::int32_t task)>;
    // Packs a pattern search into a call that runs later, once the case's buffer and task exist.
    // The arguments are captured by value because references to them would dangle after names has
    // returned.
    const auto names = [](ESqlStatement statement, std::int32_t kind, std::string pattern, std::int32_t count = 1) {
        return Search([=](da::IEventSearchData& data, std::int32_t task) {
            data.searchActions(statement, task, kind, kFrom, kTo, pattern, count, kNoLimit);
        });
    };
    const ESqlStatement file = dbc::sqlStatement<"SEARCH_ACTIONS_BY_FILENAME">();
    const ESqlStatement directory = dbc::sqlStatement<"SEARCH_ACTIONS_BY_DIRNAME">();
    struct Case
    {
        const char* what;
        Search search;
        const char* found;
    };
    // The whole list is compared, so a case also fails on an event too many. The file pattern
    // note_% has to give 101 and 102 but not 104, where just the directory contains "note".
    const Case cases[] = {
        // File names: exact and leading, whatever the case; the leading pattern wants one character more.
        {"file exact", names(file, kExact, "NOTEPAD.EXE"), "8:101"},
        {"file leading", names(file, kLeading, "note_%"), "8:101,8:102"},
        {"file leading, nothing more", names(file, kLeading, "notes.txt_%"), "NULL"},
        // Directory names: a directory's last component, its start and its middle.
        {"directory exact", names(directory, kExact, "notepad"), "8:102,8:104"},
        {"directory exact, first component", names(directory, kExact, "windows"), "8:101"},
        {"directory middle", names(directory, kMiddle, "%_note%"), "8:102,8:104"},
        // A path joined from directory and file.
        {"joined directory and file",
         [](da::IEventSearchData& data, std::int32_t task) {
             data.searchActionsByJoinedDirectoryFile(task, kJoined, kFrom, kTo, "C:\\Windows\\", "notepad.exe%",
                                                     kNoLimit);
         },
         "8:101"},
        {"joined directory and file start",
         [](da::IEventSearchData& data, std::int32_t task) {
             // Event 104 lies in the same directory, so the file pattern has to rule it out:
             // report_1.doc doesn't start with notes.
             data.searchActionsByJoinedDirectoryFile(task, kJoined, kFrom, kTo, "C:\\Users\\Bob\\notepad\\", "notes%",
                                                     kNoLimit);
         },
         "8:102"},
        // A path below a location the events keep apart from their directory.
        {"location, directory and file",
         [](da::IEventSearchData& data, std::int32_t task) {
             data.searchActionsByJoinedMountPointDirectoryFile(task, kJoined, kFrom, kTo, 1, "drivers\\etc\\", "hosts%",
                                                               kNoLimit);
         },
         "8:103"},
        {"another location",
         [](da::IEventSearchData& data, std::int32_t task) {
             // Same directory and file as the case before, but location kind 2: matching text
             // alone is not enough for a hit.
             data.searchActionsByJoinedMountPointDirectoryFile(task, kJoined, kFrom, kTo, 2, "drivers\\etc\\", "hosts%",
                                                               kNoLimit);
         },
         "NULL"},
        {"location and directory",
         [](da::IEventSearchData& data, std::int32_t task) {
             // No file pattern is passed here, and the % covers the separator that closes the
             // stored directory name.
             data.searchActionsByJoinedMountPointDirectory(task, kJoined, kFrom, kTo, 1, "drivers\\etc%", kNoLimit);
         },
         "8:103"},
        // '_' and '%' escaped with '@' are no wildcards.
        {"escaped underscore", names(file, kLeading, "report@_1_%"), "8:104"},
        {"escaped underscore, no other character", names(file, kLeading, "reportx1_%"), "NULL"},
        {"escaped percent", names(file, kLeading, "report@%1_%"), "NULL"},
        // A DNS answer and a user name, whatever the case.
        {"dns reply", names(dbc::sqlStatement<"SEARCH_ACTIONS_BY_DNS_REPLY">(), kMiddle, "%evil.exa%"), "8:105"},
        {"user name", names(dbc::sqlStatement<"SEARCH_ACTIONS_BY_USERNAME">(), kMiddle, "%mallory%", 2), "8:106"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto data = make();
        createBuffer(data);
        const std::int32_t id = storeTask(data);
        const auto search = data.area<da::IEventSearchData>();
        c.search(*search, id);
        search->copySearchBufferToSearchResults();
        EXPECT_EQ(found(id), c.found);
    }
}

// Events 102 and 104 match, so limit 3 stores both, limit 1 stores one, and 0 or -1 stores none. A
// caller has to pass a positive limit to get results.
TEST_F(DataAccessEventSearchPlaces, ASearchStoresNoMoreThanItsLimitAndNothingWithoutOne)
{
    struct Case
    {
        std::int64_t limit;
        std::int64_t stored;
    };
    // The two events in the directory of Bob's notepad.
    for (const Case& c : {Case{3, 2}, Case{1, 1}, Case{0, 0}, Case{-1, 0}})
    {
        SCOPED_TRACE(c.limit);
        auto data = make();
        createBuffer(data);
        const std::int32_t id = storeTask(data);
        const auto search = data.area<da::IEventSearchData>();
        // The _ in the pattern asks for at least one character before "note"; the separator in
        // front of notepad supplies it.
        search->searchActions(dbc::sqlStatement<"SEARCH_ACTIONS_BY_DIRNAME">(), id, kMiddle, kFrom, kTo, "%_note%", 1,
                              c.limit);
        search->copySearchBufferToSearchResults();
        EXPECT_EQ(search->getSearchRowsFound(id), std::optional<std::int64_t>(c.stored));
    }
}

}  // namespace
