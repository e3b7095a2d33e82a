#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <optional>
#include <vector>

#include "common/utils/Ticks.h"
#include "eventwriter/SqlEventRecord.h"

namespace dbc
{
class ISqlStatementsHandler;
}  // namespace dbc
namespace eventwriter
{
class ModuleReference;
}  // namespace eventwriter

namespace events
{
struct ProcessInfo;
}  // namespace events

namespace dbc
{
class Connection;
}

// The event records a process not stored yet keeps for the next writer of its computer, in the process
// cache's own memory.
using KeptEventRecords = std::pmr::vector<eventwriter::SqlEventRecord>;

// One process row while the writer works on a computer's bundles. Existing processes carry the id the
// database gave them; new processes get theirs from the process id allocator when their batch loads
// them. Used by one writer thread at a time.
class ProcessReference
{
public:
    // The stored row of a process as GET_LAST_PROCESS_INFO(_BY_UUID) gives it.
    struct StoredRow
    {
        std::int64_t id = -1;
        std::int64_t parentId = -1;
        std::int32_t depth = 0;
        bool ended = false;
        std::int32_t flags = 0;
        bool hasStoredEnd = false;
    };

    // The three event records a new process may wait to write: its start event, its start as recorded
    // through its parent, its end event.
    enum PendingSlot : std::size_t
    {
        StartRecord = 0,
        StartThroughParentRecord = 1,
        EndRecord = 2,
    };
    static constexpr std::size_t kPendingSlots = 3;

    struct PendingRecord
    {
        // Position in the worker's record queue.
        std::optional<std::size_t> queuePosition;
        // Index in the process cache's kept store while the record waits there.
        std::optional<std::size_t> keptIndex;
    };

    // Flag values of the process row.
    static constexpr std::int32_t kFlagScriptHost = 1;
    static constexpr std::int32_t kFlagCompromised = 2;
    static constexpr std::int32_t kFlagInfoMarker = 4;

    virtual ~ProcessReference() = default;
    virtual std::int64_t getId() const { return id; }
    virtual std::shared_ptr<ProcessReference> getParent() const = 0;
    virtual std::int32_t getDepth() const = 0;
    virtual std::shared_ptr<eventwriter::ModuleReference> getModule() const = 0;
    virtual void hideCommandLine() = 0;
    // Marks this reference and every ancestor reachable through getParent.
    virtual void markUsedWithAncestors();
    virtual void markUsed() = 0;
    virtual bool isUsed() const = 0;
    virtual std::shared_ptr<ProcessReference> getExecPredecessor() const = 0;
    virtual std::shared_ptr<ProcessReference> getReplacedImage() const = 0;
    virtual bool isNew() const = 0;
    virtual bool isStored() const = 0;
    // Copies the records this process still waits to write from the worker's queue into the kept store.
    virtual void keepPendingRecords(const eventwriter::SqlEventRecords& queue, KeptEventRecords& store) = 0;
    // After the kept store was appended to a new worker's empty queue: kept indexes become positions.
    virtual void adoptKeptRecords() = 0;

    // The database's part of the worker's running-process lookup: by UUID first (a UUID of 16 zero bytes
    // is looked up as NULL), then by pid, computer, module and start time. Empty without a row.
    static std::optional<StoredRow> findStored(dbc::Connection& connection,
                                               const dbc::ISqlStatementsHandler& statements,
                                               const events::ProcessInfo& info, std::int32_t computerId,
                                               std::int64_t moduleId);

    std::int64_t id = -1;
    std::int32_t flags = 0;
    bool alarm = false;
    // -1 until the process cache takes the reference, then the process key number of its info.
    std::int64_t cacheKey = -1;
    std::int32_t depth = 0;
};
