#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "eventwriter/PathTokens.h"
#include "eventwriter/ProcessReference.h"

namespace eventwriter
{
class ProcessCache;
}  // namespace eventwriter

namespace dbc
{
class SqlBulkSerializer;
}  // namespace dbc

namespace eventwriter
{
class UserReference;
}  // namespace eventwriter

namespace eventwriter
{

// A command line shared by every holder of the same text: the process cache keys its ids by the text.
using CommandLineHandle = std::shared_ptr<const std::u16string>;

// Told of every command line a new process row names, with the time the process was seen.
using LastUsedCommandLineSink = std::function<void(std::int64_t commandLineId, utils::TimePoint time)>;

// A process first seen in this writer's bundles. It gets its id from the process id allocator and its
// row from one bulk load per batch; until it is stored it keeps what that row needs in its details.
class NewProcessReference : public ProcessReference
{
public:
    struct NewProcessDetails
    {
        utils::TimePoint eventTime;
        std::int64_t pid = 0;
        PathTokens image;
        std::shared_ptr<UserReference> owner;
        CommandLineHandle commandLine;
        PathTokens currentDirectory;
        std::optional<std::uint32_t> integrityLevel;
        utils::TimePoint startTime;
        std::optional<utils::TimePoint> endTime;
        // Set by the process-end step together with the end time.
        std::uint8_t endFlag = 0;
        PathTokens linkFile;
        std::optional<std::array<std::uint8_t, 16>> uuid;
        std::optional<std::uint64_t> logonId;
    };

    NewProcessReference(std::shared_ptr<ProcessReference> parent, std::shared_ptr<ModuleReference> module,
                        utils::TimePoint eventTime, std::int64_t pid, PathTokens image,
                        std::shared_ptr<UserReference> owner, CommandLineHandle commandLine,
                        PathTokens currentDirectory, std::optional<std::uint32_t> integrityLevel,
                        utils::TimePoint startTime, PathTokens linkFile,
                        std::optional<std::array<std::uint8_t, 16>> uuid, std::optional<std::uint64_t> logonId,
                        bool used, std::uint64_t sequence);

    // The 27 columns of the processes bulk row, joined by ",".
    static const std::string& bulkColumns();

    std::shared_ptr<ProcessReference> getParent() const override { return m_parent; }
    std::int32_t getDepth() const override { return depth; }
    std::shared_ptr<ModuleReference> getModule() const override { return m_module; }
    void hideCommandLine() override;
    void markUsed() override { m_used = true; }
    bool isUsed() const override { return m_used; }
    std::shared_ptr<ProcessReference> getExecPredecessor() const override { return nullptr; }
    std::shared_ptr<ProcessReference> getReplacedImage() const override { return nullptr; }
    bool isNew() const override { return true; }
    bool isStored() const override { return m_stored; }
    void keepPendingRecords(const SqlEventRecords& queue, KeptEventRecords& store) override;
    void adoptKeptRecords() override;

    // The id of the command line: from the cache, else stored through PROC_INSERT_CMDLINE (a line longer
    // than 16,384 UTF-16 units is cut first, never inside a surrogate pair). SqlWriterError "Failed to
    // insert cmdline" when the procedure gives no row.
    std::int64_t getCommandLineId(dbc::Connection& connection, const dbc::ISqlStatementsHandler& statements,
                                  ProcessCache& cache);
    // Writes the process's row of the processes bulk file; the id must be assigned.
    void writeBulkRow(dbc::SqlBulkSerializer& serializer, dbc::Connection& connection,
                      const dbc::ISqlStatementsHandler& statements, ProcessCache& cache, std::int32_t computerId,
                      const LastUsedCommandLineSink& lastUsed);
    // After the bulk load: the process is stored and its details are released.
    void markStored();

    // Null once the process is stored.
    NewProcessDetails* details() noexcept { return m_details.get(); }
    const NewProcessDetails* details() const noexcept { return m_details.get(); }
    std::uint64_t sequence() const noexcept { return m_sequence; }
    PendingRecord& pendingRecord(PendingSlot slot) noexcept { return m_pending[slot]; }

private:
    std::shared_ptr<ProcessReference> m_parent;
    std::shared_ptr<ModuleReference> m_module;
    std::unique_ptr<NewProcessDetails> m_details;
    bool m_stored = false;
    bool m_used;
    std::uint64_t m_sequence;
    std::array<PendingRecord, kPendingSlots> m_pending{};
};

}  // namespace eventwriter
