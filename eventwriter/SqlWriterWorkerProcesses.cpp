/*
 * Turns the process events of a batch into event rows and pending database changes, then writes
 * those changes out. The visits resolve each event's processes through the process cache to shared
 * references, append rows to eventRecords, and collect ends, scripts, flags and access rows in
 * containers of the worker. filterNewProcesses then decides which new processes are kept, uploads
 * them and gives them their ids. The save methods read those ids and empty their containers, so
 * they belong after it: for many of them an id of -1 means there is nothing to write.
 */
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/reporting/IReporting.h"
#include "common/utils/DateTimeText.h"
#include "common/utils/ITimeSource.h"
#include "db/Connection.h"
#include "db/PreparedStatement.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/bulk/BulkLoadFile.h"
#include "db/bulk/SqlBulkSerializer.h"
#include "db/groups/INode.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlIdentifier.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/opcodes/GetOperationCodeVisitor.h"
#include "eventwriter/ExistingProcessReference.h"
#include "eventwriter/IdAllocator.h"
#include "eventwriter/ModuleReference.h"
#include "eventwriter/NewPosixExecProcessReference.h"
#include "eventwriter/NewProcessReference.h"
#include "eventwriter/PathTokenReference.h"
#include "eventwriter/ProcessCache.h"
#include "eventwriter/ProcessReference.h"
#include "eventwriter/SqlValueRenderer.h"
#include "eventwriter/SqlWriterWorker.h"
#include "eventwriter/UserReference.h"
#include "eventwriter/delayed/ISqlLastUsedCmdLinesWriter.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"

using events::ProcessInfo;

namespace eventwriter::writer_processes_detail
{

// Process-event types of the agent.
constexpr std::int32_t kProcessStarted = 1;
constexpr std::int32_t kProcessTerminated = 2;
constexpr std::int32_t kProcessFoundRunning = 3;
constexpr std::int32_t kProcessStillRunning = 4;
constexpr std::int32_t kProcessCreated = 5;
constexpr std::int32_t kProcessFoundCreated = 6;
constexpr std::int32_t kProcessExec = 40;

// End kinds of a recorded process end.
constexpr std::int32_t kEndStillRunning = 0;
constexpr std::int32_t kEndTerminated = 1;
// Marks the end of an image that an exec replaced while the pid lived on. recordProcessEnd files
// such an end under the event's parent instead of the event's process.
constexpr std::int32_t kEndExec = 2;

// Detail kinds of the rows of this file.
constexpr std::int32_t kDetailImagePath = 4;
constexpr std::int32_t kDetailInjectionType = 9;

constexpr std::uint8_t kOpenProcessCode = 15;
// The row a start adds under the child differs from the parent's row by this much (modulo 256).
constexpr std::uint8_t kChildRowOffset = 56;

constexpr const char* kProcessAccessTable = "events_process_access";
// The order has to match the order in which saveProcessAccess serializes its three values: event
// id, time, access.
constexpr const char* kProcessAccessColumns = "eventId,timestamp,access";
constexpr const char* kLastUsedTable = "processesToUpdate_temp";
// The column definitions of the temporary table that saveLastUsedProcesses fills. A DATE holds the
// day only, so sightings of one day are equal once they are in it.
constexpr const char* kLastUsedColumns = "processId BIGINT, lastused DATE";
// The lifetimes of the worker's own process cache, used when it was given none of its computer.
constexpr std::int64_t kOwnCacheProcessLifetime = ProcessCache::kDefaultProcessLifetime;
constexpr std::int64_t kOwnCacheCommandLineLifetime = ProcessCache::kDefaultCommandLineLifetime;

// Times travel through the worker as a raw count since the clock's epoch; timeOf is the way back.
std::int64_t ticksOf(utils::TimePoint time) noexcept
{
    return time.time_since_epoch().count();
}

utils::TimePoint timeOf(std::int64_t ticks) noexcept
{
    return utils::TimePoint(utils::Ticks(ticks));
}

// A path detail: the location kind in the slot, the directory part and the file name.
SqlEventRecord::Detail pathDetail(std::pmr::memory_resource* memory, std::int32_t kind,
                                  const events::PrefixedPath& path)
{
    // The detail allocates from the given memory resource, so that resource has to outlive the
    // detail and the row that takes it.
    SqlEventRecord::Detail detail(memory);
    detail.kind = kind;
    detail.locationKind = static_cast<std::uint16_t>(path.kind);
    const std::u16string_view directory = PathTokens::directoryPart(path);
    const std::u16string_view fileName = PathTokens::fileNamePart(path);
    detail.firstText.assign(directory.begin(), directory.end());
    detail.secondText.assign(fileName.begin(), fileName.end());
    return detail;
}

SqlEventRecord::Detail imageDetail(std::pmr::memory_resource* memory, const ProcessInfo* info)
{
    // Without a process the row still gets an image path detail, with its kind set and its texts
    // left empty, so the kind of detail does not depend on whether the process is known.
    if (!info)
    {
        SqlEventRecord::Detail detail(memory);
        detail.kind = kDetailImagePath;
        return detail;
    }
    return pathDetail(memory, kDetailImagePath, info->imagePath);
}

// Both parts count: a path with a location kind but no relative text is not empty, and neither is
// plain text with kind 0. getProcessReference uses this to leave the tokens of absent paths unset.
bool emptyPath(const events::PrefixedPath& path) noexcept
{
    return path.kind == 0 && path.relativePath().empty();
}

// A worker without a node writes computer id 0. The node's id is narrowed to 32 bits here.
std::int32_t computerIdOf(const std::shared_ptr<groups::INode>& node)
{
    return node ? static_cast<std::int32_t>(node->getId()) : 0;
}

// Gives a plain pointer that owns nothing, so the caller has to keep the shared reference while
// using it. Null covers three cases: no reference, one that is not new, and one of another type.
NewProcessReference* asNew(const std::shared_ptr<ProcessReference>& process) noexcept
{
    return process && process->isNew() ? dynamic_cast<NewProcessReference*>(process.get()) : nullptr;
}

// "No process" has two forms, a null pointer and the one shared placeholder object. Code that
// changes a reference or keys a container by it asks here first, because a change to the
// placeholder would show up for every event without a process.
bool isNoProcess(const std::shared_ptr<ProcessReference>& process) noexcept
{
    return !process || process == noProcessReference();
}

void savePathToken(const std::shared_ptr<PathTokenReference>& token, dbc::Connection& connection,
                   const dbc::ISqlStatementsHandler& statements)
{
    if (token)
        token->save(connection, statements);
}

// A token without an id is one that saving would insert; one with an id is saved already.
bool tokenNeedsSave(const std::shared_ptr<PathTokenReference>& token)
{
    // The value -1 stands for "no id yet", here as well as for processes and stored events.
    return token && token->getId() == -1;
}

void forgetPathToken(const std::shared_ptr<PathTokenReference>& token)
{
    if (token)
        token->forgetId();
}

// The counters the process statistics row keeps, in the statement's order.
constexpr events::EventsCounter kStatisticsCounters[] = {
    events::EventsCounter_Connection, events::EventsCounter_TrafficSize, events::EventsCounter_TrafficInterval,
    events::EventsCounter_File,       events::EventsCounter_Registry,    events::EventsCounter_ModuleDrop,
    events::EventsCounter_Subprocess,
};
// Derived from the array above, so a counter added there widens StatisticsRow and the placeholder
// arithmetic of saveProcessStatistics along with it. The SQL statement has to gain a placeholder
// by hand.
constexpr std::size_t kStatisticsCounterCount = std::size(kStatisticsCounters);

struct StatisticsRow
{
    std::int64_t processId;
    // Position i holds the counter named by kStatisticsCounters[i], not the one whose enum value
    // is i.
    std::array<std::uint64_t, kStatisticsCounterCount> counters;
};

// One planned update of a stored process, copied out of processEnds before the transaction so that
// a repeated attempt binds the same values. The last field is 0 for a process still running and 1
// for one that terminated or was replaced by an exec.
struct EndUpdate
{
    std::int64_t processId;
    std::int64_t endTime;
    std::int32_t ended;
};

// The rule that marked a process compromised; -1 when the mark names none.
std::int32_t markingRule(const events::BaseEvent* mark)
{
    // The cast yields null both for a missing mark and for an event of another type, so both end
    // up as -1.
    const auto* compromised = dynamic_cast<const events::MarkAsCompromisedEvent*>(mark);
    return compromised ? compromised->ruleId : -1;
}

// The statistics rows that go to the database in one statement.
constexpr std::size_t kStatisticsRowsPerStatement = 500;

// The catalogue's one-row statement with its list of placeholders repeated for `rows` rows; none when its
// text has no such list to repeat (the caller then writes row by row).
std::optional<dbc::SqlRequest> repeatedValuesRequest(const dbc::SqlRequest& single, std::size_t rows)
{
    // Example: "... VALUES (?, ?) ON ..." with rows = 3 becomes "... VALUES (?, ?), (?, ?), (?, ?)
    // ON ...". The text after the list is kept as it was. rows has to be at least 1, because rows
    // - 1 is computed unsigned below.
    const std::string& text = single.text;
    const std::size_t values = text.find(" VALUES (");
    if (values == std::string::npos)
        return std::nullopt;
    // The searched text is nine characters long and ends in the parenthesis, so adding 8 lands on
    // the parenthesis itself and the tuple includes it.
    const std::size_t open = values + 8;
    const std::size_t close = text.find(')', open);
    if (close == std::string::npos)
        return std::nullopt;
    const std::string_view tuple(text.data() + open, close + 1 - open);
    // Only bare placeholders may be repeated. In "(?, NOW())" the first closing parenthesis
    // belongs to the inner call, which would cut the tuple short; the letters in it make this
    // check refuse the text.
    if (tuple.find_first_not_of("(?, )") != std::string_view::npos)
        return std::nullopt;
    std::string repeated;
    // Exact size: each further row adds the tuple and the two characters of ", ".
    repeated.reserve(text.size() + (rows - 1) * (tuple.size() + 2));
    repeated.append(text, 0, close + 1);
    for (std::size_t row = 1; row < rows; ++row)
        repeated.append(", ").append(tuple);
    repeated.append(text, close + 1);
    return dbc::SqlRequest(single.statementId, std::move(repeated));
}

}  // namespace eventwriter::writer_processes_detail

namespace process_steps = eventwriter::writer_processes_detail;

// ---- Lookups -------------------------------------------------------------------------------------------

namespace eventwriter
{

// The cache of the computer wins when there is one. Otherwise the private cache is built on first
// use and then returned again, so a process added for one event can be found for the next.
ProcessCache& SqlWriterWorker::processCacheOrOwn()
{
    if (processCache)
        return *processCache;
    // A worker without its computer's cache (the extended rules' writers, tests) still needs one for the
    // processes of its own batches.
    if (!ownProcessCache)
        ownProcessCache = std::make_unique<ProcessCache>(process_steps::kOwnCacheProcessLifetime,
                                                         process_steps::kOwnCacheCommandLineLifetime,
                                                         ProcessCache::clockOf(timeSource));
    return *ownProcessCache;
}

std::shared_ptr<::ProcessReference> SqlWriterWorker::runningProcess(ProcessInfo& info, bool allowEnded)
{
    // The cache alone is not enough: a process that ended in this batch has already left it. The
    // lookup therefore also gets the pending ends and the list of ends to clear, which
    // saveProcessEnds works off later.
    return workerReferences.getRunningProcess(processCacheOrOwn(), processEnds, clearedProcessEnds, info, allowEnded);
}

void SqlWriterWorker::noteLastUsed(const std::shared_ptr<::ProcessReference>& process, std::int64_t time)
{
    if (process_steps::isNoProcess(process))
        return;
    // The first sighting of the batch is the one that counts.
    lastUsedProcesses.try_emplace(process, time);
}

// Finds the reference of a process or creates and caches a new one. The operation is the event
// type for the process an event introduces and 0 for any other mention. A start or an exec always
// creates; everything else tries the running process first. A null info gives the shared
// placeholder, so the result is never null on that path.
std::shared_ptr<::ProcessReference> SqlWriterWorker::getProcessReference(ProcessInfo* info, std::int64_t time,
                                                                         std::int32_t operation)
{
    if (!info)
        return eventwriter::noProcessReference();
    // Fetched once, so the lookups, the sequence number and the insertion below all work on the
    // same cache.
    ProcessCache& cache = processCacheOrOwn();

    std::shared_ptr<::ProcessReference> replaced;
    if (operation == process_steps::kProcessStarted)
    {
        // A start means any cached process under the same key is stale.
        cache.remove(info->uniqueIdentifier);
    }
    else if (operation == process_steps::kProcessExec)
    {
        // The replaced image has to be found before the remove below: if both images carry the
        // same identifier, the remove would take it out of the cache. visitProcessEvent resolves
        // the parent first, so the image is normally cached by then.
        if (info->parent)
            replaced = cache.find(*info->parent);
        cache.remove(info->uniqueIdentifier);
    }
    else if (auto running = runningProcess(*info, operation != process_steps::kProcessFoundRunning))
    {
        // Only a process that was already known is noted here. A new one carries its event time in
        // its own row instead.
        noteLastUsed(running, time);
        return running;
    }

    PathTokens image = workerReferences.getPathTokens(info->imagePath);
    // Has to come before the reference is built, because the image tokens are moved into it there
    // and the module needs the file name.
    auto module =
        workerReferences.getOrCreateModule(info->imageIdentity, info->fakeHash, info->isSystem, image.fileName);
    // An owner with neither a sid nor a name gets the shared null user, so no user is looked up or
    // stored for it.
    std::shared_ptr<UserReference> owner = info->owner.sid.empty() && info->owner.userName.empty()
                                               ? nullUserReference()
                                               : workerReferences.getUserReference(info->owner);
    PathTokens currentDirectory;
    if (!process_steps::emptyPath(info->workingDirectory))
        currentDirectory = workerReferences.getPathTokens(info->workingDirectory);
    PathTokens linkFile;
    if (!process_steps::emptyPath(info->shortcutPath))
        linkFile = workerReferences.getPathTokens(info->shortcutPath);

    // The parent is looked up but not created here. A parent that is not cached leaves the process
    // with the placeholder as its parent, which is why visitProcessEvent asks for the parent's
    // reference before the child's.
    std::shared_ptr<::ProcessReference> parent;
    const bool exec = operation == process_steps::kProcessExec && info->parent;
    if (exec)
        parent = replaced;
    else if (info->parent)
        parent = runningProcess(*info->parent, true);
    if (parent)
        noteLastUsed(parent, time);
    else
        parent = eventwriter::noProcessReference();

    // The length is passed along with the data, so the copy does not depend on a terminating null
    // and keeps any null inside the text.
    auto commandLine = std::make_shared<const std::u16string>(info->commandLine.data(), info->commandLine.size());
    std::optional<std::array<std::uint8_t, 16>> uuid;
    if (info->uuid)
    {
        std::array<std::uint8_t, 16> bytes{};
        std::copy(info->uuid->begin(), info->uuid->end(), bytes.begin());
        uuid = bytes;
    }
    // Without the filter every new process counts as used.
    const bool used = !filterProcessesWithoutEvents;
    // The event's time is passed separately from info->startTime: a process found running, or
    // first met through some other event, started before it was seen.
    const utils::TimePoint eventTime = process_steps::timeOf(time);
    std::shared_ptr<eventwriter::NewProcessReference> created;
    if (exec)
        created = std::allocate_shared<eventwriter::NewPosixExecProcessReference>(
            vqalloc::track::LoggingAllocator<eventwriter::NewPosixExecProcessReference>{}, info->isSelfParented(),
            parent, module, eventTime, static_cast<std::int64_t>(info->pid), std::move(image), std::move(owner),
            std::move(commandLine), std::move(currentDirectory), info->integrityLevel, info->startTime,
            std::move(linkFile), uuid, info->logonId, used, cache.nextSequence());
    else
        created = std::allocate_shared<eventwriter::NewProcessReference>(
            vqalloc::track::LoggingAllocator<eventwriter::NewProcessReference>{}, parent, module, eventTime,
            static_cast<std::int64_t>(info->pid), std::move(image), std::move(owner), std::move(commandLine),
            std::move(currentDirectory), info->integrityLevel, info->startTime, std::move(linkFile), uuid,
            info->logonId, used, cache.nextSequence());
    // Set directly on the flags, without an entry in processFlags, since the process has no stored
    // row yet that would need an update.
    if (info->performanceExcluded)
        created->flags |= ::ProcessReference::kFlagInfoMarker;
    // From here on later events of the batch find this reference through runningProcess instead of
    // creating a second one.
    cache.add(*info, created);
    // The image module was seen starting a process.
    if (module)
        moduleStatistics.add(module, time, created, true);
    return created;
}

// For processes that an event singles out. Marking the process and its ancestors as used carries
// the whole chain through filterNewProcesses, so a kept process does not lose the parents that
// explain it.
std::shared_ptr<::ProcessReference> SqlWriterWorker::getMarkedProcessReference(ProcessInfo* info, std::int64_t time,
                                                                               bool alarm)
{
    auto process = getProcessReference(info, time, 0);
    // The shared no-process reference is never changed.
    if (process_steps::isNoProcess(process))
        return process;
    process->markUsedWithAncestors();
    if (alarm)
        process->alarm = true;
    return process;
}

// Notes the end of a process, with the row of the ending event given by its index. A process whose
// row is not uploaded yet takes the end into that row; any other is left to saveProcessEnds. A
// null process or an index outside eventRecords is ignored.
void SqlWriterWorker::recordProcessEnd(std::size_t rowIndex, const std::shared_ptr<::ProcessReference>& process,
                                       std::int32_t endKind)
{
    if (!process || rowIndex >= eventRecords.size())
        return;
    eventwriter::SqlEventRecord& record = eventRecords[rowIndex];
    const std::int64_t endTime = record.eventTime();

    bool needsUpdate = true;
    // Null for a process that was loaded rather than created by the worker; its row exists, so
    // needsUpdate stays true.
    eventwriter::NewProcessReference* created = process_steps::asNew(process);
    if (created && !created->isStored() && created->details())
    {
        // The row is still to be loaded: it carries its end.
        created->details()->endTime = process_steps::timeOf(endTime);
        created->details()->endFlag = endKind != process_steps::kEndStillRunning ? 1 : 0;
        // Lets filterNewProcesses find this row again and store it if the process is kept after
        // all.
        created->pendingRecord(::ProcessReference::EndRecord).queuePosition = rowIndex;
        needsUpdate = false;
    }
    // Applies to stored new processes too: if the start row is still in this batch, the end row
    // copies its filter state. An end without its start, or a start without its end, would be
    // misleading.
    if (created)
    {
        // The end of a new process is stored exactly when its start is.
        const auto start = created->pendingRecord(::ProcessReference::StartRecord).queuePosition;
        if (start && *start < eventRecords.size())
            record.filtered = eventRecords[*start].filtered;
    }

    // The end of an exec is that of the image it replaced, which the event names as its parent.
    ProcessKey key{process->cacheKey, std::nullopt};
    if (const ProcessInfo* info = record.event ? record.event->process.get() : nullptr)
    {
        if (endKind == process_steps::kEndExec && info->parent)
            key = ProcessKey::of(*info->parent);
        else if (endKind != process_steps::kEndExec)
            key = ProcessKey::of(*info);
    }
    processEnds.emplace(std::move(key), ProcessEnd{process, endKind, endTime, needsUpdate});
}

// Called when a process starts under a parent. Only the first child of a script host is kept, and
// children that started before the host was flagged by visitScriptExecutedEvent are not picked up.
void SqlWriterWorker::trackScriptChild(const std::shared_ptr<::ProcessReference>& parent,
                                       const std::shared_ptr<::ProcessReference>& child)
{
    if (process_steps::isNoProcess(parent) || (parent->flags & ::ProcessReference::kFlagScriptHost) == 0)
        return;
    eventwriter::ScriptRecord& script = scripts[parent];
    if (!script.related)
        script.related = child;
}

// As with the child, the first one counts: a later url does not replace it. Processes that are not
// flagged as script hosts are ignored.
void SqlWriterWorker::trackScriptUrl(const std::shared_ptr<::ProcessReference>& process, std::u16string_view url)
{
    if (url.empty() || process_steps::isNoProcess(process) ||
        (process->flags & ::ProcessReference::kFlagScriptHost) == 0)
        return;
    eventwriter::ScriptRecord& script = scripts[process];
    if (script.url.empty())
        script.url = url;
}

// The statistics entry is created by the first event that counts for a process. An entry whose
// counters all stay zero is dropped again in saveProcessStatistics.
void SqlWriterWorker::feedProcessStatistics(const events::BaseEvent& event,
                                            const std::shared_ptr<::ProcessReference>& process)
{
    if (process_steps::isNoProcess(process))
        return;
    // Counting reads the event only.
    processStatistics[process].consume(const_cast<events::BaseEvent&>(event));
}

void SqlWriterWorker::countSubprocess(const std::shared_ptr<::ProcessReference>& process)
{
    if (process_steps::isNoProcess(process))
        return;
    ++processStatistics[process].counters()[events::EventsCounter_Subprocess];
}

// Returns true only for the call that sets the flag, so the caller can tell a first mark from a
// repeated one. The flag lives on the shared reference and therefore also holds back marks in
// later batches while that reference is in use.
bool SqlWriterWorker::markProcessCompromised(const std::shared_ptr<::ProcessReference>& process, std::int64_t rowIndex,
                                             events::EventPtr mark)
{
    if (process_steps::isNoProcess(process) || (process->flags & ::ProcessReference::kFlagCompromised) != 0)
        return false;
    process->flags |= ::ProcessReference::kFlagCompromised;
    processFlags.insert(process);
    // The row's index is kept, not its event id, since ids may not be known yet.
    // saveCompromisedProcesses resolves it.
    compromisedProcessRows.push_back(eventwriter::CompromisedProcessRow{rowIndex, process, std::move(mark)});
    return true;
}

void SqlWriterWorker::setProcessSuspiciousModules(const std::shared_ptr<::ProcessReference>& process,
                                                  std::shared_ptr<ProcessInfo> info)
{
    if (!process)
        return;
    // The newest info replaces an earlier one, unlike the script fields, where the first value
    // stays. A null info is stored as well and skipped when saving.
    processSuspiciousModules.insert_or_assign(process, std::move(info));
}

// Only the reference is queued. saveProcessesFlags reads the flags when it runs, so several
// changes to one process in a batch end in one value.
void SqlWriterWorker::markProcessFlagsChanged(const std::shared_ptr<::ProcessReference>& process)
{
    if (!process_steps::isNoProcess(process))
        processFlags.insert(process);
}

// ---- Visits --------------------------------------------------------------------------------------------

bool SqlWriterWorker::visitProcessEvent(events::ProcessEvent* event)
{
    const std::int32_t type = event->type;
    // These two types are refused before any pass looks at them: the false result is the only one
    // this method gives, and no row, reference or module lookup comes of them.
    if (type == process_steps::kProcessCreated || type == process_steps::kProcessFoundCreated)
        return false;
    const std::int64_t time = process_steps::ticksOf(event->timestamp);
    ProcessInfo* process = event->process.get();
    ProcessInfo* parent = process ? process->parent.get() : nullptr;
    // The types that bring a process, and so its image, into view. The module pass looks up
    // modules for these alone.
    const bool introduces = type == process_steps::kProcessStarted || type == process_steps::kProcessFoundRunning ||
                            type == process_steps::kProcessExec;

    if (mode == SqlSyncWriter::ModulePass)
    {
        if (introduces && process)
        {
            // The module pass touches modules only. No process reference is made here, so the
            // later event pass starts from an unchanged process cache.
            lookupModule(time, process->imageIdentity, process->fakeHash, process->isSystem, process->imagePath, 1);
            if (parent)
                lookupModule(time, parent->imageIdentity, parent->fakeHash, parent->isSystem, parent->imagePath, 1);
        }
        return true;
    }
    if (!eventPass())
        return true;

    const std::uint8_t code = events::getOperationCode(*event);
    switch (type)
    {
    case process_steps::kProcessStarted:
    case process_steps::kProcessFoundRunning: {
        // Parent before child: getProcessReference only looks the child's parent up, so the parent
        // has to be in the cache by then. It is asked for with operation 0 because this event does
        // not start it.
        auto parentReference = getProcessReference(parent, time, 0);
        auto child = getProcessReference(process, time, type);
        // The cast wraps modulo 256: a code of 60 gives 4, and a code of 10 gives 210.
        const auto childCode = static_cast<std::uint8_t>(code - process_steps::kChildRowOffset);
        // A start is stored twice, once from each side. This row belongs to the parent and shows
        // the child's image; the next one belongs to the child and shows the parent's.
        appendEventRow(*event, process_steps::imageDetail(getMemoryResource(), process), parentReference, child, code);
        // Has to be taken before the next append, since size() - 1 names the row added last.
        const std::size_t parentRow = eventRecords.size() - 1;
        if (parent)
        {
            appendEventRow(*event, process_steps::imageDetail(getMemoryResource(), parent), child, parentReference,
                           childCode);
            trackScriptChild(parentReference, child);
        }
        else
        {
            appendEventRow(*event, eventwriter::SqlEventRecord::Detail{}, child, nullptr, childCode);
        }
        const std::size_t childRow = eventRecords.size() - 1;
        // A reference that is already stored gets no row positions, because filterNewProcesses
        // will not decide about it again.
        if (eventwriter::NewProcessReference* created = process_steps::asNew(child); created && !created->isStored())
        {
            // The positions let filterNewProcesses turn both rows back on when the process is
            // kept, and let recordProcessEnd copy the start's filter state.
            created->pendingRecord(::ProcessReference::StartRecord).queuePosition = parentRow;
            created->pendingRecord(::ProcessReference::StartThroughParentRecord).queuePosition = childRow;
        }
        break;
    }
    case process_steps::kProcessTerminated:
    case process_steps::kProcessStillRunning: {
        // The reference is taken before the process leaves the cache below; afterwards the same
        // lookup could no longer rely on the cache.
        auto reference = getProcessReference(process, time, 0);
        appendEventRow(*event, eventwriter::SqlEventRecord::Detail{}, reference, nullptr, code);
        // A process still running is recorded like an end, but with its own kind, so its time is
        // stored while the ended flag stays 0.
        recordProcessEnd(eventRecords.size() - 1, reference,
                         type == process_steps::kProcessTerminated ? process_steps::kEndTerminated
                                                                   : process_steps::kEndStillRunning);
        if (process)
            processCacheOrOwn().remove(process->uniqueIdentifier);
        break;
    }
    case process_steps::kProcessExec: {
        // Resolving the old image first puts it in the cache, where the exec branch of
        // getProcessReference looks for it.
        auto parentReference = getProcessReference(parent, time, 0);
        auto reference = getProcessReference(process, time, process_steps::kProcessExec);
        appendEventRow(*event, process_steps::imageDetail(getMemoryResource(), process), parentReference, reference,
                       code);
        // An exec replaces the image under an unchanged pid, and only then has the old image
        // ended. With different pids the parent is another process that goes on running.
        if (parent && process && parent->pid == process->pid)
            recordProcessEnd(eventRecords.size() - 1, parentReference, process_steps::kEndExec);
        break;
    }
    default:
        // Zombies and the other types add nothing.
        break;
    }
    return true;
}

bool SqlWriterWorker::visitOpenProcessEvent(events::OpenProcessEvent* event)
{
    if (!eventPass())
        return true;
    const std::int64_t time = process_steps::ticksOf(event->timestamp);
    auto first = getProcessReference(event->process.get(), time, 0);
    auto target = getProcessReference(event->targetProcess.get(), time, 0);
    appendEventRow(*event, process_steps::imageDetail(getMemoryResource(), event->targetProcess.get()), first, target,
                   process_steps::kOpenProcessCode);
    // The access rights have a table of their own that needs the event's id. Only the row index is
    // known now; saveProcessAccess turns it into the id once the row is stored.
    processAccessRows.push_back(
        eventwriter::ProcessAccessRow{static_cast<std::int64_t>(eventRecords.size() - 1), time, event->accessRights});
    return true;
}

bool SqlWriterWorker::visitCodeInjectionEvent(events::CodeInjectionEvent* event)
{
    if (!eventPass())
        return true;
    const std::int64_t time = process_steps::ticksOf(event->timestamp);
    auto first = getProcessReference(event->process.get(), time, 0);
    auto target = getProcessReference(event->targetProcess.get(), time, 0);
    eventwriter::SqlEventRecord::Detail injection;
    injection.kind = process_steps::kDetailInjectionType;
    injection.value = event->codeInjectionType;
    // No code is passed, unlike in the open-process visit, so appendEventRow works with its
    // default.
    appendEventRow(*event, std::move(injection), first, target);
    return true;
}

bool SqlWriterWorker::visitScriptExecutedEvent(events::ScriptExecutedEvent* event)
{
    if (!eventPass())
        return true;
    // The qualified name reads the member of the base event, whatever the derived class declares
    // under the same name.
    auto process = getProcessReference(event->BaseEvent::process.get(), process_steps::ticksOf(event->timestamp), 0);
    if (process_steps::isNoProcess(process))
        return true;
    // This flag is what trackScriptChild and trackScriptUrl test, so they collect only for events
    // visited after this one.
    process->flags |= ::ProcessReference::kFlagScriptHost;
    // Makes an entry even if no child or url follows, so the host still gets its script row. An
    // entry that exists keeps what it has collected.
    scripts.try_emplace(process);
    processFlags.insert(process);
    return true;
}

bool SqlWriterWorker::visitHideCommandLineEvent(events::HideCommandLineEvent* event)
{
    if (!eventPass())
        return true;
    auto process = getProcessReference(event->BaseEvent::process.get(), process_steps::ticksOf(event->timestamp), 0);
    // The placeholder is skipped, since hiding a command line changes the reference and the
    // placeholder is shared.
    if (!process_steps::isNoProcess(process))
        process->hideCommandLine();
    return true;
}

// ---- New processes and their lifetime ------------------------------------------------------------------

void SqlWriterWorker::filterNewProcesses()
{
    std::vector<std::shared_ptr<eventwriter::NewProcessReference>> candidates;
    // Keyed by address, because one process can come both from the cache and from processEnds, and
    // may have several ends. Uploading it twice would give it two ids.
    std::unordered_set<const ::ProcessReference*> offered;
    const auto offer = [&](const std::shared_ptr<::ProcessReference>& process) {
        if (!process || !process->isNew() || process->isStored() || !offered.insert(process.get()).second)
            return;
        if (auto created = std::dynamic_pointer_cast<eventwriter::NewProcessReference>(process))
            candidates.push_back(std::move(created));
    };
    for (const auto& process : processCacheOrOwn().newUnstoredProcesses())
        offer(process);
    // A process that ended in this batch has left the cache and can be reached only here. This is
    // why processEnds must not be emptied by saveProcessEnds before this method has run.
    for (const auto& [key, end] : processEnds)
        offer(end.reference);
    const std::size_t offeredCount = candidates.size();

    if (filterProcessesWithoutEvents)
    {
        // Children of flagged processes always stay, and so do the ancestors of every process kept.
        for (const auto& candidate : candidates)
        {
            // Any flag on the parent is enough. Marking the child as used also marks its
            // ancestors, so the chain above it is uploaded in the same batch.
            const auto parent = candidate->getParent();
            if (!candidate->isUsed() && parent && parent->flags != 0)
                candidate->markUsedWithAncestors();
        }
    }
    // Moves the used processes to the front. With 10 offered and 7 used, removed points at the
    // eighth, filteredCount is 3 and the message below reads 3/10.
    const auto removed = std::stable_partition(candidates.begin(), candidates.end(),
                                               [](const auto& candidate) { return candidate->isUsed(); });
    const std::size_t filteredCount = static_cast<std::size_t>(candidates.end() - removed);
    candidates.erase(removed, candidates.end());

    if (!candidates.empty())
    {
        if (filterProcessesWithoutEvents)
        {
            // The process rows of kept processes are stored with them.
            for (const auto& candidate : candidates)
            {
                // Covers the start row, the row under the child and the end row. A slot without a
                // position, or with one outside the current records, is passed over.
                for (std::size_t slot = 0; slot < ::ProcessReference::kPendingSlots; ++slot)
                {
                    const auto position =
                        candidate->pendingRecord(static_cast<::ProcessReference::PendingSlot>(slot)).queuePosition;
                    if (position && *position < eventRecords.size())
                        eventRecords[*position].filtered = 0;
                }
            }
        }
        // Sequence numbers are handed out as references are created, so this restores creation
        // order across the two sources. Ids are assigned in list order, which gives an earlier
        // process the lower id.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto& a, const auto& b) { return a->sequence() < b->sequence(); });
        bulkUploadNewProcesses(candidates);
    }
    reporting.debug("SqlWriter: {}/{} new processes were filtered out", filteredCount, offeredCount);
    // Comes after the upload, so an exception from it leaves the processes unstored. Once stored,
    // a later end is written as an update instead of into the row.
    for (const auto& candidate : candidates)
        candidate->markStored();

    // Moves the news from the shared references into the worker's own flag, which stays set until
    // there is a callback to tell.
    if (workerReferences.usersAdded())
    {
        usersAdded = true;
        workerReferences.clearUsersAdded();
    }
    if (usersAdded && onUsersAdded)
    {
        // The flag is cleared only after the call, so a callback that throws leaves the news
        // pending.
        onUsersAdded();
        usersAdded = false;
    }
    // Last on purpose: the sightings may concern processes that got their ids just above, and
    // those without an id are left out.
    saveLastUsedProcesses();
}

// Works in three steps: save the tokens and owners the rows refer to, write all rows to a bulk
// file, and load that file in a transaction. The file is finished before the load, so a failed
// load is repeated without looking up command lines again.
void SqlWriterWorker::bulkUploadNewProcesses(
    const std::vector<std::shared_ptr<eventwriter::NewProcessReference>>& processes)
{
    // What the rows point at gets its id first, one process at a time.
    for (const auto& process : processes)
    {
        eventwriter::NewProcessReference::NewProcessDetails* details = process->details();
        if (!details)
            continue;
        // Most processes of a batch share their images, folders and owner with earlier ones: with every id
        // known there is nothing to save, and no connection to take and probe for it.
        if (!process_steps::tokenNeedsSave(details->image.directory) &&
            !process_steps::tokenNeedsSave(details->image.fileName) &&
            !(details->owner && details->owner->needsSave()) &&
            !process_steps::tokenNeedsSave(details->currentDirectory.directory) &&
            !process_steps::tokenNeedsSave(details->linkFile.fileName) &&
            !process_steps::tokenNeedsSave(details->linkFile.directory))
            continue;
        // One retried call per process, so a failure repeats the saves of a single process and not
        // those of the whole batch.
        retrySqlCall(
            [&](dbc::Connection* connection) {
                process_steps::savePathToken(details->image.directory, *connection, statements);
                process_steps::savePathToken(details->image.fileName, *connection, statements);
                if (details->owner)
                    details->owner->save(*connection, statements);
                process_steps::savePathToken(details->currentDirectory.directory, *connection, statements);
                process_steps::savePathToken(details->linkFile.fileName, *connection, statements);
                process_steps::savePathToken(details->linkFile.directory, *connection, statements);
            },
            [&] {
                process_steps::forgetPathToken(details->image.directory);
                process_steps::forgetPathToken(details->image.fileName);
                if (details->owner)
                    details->owner->forgetId();
                process_steps::forgetPathToken(details->currentDirectory.directory);
            });
    }

    // One block of ids for the batch, reserved once: every attempt below hands out the same ids.
    const std::int64_t firstId = IdAllocator::processes().reserve(static_cast<std::int64_t>(processes.size()));
    // Example: with firstId 100 and three processes, they get 100, 101 and 102 on every attempt.
    // That matters because the file keeps the ids of the attempt that wrote it, and the references
    // have to agree with it after the load.
    const auto assignIds = [&] {
        std::int64_t next = firstId;
        for (const auto& process : processes)
            process->id = next++;
    };
    const auto forgetIds = [&] {
        // Back to the "no id" value, so that after a failed attempt the save methods do not write
        // records for processes that have no row.
        for (const auto& process : processes)
            process->id = -1;
    };

    // Null when there are no delayed writers or the one found is of another type; the sink below
    // then drops what it is given.
    auto* commandLines = delayedWriters ? dynamic_cast<eventwriter::ISqlLastUsedCmdLinesWriter*>(
                                              delayedWriters->get(eventwriter::SqlDelayedWriters::LastUsedCmdLines))
                                        : nullptr;
    const eventwriter::LastUsedCommandLineSink lastUsed = [commandLines](std::int64_t id, utils::TimePoint time) {
        if (commandLines)
            commandLines->add(id, time);
    };
    const std::int32_t computerId = process_steps::computerIdOf(node);
    ProcessCache& cache = processCacheOrOwn();

    std::unique_ptr<dbc::BulkLoadFile> file;
    retrySqlCall(
        [&](dbc::Connection* connection) {
            // The rows name their command lines, which are stored (or found) on the way.
            file = std::make_unique<dbc::BulkLoadFile>(statements, &configuration);
            // All ids are set before the first row is written, so a row does not depend on its
            // place in the list when it refers to another process of the batch.
            assignIds();
            file->write([&](dbc::SqlBulkSerializer* serializer) {
                for (const auto& process : processes)
                    process->writeBulkRow(*serializer, *connection, statements, cache, computerId, lastUsed);
                return true;
            });
        },
        forgetIds);
    retrySqlTransaction(
        [&](dbc::Connection* connection) {
            // An earlier attempt's undo took the ids back.
            assignIds();
            // The column list comes from the class that writes the rows; the two have to stay in
            // the same order.
            file->loadIntoTable(connection, "processes", eventwriter::NewProcessReference::bulkColumns());
        },
        forgetIds);
}

void SqlWriterWorker::saveLastUsedProcesses()
{
    if (lastUsedProcesses.empty())
        return;
    // Collects the sightings by id, since different references can share one. If id 7 was seen at
    // 100 and at 250, the entry ends as 250, the later time.
    std::map<std::int64_t, std::int64_t> lastUse;
    for (const auto& [process, time] : lastUsedProcesses)
    {
        // A process seen again is a sighting of its image module.
        if (std::shared_ptr<ModuleReference> image = process->getModule())
            moduleStatistics.add(image, time, process, false);
        const std::int64_t id = process->getId();
        if (id == -1)
            continue;
        auto [entry, added] = lastUse.try_emplace(id, time);
        if (!added && time > entry->second)
            entry->second = time;
    }
    if (!lastUse.empty())
    {
        auto* commandLines = delayedWriters ? dynamic_cast<eventwriter::ISqlLastUsedCmdLinesWriter*>(
                                                  delayedWriters->get(eventwriter::SqlDelayedWriters::LastUsedCmdLines))
                                            : nullptr;
        // Filling the temporary table, the update and the query share one connection, because a
        // temporary table can be seen only by the connection that made it.
        retrySqlCall([&](dbc::Connection* connection) {
            auto table = sql_values::insertIntoTempTable(
                reporting, lastUse.begin(), lastUse.end(), process_steps::kLastUsedColumns,
                process_steps::kLastUsedTable,
                [](std::string& out, const std::pair<const std::int64_t, std::int64_t>& entry) {
                    sql_values::appendLastUsedProcessRow(out, entry.first, process_steps::timeOf(entry.second));
                },
                *connection, statements);
            const dbc::SqlIdentifier tableName(table->tableName());
            auto statement = connection->createStatement();
            statement->executeUpdate(
                statements.formatStatement(dbc::sqlStatement<"UPDATE_LAST_USED_PROCESSES">(), tableName));
            auto rows = statement->executeQuery(
                statements.formatStatement(dbc::sqlStatement<"GET_LAST_USED_CMDLINES_TO_UPDATE">(), tableName));
            while (rows && rows->next())
            {
                const std::int64_t commandLineId = rows->getInt64(0);
                // The current time stands in when the date is null or empty, so the command line
                // counts as used now instead of at some meaningless early date.
                utils::TimePoint time = timeSource.now();
                if (!rows->isNull(1))
                {
                    const std::tm date = rows->getDateTime(1);
                    if (!utils::isEmptyTm(date))
                        time = utils::TimePoint(std::chrono::seconds(utils::utcSecondsFromTm(date)));
                }
                if (commandLines)
                    commandLines->add(commandLineId, time);
            }
        });
    }
    // Sightings without an id are dropped here as well; they are not carried into the next batch.
    lastUsedProcesses.clear();
}

// Clears come before updates. A process whose earlier end was withdrawn and which then ended again
// keeps its new end; the other way round the clear would wipe it out.
void SqlWriterWorker::saveProcessEnds()
{
    // The id list is taken once; an empty one runs nothing.
    std::set<std::int64_t> cleared;
    // The set drops repeats and sorts: ids 12, 5, 9 and 5 become the list "5,9,12".
    for (const auto& process : clearedProcessEnds)
        if (process && process->getId() != -1)
            cleared.insert(process->getId());
    if (!cleared.empty())
    {
        // Numbers the server formats itself, never outside text.
        const dbc::SqlFragment ids(fmt::format("{}", fmt::join(cleared, ",")));
        retrySqlCall([&](dbc::Connection* connection) {
            connection->createStatement()->executeUpdate(
                statements.formatStatement(dbc::sqlStatement<"CLEAR_PROCESS_END">(), ids));
        });
    }
    clearedProcessEnds.clear();

    std::vector<process_steps::EndUpdate> updates;
    for (const auto& [key, end] : processEnds)
    {
        // Left out are ends already carried by an uploaded row, and processes that have no id
        // because they were filtered out.
        if (!end.needsUpdate || !end.reference || end.reference->getId() == -1)
            continue;
        updates.push_back(process_steps::EndUpdate{end.reference->getId(), end.endTime,
                                                   end.endKind != process_steps::kEndStillRunning ? 1 : 0});
    }
    if (!updates.empty())
    {
        // All ends go in one transaction with one prepared statement, so a retry starts again from
        // the first entry of the unchanged list.
        retrySqlTransaction([&](dbc::Connection* connection) {
            auto update =
                connection->prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"UPDATE_PROCESS_END">()));
            for (const process_steps::EndUpdate& end : updates)
            {
                sql_values::bindOptionalDateTime(*update, 0, process_steps::timeOf(end.endTime));
                update->setInt32(1, end.ended);
                update->setInt64(2, end.processId);
                update->executeUpdate();
            }
        });
    }
    processEnds.clear();
}

// ---- Per-process records -------------------------------------------------------------------------------

void SqlWriterWorker::saveScripts()
{
    for (const auto& [host, script] : scripts)
    {
        const std::int64_t hostId = host->getId();
        if (hostId == -1)
            continue;
        // The child may be missing or may have been filtered out; both are written as -1.
        const std::int64_t relatedId = script.related ? script.related->getId() : -1;
        retrySqlCall([&](dbc::Connection* connection) {
            auto update =
                connection->prepareCachedStatement(statements.getStatement(dbc::sqlStatement<"UPDATE_SCRIPT">()));
            update->setInt64(0, hostId);
            update->setInt64(1, relatedId);
            update->setWString(2, script.url);
            update->executeUpdate();
        });
    }
    scripts.clear();
}

// Reads the flags at saving time, so it writes the sum of all changes in the batch. Processes
// without a row are skipped and, like the others, removed from the set.
void SqlWriterWorker::saveProcessesFlags()
{
    for (const auto& process : processFlags)
    {
        const std::int64_t id = process->getId();
        if (id == -1)
            continue;
        const std::int32_t flags = process->flags;
        retrySqlCall([&](dbc::Connection* connection) {
            auto update = connection->prepareCachedStatement(
                statements.getStatement(dbc::sqlStatement<"UPDATE_PROCESS_FLAGS">()));
            update->setInt32(0, flags);
            update->setInt64(1, id);
            update->executeUpdate();
        });
    }
    processFlags.clear();
}

void SqlWriterWorker::saveCompromisedProcesses()
{
    for (const eventwriter::CompromisedProcessRow& row : compromisedProcessRows)
    {
        // These values are worked out once before the retried call. A missing mark gives rule -1
        // and time 0.
        const std::int32_t ruleId = process_steps::markingRule(row.mark.get());
        const std::int64_t processId = row.process ? row.process->getId() : -1;
        const std::int64_t markTime = row.mark ? row.mark->timestamp.time_since_epoch().count() : 0;
        retrySqlCall([&](dbc::Connection* connection) {
            // The row index, the mark's time and the process are what the triggering event is
            // found by. The lookup sits inside the retried call, so a new attempt searches again
            // on its own connection.
            const std::int64_t triggerId = findTriggeringEventId(*connection, row.rowIndex, markTime, row.process);
            auto mark = connection->prepareCachedStatement(
                statements.getStatement(dbc::sqlStatement<"MARK_PROCESS_AS_COMPROMISED">()));
            mark->setInt64(0, processId);
            mark->setInt64(1, triggerId);
            mark->setInt32(2, ruleId);
            mark->executeUpdate();
        });
    }
    compromisedProcessRows.clear();
}

// Writes the counters of all processes with as few statements as the SQL text allows: full groups
// first, then the remainder, and single rows if the text cannot be repeated.
void SqlWriterWorker::saveProcessStatistics()
{
    std::vector<process_steps::StatisticsRow> rows;
    for (const auto& [process, statistic] : processStatistics)
    {
        const std::int64_t id = process->getId();
        if (id == -1)
            continue;
        // The braces zero the counters; a process whose counters all turn out to be 0 gets no row.
        process_steps::StatisticsRow row{id, {}};
        bool any = false;
        for (std::size_t i = 0; i < process_steps::kStatisticsCounterCount; ++i)
        {
            row.counters[i] = statistic.counters()[process_steps::kStatisticsCounters[i]];
            any = any || row.counters[i] != 0;
        }
        if (any)
            rows.push_back(row);
    }
    if (!rows.empty())
    {
        // In the order of their keys, so that two writers never wait on each other's rows in turn.
        std::sort(rows.begin(), rows.end(),
                  [](const auto& left, const auto& right) { return left.processId < right.processId; });
        // One placeholder for the process id plus one for each counter, eight in all.
        constexpr std::size_t kColumns = process_steps::kStatisticsCounterCount + 1;
        const auto bindRows = [&](dbc::PreparedStatement& statement, std::size_t first, std::size_t count) {
            for (std::size_t row = 0; row < count; ++row)
            {
                const process_steps::StatisticsRow& values = rows[first + row];
                // Placeholders are numbered from 0 across all rows. The third row (row = 2) starts
                // at 16, and its counter with i = 3 goes to 20.
                const auto column = static_cast<std::uint32_t>(row * kColumns);
                statement.setInt64(column, values.processId);
                for (std::size_t i = 0; i < process_steps::kStatisticsCounterCount; ++i)
                    statement.setInt64(column + static_cast<std::uint32_t>(i + 1),
                                       static_cast<std::int64_t>(values.counters[i]));
            }
            statement.executeUpdate();
        };
        // Counts the rows written so far and is also the index of the next one. With 1203 rows,
        // two statements of 500 bring it to 1000 and a third one writes the last 203.
        std::size_t updated = 0;
        retrySqlTransaction([&](dbc::Connection* connection) {
            // A retry follows a rolled back transaction, so counting has to start from zero or the
            // rows of the failed attempt would be left out.
            updated = 0;
            const dbc::SqlRequest& single = statements.getStatement(dbc::sqlStatement<"UPDATE_PROCESS_STATISTICS">());
            // Many rows a statement: one round trip for hundreds of processes instead of one each.
            if (rows.size() >= process_steps::kStatisticsRowsPerStatement)
                if (const auto full =
                        process_steps::repeatedValuesRequest(single, process_steps::kStatisticsRowsPerStatement))
                {
                    // The full-size text is the same every time, which makes it worth caching; the
                    // remainder's text changes with the number of rows.
                    auto statement = connection->prepareCachedStatement(*full);
                    while (rows.size() - updated >= process_steps::kStatisticsRowsPerStatement)
                    {
                        bindRows(*statement, updated, process_steps::kStatisticsRowsPerStatement);
                        updated += process_steps::kStatisticsRowsPerStatement;
                    }
                }
            // The rest in one statement of its own size, not kept: the cached one keeps the full size.
            if (rows.size() > updated)
                if (const auto rest = process_steps::repeatedValuesRequest(single, rows.size() - updated))
                {
                    bindRows(*connection->prepareStatement(*rest), updated, rows.size() - updated);
                    updated = rows.size();
                }
            if (updated == rows.size())
                return;
            // Reached only when the statement's text has no list that can be repeated. It goes on
            // from updated, one row per execution.
            auto update = connection->prepareCachedStatement(single);
            for (; updated < rows.size(); ++updated)
                bindRows(*update, updated, 1);
        });
        if (reporting.passes(Debug))
            reporting.debug("SqlWriter: statistics of {} processes updated", updated);
    }
    processStatistics.clear();
}

// Writes the access rights collected by visitOpenProcessEvent. It needs the final event ids, so
// the event rows have to be stored first, and eventRecords must still hold the same rows, because
// the entries refer to them by index.
void SqlWriterWorker::saveProcessAccess()
{
    if (processAccessRows.empty())
        return;
    std::size_t written = 0;
    // Filled once, outside the retried transaction: the ids are fixed by now, so each attempt can
    // load the same file.
    dbc::BulkLoadFile file(statements, &configuration);
    file.write([&](dbc::SqlBulkSerializer* serializer) {
        for (const eventwriter::ProcessAccessRow& row : processAccessRows)
        {
            // Checked as signed first, since a negative index cast to size_t would turn into a
            // huge one.
            if (row.rowIndex < 0 || static_cast<std::size_t>(row.rowIndex) >= eventRecords.size())
                continue;
            const eventwriter::SqlEventRecord& record = eventRecords[static_cast<std::size_t>(row.rowIndex)];
            // Only events that were stored have access rows.
            if (record.filtered != 0 || record.id == -1)
                continue;
            // The writes follow the order of kProcessAccessColumns; changing one means changing
            // the other.
            serializer->writeInt(record.id, 8, false);
            serializer->setDateTime(process_steps::timeOf(row.time), 0);
            serializer->writeDateTime(false);
            serializer->writeInt(static_cast<std::int64_t>(row.access), 4, false);
            serializer->endRow();
            ++written;
        }
        return true;
    });
    // If every row was filtered out the file is empty, and no transaction is opened for it.
    if (written != 0)
    {
        retrySqlTransaction([&](dbc::Connection* connection) {
            file.loadIntoTable(connection, process_steps::kProcessAccessTable, process_steps::kProcessAccessColumns);
        });
    }
    // The queue's blocks go back with it.
    WriterQueue<eventwriter::ProcessAccessRow>(getMemoryResource()).swap(processAccessRows);
}

// Marks each module named in a process's info as suspicious, one retried call per module, so a
// failure repeats one mark only.
void SqlWriterWorker::saveProcessSuspiciousModules()
{
    for (const auto& [process, info] : processSuspiciousModules)
    {
        if (!info)
            continue;
        const std::int64_t processId = process->getId();
        for (const utils::UniqueModuleIdentifier& module : info->suspiciousModules)
        {
            retrySqlCall([&](dbc::Connection* connection) {
                auto mark = connection->prepareCachedStatement(
                    statements.getStatement(dbc::sqlStatement<"SET_MODULE_IS_SUSPICIOUS">()));
                mark->setBool(0, true);
                mark->setInt64(1, processId);
                // Either hash may be missing. It is then bound as null, so that no value from an
                // earlier use of the cached statement remains in its place.
                if (module.sha256)
                    mark->setBytes(2, module.sha256->data(), module.sha256->size());
                else
                    mark->setNullBinary(2);
                // The statement takes the same sha1 in two places, and both have to be bound
                // alike.
                for (std::uint32_t index : {3u, 4u})
                {
                    if (module.sha1)
                        mark->setBytes(index, module.sha1->data(), module.sha1->size());
                    else
                        mark->setNullBinary(index);
                }
                mark->executeUpdate();
            });
        }
    }
    processSuspiciousModules.clear();
}

}  // namespace eventwriter
