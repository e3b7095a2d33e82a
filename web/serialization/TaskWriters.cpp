/*
 * Writes task records, purge results and event counters as one object each, straight into the
 * caller's serializer. The task writers share beginTask, which opens the object and leaves it
 * open; each then adds what is particular to its task and closes it. Members come out in the order
 * of the calls, and nothing is kept between calls. Each public writer returns the serializer it
 * was given, so that calls can be chained.
 */
#include "web/serialization/TaskWriters.h"

#include <cstdint>
#include <utility>

#include "common/serialization/ISerializer.h"
#include "common/vocabulary/tasks/TaskVocabulary.h"
#include "web/serialization/SharedValueWriters.h"

namespace web
{
namespace task_writers_detail
{

// Returns with the object still open: the caller adds its own members, if it has some, and must
// call endObject. A caller that called beginObject as well would start a second object where a
// member name is due.
void beginTask(utils::ISerializer& serializer, const da::BackgroundTaskInfo& task)
{
    serializer.beginObject();
    serializer.writeName("id");
    serializer.writeNumber(task.taskId);
    serializer.writeName("type");
    // The cast fixes the argument's type as BackgroundTaskType, whatever type the record stores,
    // and so decides which writeNumber is chosen.
    serializer.writeNumber(static_cast<da::BackgroundTaskType>(task.taskType));
    serializer.writeName("name");
    serializer.writeString(task.name);
    serializer.writeName("state");
    serializer.writeNumber(task.state);
    serializer.writeName("creatorName");
    // The names differ on purpose of output: the record's authorName goes out as creatorName, so
    // renaming the field must not change the string.
    serializer.writeString(task.authorName);
    serializer.writeName("created");
    serializer.writeDateTime(task.creationTime);
    serializer.writeName("progress");
    serializer.writeNumber(task.progress);
}

}  // namespace task_writers_detail

utils::ISerializer& serializeRuleMatchingTask(utils::ISerializer& serializer, const da::RuleMatchingTaskInfo& task)
{
    task_writers_detail::beginTask(serializer, task);
    serializer.writeName("fromDate");
    serializer.writeDateTime(task.fromDate);
    serializer.writeName("toDate");
    serializer.writeDateTime(task.toDate);
    serializer.writeName("groupId");
    serializer.writeNumber(task.groupId);
    serializer.writeName("groupName");
    serializer.writeString(task.groupName);
    serializer.writeName("maxAlarms");
    serializer.writeNumber(task.maxAlarms);
    serializer.writeName("globalAlarms");
    writeBool(serializer, task.globalAlarms);
    serializer.writeName("ignoreExclusions");
    writeBool(serializer, task.ignoreExclusions);
    // The console shows the rules by family: a rule's versions are one rule to the user.
    serializer.writeName("rules");
    writeIntArray(serializer, task.ruleFamilyIds);
    serializer.writeName("alarmsRaised");
    serializer.writeNumber(task.alarmsRaised);
    serializer.writeName("totalAlarms");
    serializer.writeNumber(task.totalAlarms);
    serializer.writeName("currentObjectId");
    serializer.writeNumber(task.currentObjectId);
    serializer.endObject();
    return serializer;
}

utils::ISerializer& serializeSearchTask(utils::ISerializer& serializer, const da::SearchTaskInfo& task)
{
    task_writers_detail::beginTask(serializer, task);
    serializer.writeName("fromDate");
    // Both ends of the range go through the optional writer, where the rule matching task writes
    // its dates directly.
    writeOptionalDateTime(serializer, task.fromDate);
    serializer.writeName("toDate");
    writeOptionalDateTime(serializer, task.toDate);
    serializer.writeName("groupId");
    serializer.writeNumber(task.groupId);
    serializer.writeName("query");
    serializer.writeString(task.query);
    serializer.writeName("itemsFound");
    serializer.writeNumber(task.itemsFound);
    serializer.writeName("flags");
    serializer.writeNumber(task.flags);
    serializer.endObject();
    return serializer;
}

utils::ISerializer& serializeResolveExclusionsTask(utils::ISerializer& serializer,
                                                   const da::ResolveExclusionsTaskInfo& task)
{
    task_writers_detail::beginTask(serializer, task);
    // This task adds nothing to the shared members, but the object beginTask opened still has to
    // be closed here.
    serializer.endObject();
    return serializer;
}

// Opens its own object, since a purge run has none of the shared task members. Some fields change
// name on the way: endTime becomes "stop" and statusText "message".
utils::ISerializer& serializePurgeStats(utils::ISerializer& serializer, const da::PurgeStats& stats)
{
    serializer.beginObject();
    serializer.writeName("start");
    serializer.writeDateTime(stats.startTime);
    serializer.writeName("stop");
    serializer.writeDateTime(stats.endTime);
    serializer.writeName("message");
    serializer.writeString(stats.statusText);
    serializer.writeName("status");
    serializer.writeNumber(stats.status);
    serializer.endObject();
    return serializer;
}

// Driven by a table: with tcp at 3 and the others at 0, the loop writes "numOfTcpEvents" as 3 and
// the other names as 0.
utils::ISerializer& serializeEventTypeCounters(utils::ISerializer& serializer, const da::EventTypeCounters& counters)
{
    // The order of the rows is the order of the output. Holding the values as 64-bit numbers lets
    // one loop write them all, and a new counter needs just a new row.
    const std::pair<const char*, std::uint64_t> members[] = {
        {"numOfFilesystemEvents", counters.filesystem},
        {"numOfRegistryEvents", counters.registry},
        {"numOfTcpEvents", counters.tcp},
        {"numOfHttpEvents", counters.http},
        {"numOfDnsEvents", counters.dns},
        {"numOfCodeInjectionEvents", counters.codeInjection},
        {"numOfOpenProcessEvents", counters.openProcess},
        {"numOfUserActivityEvents", counters.userActivity},
        {"numOfAmsiEvents", counters.amsi},
        {"numOfWmiEvents", counters.wmi},
        {"numOfDllLoadEvents", counters.dllLoad},
        {"numOfModuleDropEvents", counters.moduleDrop},
        {"numOfDriverEvents", counters.driver},
        {"numOfSystemApiCallEvents", counters.systemApiCall},
        // Singular, as the settings page reads it.
        {"numOfBehavioralEvent", counters.behavioral},
    };
    serializer.beginObject();
    for (const auto& [name, value] : members)
    {
        serializer.writeName(name);
        serializer.writeNumber(value);
    }
    serializer.endObject();
    return serializer;
}

}  // namespace web
