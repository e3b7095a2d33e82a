#pragma once

#include <cstdint>
#include <memory_resource>
#include <string_view>

#include "events/stored/ModuleMetadataFlags.h"

class IReporting;
class ISqlStatementsHandler;

namespace utils
{
class ConfigurationManager;
}

namespace dbc
{
class Connection;
}

namespace events
{
class IEventsConsumer;
}

namespace da
{

class EventFilterSet;
class IEventReadingStages;

// The event-reading operations of the data access: each creates a stored-event reader on the calling
// thread's connection for one read or count and destroys it afterwards. They live here rather than in
// the data-access façade because the reader rebuilds event objects, which the database layer below the
// event model cannot include. The stages (additional data, processes, module metadata, delivery, with
// the module information cache they refresh) come from the caller.
class StoredEventsAccess
{
public:
    // configuration may be null: defaults.
    StoredEventsAccess(IReporting& reporting, dbc::Connection& connection, const ISqlStatementsHandler& statements,
                       const utils::ConfigurationManager* configuration, IEventReadingStages& stages);

    // upstream: the memory the reader's arena takes from; null for the process's default resource.
    bool readEvents(events::IEventsConsumer& consumer, std::uint64_t* count, const EventFilterSet& filters,
                    std::string_view queryHint, ModuleMetadataFlags flags,
                    std::pmr::memory_resource* upstream = nullptr);
    // Module metadata and metadata events (flags 3), the default memory resource.
    bool readEventsWithDefaults(events::IEventsConsumer& consumer, std::uint64_t* count, const EventFilterSet& filters,
                                std::string_view queryHint);
    bool getEventsCount(std::uint64_t& count, const EventFilterSet& filters, std::string_view queryHint);

private:
    IReporting& m_reporting;
    dbc::Connection& m_connection;
    const ISqlStatementsHandler& m_statements;
    const utils::ConfigurationManager* m_configuration;
    IEventReadingStages& m_stages;
};

}  // namespace da
