/*
 * Pins the JSON text of the background task writers and of the event counters, character by
 * character. A task is built with the shared values from commonTask, handed to throughVisitor, and
 * dispatched by its own accept call to the visit overload that runs the matching writer. The
 * result is compared with common(), which supplies the start of the text, plus the members of that
 * task class. Since whole strings are compared, a change in member order, spacing or null handling
 * fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "db/access/BackgroundTaskVisitor.h"
#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/TaskWriters.h"

namespace domain_writers_test
{

// Fills the members that the three task classes share with the same values that common() spells
// out as text. The two functions have to be changed together: progress 40 here is "progress": 40
// there, and Running is expected as state 1.
template <typename Task>
Task commonTask(std::int32_t id)
{
    Task task;
    task.taskId = id;
    task.name = "task " + std::to_string(id);
    task.state = da::BackgroundTaskState::Running;
    task.authorName = "alice";
    task.creationTime = utcTime(2024, 1, 1, 0, 0, 0);
    task.progress = 40;
    return task;
}

// Returns an object that is still open: it starts with a brace and stops after the progress value.
// The caller appends the task's own members, if it has some, and the closing brace.
std::string common(std::int32_t id, int type)
{
    return R"({"id": )" + std::to_string(id) + R"(,"type": )" + std::to_string(type) + R"(,"name": "task )" +
           std::to_string(id) +
           R"(","state": 1,"creatorName": "alice","created": "2024-01-01T00:00:00Z","progress": 40)";
}

// What the console's task handler does: the task picks the writer of its own class.
class DomainTaskWritingVisitor : public da::BackgroundTaskVisitor
{
public:
    explicit DomainTaskWritingVisitor(utils::ISerializer& serializer) : m_serializer(serializer) {}
    void visit(const da::ResolveExclusionsTaskInfo& task) override
    {
        web::serializeResolveExclusionsTask(m_serializer, task);
    }
    void visit(const da::SearchTaskInfo& task) override { web::serializeSearchTask(m_serializer, task); }
    void visit(const da::RuleMatchingTaskInfo& task) override { web::serializeRuleMatchingTask(m_serializer, task); }

private:
    utils::ISerializer& m_serializer;
};

// Takes the base class on purpose. The writer is chosen by the run-time class inside accept, so a
// task that accepted as the wrong class would show up as wrong JSON.
std::string throughVisitor(const da::BackgroundTaskInfo& task)
{
    return compactJson([&](utils::ISerializer& s) {
        DomainTaskWritingVisitor visitor(s);
        task.accept(visitor);
    });
}

TEST(DomainTaskWritersTest, EachTaskWritesTheCommonMembersThenItsOwn)
{
    auto matching = commonTask<da::RuleMatchingTaskInfo>(1);
    matching.fromDate = utcTime(2023, 12, 1, 0, 0, 0);
    matching.groupId = 4;
    matching.groupName = "Lab";
    matching.maxAlarms = 100;
    matching.ignoreExclusions = true;
    // The two lists differ so that the text tells which one was written: "rules" is expected as
    // [3,5], the family ids, and not as [30,50].
    matching.rules = {30, 50};
    matching.ruleFamilyIds = {3, 5};
    // Larger than 32 bits can hold, so a narrowed id would change the digits.
    matching.currentObjectId = 9000000000;
    EXPECT_EQ(throughVisitor(matching),
              common(1, 1) + R"(,"fromDate": "2023-12-01T00:00:00Z","toDate": null,"groupId": 4,"groupName": "Lab",)"
                             R"("maxAlarms": 100,"globalAlarms": false,"ignoreExclusions": true,"rules": [3,5],)"
                             R"("alarmsRaised": 0,"totalAlarms": 0,"currentObjectId": 9000000000})");

    auto search = commonTask<da::SearchTaskInfo>(2);
    search.query = "cmd \"x\"";
    search.itemsFound = 3;
    search.flags = 65535;
    EXPECT_EQ(throughVisitor(search), common(2, 2) + R"(,"fromDate": null,"toDate": null,"groupId": 0,)"
                                                     R"("query": "cmd \"x\"","itemsFound": 3,"flags": 65535})");
    search.fromDate = utcTime(2024, 2, 1, 0, 0, 0);
    search.toDate = std::tm{};  // present but unset: still null
    EXPECT_NE(throughVisitor(search).find(R"("fromDate": "2024-02-01T00:00:00Z","toDate": null,)"), std::string::npos);

    // A task class with no members of its own: the common part is closed at once. Its type is 4,
    // although it is the third class tested.
    EXPECT_EQ(throughVisitor(commonTask<da::ResolveExclusionsTaskInfo>(3)), common(3, 4) + "}");
}

TEST(DomainTaskWritersTest, TheSettingsPageCountersAlwaysHaveFifteenMembers)
{
    da::EventTypeCounters counters;
    counters.filesystem = 1;
    // The largest unsigned 64-bit value. A writer that went through a signed type would print -1,
    // and one that went through a double would lose digits. Counters left unset are expected as 0,
    // not left out.
    counters.behavioral = 18446744073709551615ull;
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeEventTypeCounters(s, counters); }),
              R"({"numOfFilesystemEvents": 1,"numOfRegistryEvents": 0,"numOfTcpEvents": 0,"numOfHttpEvents": 0,)"
              R"("numOfDnsEvents": 0,"numOfCodeInjectionEvents": 0,"numOfOpenProcessEvents": 0,)"
              R"("numOfUserActivityEvents": 0,"numOfAmsiEvents": 0,"numOfWmiEvents": 0,"numOfDllLoadEvents": 0,)"
              R"("numOfModuleDropEvents": 0,"numOfDriverEvents": 0,"numOfSystemApiCallEvents": 0,)"
              R"("numOfBehavioralEvent": 18446744073709551615})");
}

}  // namespace domain_writers_test
