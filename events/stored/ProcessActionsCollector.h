#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

#include "db/access/ActivitySummary.h"
#include "events/model/IEventsConsumer.h"

namespace da
{

class EventFilterSet;
class StoredEventsAccess;

// Reads a stored process's row; false when it cannot be read.
using ProcessFetch = std::function<bool(Process* process, std::int64_t processId)>;

// Collects what the processes of a stream of stored events did, in seven lists keyed by the file, key,
// address, URL or name acted on: registry keys modified, files modified, files read, network connections,
// URLs, dropped executables and DNS resolutions. Keys that differ only in the letter case of A-Z share an
// entry, which keeps the first spelling seen. Events of other kinds, and of kinds that change nothing,
// are passed over.
class ProcessActionsCollector : public events::IEventsConsumer
{
public:
    struct CaseInsensitiveLess
    {
        bool operator()(const std::string& left, const std::string& right) const noexcept;
    };
    struct ProcessCount
    {
        std::uint32_t count = 0;
        std::set<std::string> parameters;
    };
    struct Entry
    {
        // By the process's database id.
        std::unordered_map<std::int64_t, ProcessCount> processes;
        std::int64_t firstEventId = 0;
    };
    using List = std::map<std::string, Entry, CaseInsensitiveLess>;

    bool consume(events::BaseEvent& event) override;

    // The lists as the console shows them, each process completed from its stored row (read once per
    // process); false at the first process that cannot be read.
    bool convert(ActivitySummary& summary, const ProcessFetch& fetch) const;

    List registryModifications;
    List fileModifications;
    List fileReads;
    List networkConnections;
    List urlConnections;
    List droppedExecutables;
    List dnsResolutions;
};

// The actions of the events the filters select, and with count their number; false when reading,
// counting or completing a process fails.
bool getActions(StoredEventsAccess& events, ActivitySummary& actions, std::uint64_t* count,
                const EventFilterSet& filters, std::string_view queryHint, const ProcessFetch& fetch);

}  // namespace da
