/*
 * Turns the records about processes, injections and drivers into model objects and events.
 * buildProcess checks a ProcessRecord and makes a ProcessInfo of it, which registerProcess then
 * hands to the context; the other handlers build no process but ask the context for the current
 * one, check their fields and pass an event to context.consume. No state is held here: known
 * processes, strings, paths, the builder and the current timestamp are reached through
 * IRecordContext. Its useUniqueIdentifier() decides whether processes are also tracked by pid,
 * which changes parent lookup, registration and retirement.
 */
#include "events/parser/ProcessRecords.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/ProcessInfoBuilder.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/UserInfoConversion.h"
#include "events/schema/FixedBytes.h"
#include "events/schema/ProcessKey.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// Helpers of this file only, in a namespace of their own: the unity build compiles the folder's
// sources together.
namespace process_records
{

// Stands for no process, so buildProcess refuses a record that carries it as its pid.
constexpr std::uint32_t kNoPid = bundle::ProcessKey::kNoPid;
constexpr std::int64_t kNoUniqueIdentifier = bundle::ProcessKey::kNoUniqueIdentifier;
constexpr const char* kUnknownPathId = "an unknown path id was found";
// The braces take the opcode that callers pass to reportRecordError after this text.
constexpr const char* kInvalidOpcode = "an invalid opcode ({}) was found";

// Process operation codes.
constexpr std::uint32_t kCreateProcess = 1;
constexpr std::uint32_t kProcessTerminate = 2;
constexpr std::uint32_t kProcessDcStart = 3;
constexpr std::uint32_t kProcessDcEnd = 4;
constexpr std::uint32_t kProcessPosixExec = 40;
// The one opcode handleRemoteThreadRecord accepts; another value is reported as invalid.
constexpr std::uint32_t kRemoteThreadOpcode = 255;

using Sha1Digest = utils::UniqueModuleIdentifier::Sha1Digest;

// Hash fields of another width than their own are taken as absent.
std::optional<Sha1Digest> sha1Of(const std::string& bytes)
{
    // With the 20 bytes of a SHA-1, an empty or a 19-byte field gives nullopt, so takeFixed is
    // reached with the exact width alone.
    if (bytes.size() != std::tuple_size_v<Sha1Digest>)
        return std::nullopt;
    return bundle::takeFixed<std::tuple_size_v<Sha1Digest>>(bytes);
}

// The structured identity wins: when hasUmid is set, the bare SHA-1 is not looked at. Otherwise
// the identity holds just the SHA-1, or no SHA-1 when the field has the wrong width. Callers check
// beforehand that one of the two fields was sent.
utils::UniqueModuleIdentifier identityOf(IRecordContext& context, bool hasUmid,
                                         const pbEvents::UniqueModuleIdentifier& umid, const std::string& sha1)
{
    if (hasUmid)
        return context.toUniqueModuleIdentifier(umid);
    return utils::UniqueModuleIdentifier(sha1Of(sha1), std::nullopt);
}

// Takes the user from one source and does not mix the two: a userinfo message that fails to
// convert gives an empty UserInfo, not the bare fields.
UserInfo userOf(IRecordContext& context, const pbEvents::ProcessRecord& record)
{
    UserInfo user;
// The bare user fields are deprecated for writers; older agents still send only them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    if (record.has_userinfo())
        return toUserInfo(context, record.userinfo()).value_or(UserInfo{});
    user.sid = context.stringById(record.sidid());
    user.userName = context.stringById(record.usernameid());
    // The name is lowered in the new UserInfo; the SID keeps the form in which it was sent.
    utils::toLowerInPlace(user.userName);
    user.sidNameUse = record.sidnameuse();
#pragma GCC diagnostic pop
    return user;
}

// The unique identifier under which the record names its parent: the agent's own, else one
// synthesised from the parent's pid, start and SHA-1, else none.
std::int64_t parentUniqueIdentifier(IRecordContext& context, const pbEvents::ProcessRecord& record)
{
    if (record.has_parentprocessuniqueidentifier())
        return record.parentprocessuniqueidentifier();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // A pid can be reused, so it does not identify the parent without its start and a hash field.
    // The presence of the pid itself is checked by buildProcess before it calls this function.
    if (!record.has_parentstarttime() || (!record.has_parentumid() && !record.has_parentsha1()))
        return kNoUniqueIdentifier;
    const utils::TimePoint start = context.toTimePointOrZero(record.parentstarttime());
    // Same preference as in identityOf. The SHA-1 may still be empty here, for instance when the
    // bare field has the wrong width.
    const std::optional<Sha1Digest> sha1 = record.has_parentumid()
                                               ? context.toUniqueModuleIdentifier(record.parentumid()).sha1
                                               : sha1Of(record.parentsha1());
#pragma GCC diagnostic pop
    // The last argument is the process's own parent. The record says nothing about the parent's
    // parent, so it is nullptr here, while buildProcess passes the parent it has linked.
    return ProcessInfoBuilder::synthesiseUniqueId(record.parentid(), start, sha1, nullptr);
}

// Builds the process of a ProcessRecord, or refuses the record (nullptr) after logging why.
std::shared_ptr<ProcessInfo> buildProcess(IRecordContext& context, const pbEvents::ProcessRecord& record)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const bool hasSha1 = record.has_sha1();
#pragma GCC diagnostic pop
    // A process needs a pid, an image path and one of the two hash fields. For example, pid 500
    // with a path id but neither hash is refused, and so is a complete record whose pid is kNoPid.
    if (!record.has_pid() || !record.has_pathid() || (!hasSha1 && !record.has_umid()) || record.pid() == kNoPid)
    {
        context.reportRecordError("invalid ProcessRecord");
        return nullptr;
    }
    PrefixedPath imagePath;
    // The image path is the one path that must resolve; the working directory and the shortcut may
    // fail without costing the record.
    if (!context.resolvePath(record.pathid(), imagePath))
    {
        context.reportRecordError(kUnknownPathId);
        return nullptr;
    }
    PrefixedPath workingDirectory;
    // An absent directory id is looked up as path id 0. The result is ignored on purpose of the
    // flow: an unresolved working directory does not refuse the record.
    context.resolvePath(record.has_currentdirpathid() ? record.currentdirpathid() : 0, workingDirectory);

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    utils::UniqueModuleIdentifier identity = identityOf(context, record.has_umid(), record.umid(), record.sha1());
#pragma GCC diagnostic pop
    const std::uint32_t flags = record.flags();
    UserInfo user = userOf(context, record);

    PrefixedPath shortcutPath;
    if (record.has_lnkpathid() && !context.resolvePath(record.lnkpathid(), shortcutPath))
        context.reportRecordError(kUnknownPathId);

    // Two kinds of missing start are kept apart. An absent startedat leaves the zero time point,
    // which registerProcess recognises and handles; a startedat that converts to zero takes the
    // current timestamp at once and counts as a known start.
    utils::TimePoint startTime{};
    if (record.has_startedat())
    {
        startTime = context.toTimePointOrZero(record.startedat());
        if (startTime == utils::TimePoint{})
            startTime = context.currentTimestamp();
    }

    // Begun after the checks that can refuse the record, so a refused record leaves no half-built
    // process in the builder. From here on there is no early return, and takeProcess ends what
    // beginProcess started; keep new checks above this line.
    ProcessInfoBuilder& builder = context.processBuilder();
    ProcessInfo& process = builder.beginProcess(record.pid());
    process.imageIdentity = std::move(identity);
    // The flags are independent bits of one word, so a process can be System and Compromised at
    // once.
    process.fakeHash = (flags & pbEvents::ProcessRecord::Fake_Hash) != 0;
    process.performanceExcluded = (flags & pbEvents::ProcessRecord::Performance_Excluded) != 0;
    process.isSystem = (flags & pbEvents::ProcessRecord::System) != 0;
    process.compromised = (flags & pbEvents::ProcessRecord::Compromised) != 0;
    process.owner = std::move(user);
    process.imagePath = std::move(imagePath);
    process.workingDirectory = std::move(workingDirectory);
    // Copied code unit by code unit without transcoding, so a surrogate pair stays two units.
    const std::u16string& commandLine = context.stringById(record.cmdlineid());
    process.commandLine.assign(commandLine.begin(), commandLine.end());
    process.startTime = startTime;
    // Optional fields are assigned only when sent; otherwise the member keeps the value it has
    // from beginProcess.
    if (record.has_integritylevel())
        process.integrityLevel = record.integritylevel();
    process.shortcutPath = std::move(shortcutPath);
    if (record.has_logonid())
        process.logonId = record.logonid();
    if (record.has_uuid())
        process.uuid = bundle::uuidOrNil(record.uuid());

    // The parent is sought by unique identifier first. The lookup by pid is a fallback for
    // contexts that do not rely on unique identifiers; where they do, a parent not found by
    // identifier stays unknown, since a pid could name another process.
    if (record.has_parentid())
    {
        const std::int64_t parentKey = parentUniqueIdentifier(context, record);
        std::shared_ptr<ProcessInfo> parent = context.processByUniqueIdentifier(parentKey);
        if (!parent && !context.useUniqueIdentifier())
            parent = context.findProcess(record.parentid(), parentKey);
        // Also called with a null parent. It has to come before the identifier is synthesised
        // below, which reads process.parent.
        builder.linkParent(parent);
    }

    // -1 marks a missing identifier, so an agent that sends -1 is treated like one that sends
    // none.
    std::int64_t uniqueIdentifier = record.has_processuniqueidentifier() ? record.processuniqueidentifier() : -1;
    // Reads the pid, start, image SHA-1 and parent assigned above; moving it before one of them
    // would yield a different identifier for the same process. If the builder does not synthesise,
    // -1 remains.
    if (uniqueIdentifier == -1 && builder.synthesisesIdentifiers())
        uniqueIdentifier = ProcessInfoBuilder::synthesiseUniqueId(process.pid, process.startTime,
                                                                  process.imageIdentity.sha1, process.parent.get());
    process.uniqueIdentifier = uniqueIdentifier;

    // The identities replace the bare SHA-1 list as soon as there is one of them; the lists are
    // not merged.
    if (record.suspiciousmodulesumids_size() > 0)
    {
        for (const pbEvents::UniqueModuleIdentifier& umid : record.suspiciousmodulesumids())
            process.suspiciousModules.push_back(context.toUniqueModuleIdentifier(umid));
    }
    else
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        // A hash of the wrong width still adds an entry without a SHA-1, so three hashes sent give
        // three entries.
        for (const std::string& sha1 : record.suspiciousmodulessha1())
            process.suspiciousModules.emplace_back(sha1Of(sha1), std::nullopt);
#pragma GCC diagnostic pop
    }

    if (record.has_stoppedat())
    {
        const std::optional<utils::TimePoint> stoppedAt = context.toTimePoint(record.stoppedat());
        // A stop needs both a convertible time and the realstop field; with one of them missing
        // the process carries no stop from this record.
        if (stoppedAt && record.has_realstop())
            process.stop = ProcessInfo::Stop{*stoppedAt, record.realstop()};
    }
    return builder.takeProcess();
}

// Announces the process's image as a referenced module, then makes the process findable: by unique
// identifier in both modes, and also by pid when the context does not rely on unique identifiers.
void registerProcess(IRecordContext& context, const std::shared_ptr<ProcessInfo>& process)
{
    ReferencedModuleEvent reference(process, context.currentTimestamp());
    reference.moduleIdentifier = process->imageIdentity;
    context.consume(reference);

    // Here the pid registration is skipped altogether, which is why handleTerminateProcessRecord
    // has nothing to retire in this mode.
    if (context.useUniqueIdentifier())
    {
        context.addUniqueIdentifierProcess(process);
        return;
    }
    IReporting& reporting = context.reporting();
    // Kept in a variable because startTime is overwritten just below, while the choice of who
    // holds the pid still depends on the original state.
    const bool startMissing = process->startTime == utils::TimePoint{};
    if (startMissing)
    {
        reporting.info("process with pid ({}) was missing startedAt information", process->pid);
        // buildProcess has already set the unique identifier, so filling in the start here does
        // not change it.
        process->startTime = context.currentTimestamp();
    }
    context.addUniqueIdentifierProcess(process);
    // Looked up before the new process is registered, so that it can be compared with the earlier
    // holder of the pid.
    const std::shared_ptr<ProcessInfo> known = context.lookupKnownProcess(process->pid);
    // Without a sent start there is nothing to compare, so the new process takes the pid whatever
    // the known one holds.
    if (startMissing)
    {
        reporting.info("a duplicated pid ({}) was found", process->pid);
        context.registerRunningProcess(process);
    }
    else if (!known || known->startTime <= process->startTime)
    {
        // A pid goes to the process with the later start, and to the newer record on a tie. With a
        // known start of 10:00, a record starting at 10:05 or 10:00 takes over; one from 09:55
        // does not, but was already added by its unique identifier.
        context.registerRunningProcess(process);
    }
    // Otherwise the known process started later and stays the one its pid names.
}

bool acceptsOpcode(std::uint32_t opcode, std::initializer_list<std::uint32_t> accepted)
{
    return std::find(accepted.begin(), accepted.end(), opcode) != accepted.end();
}

}  // namespace process_records

bool handleProcessRecord(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::ProcessRecord& record = event.process();
    const std::shared_ptr<ProcessInfo> process = process_records::buildProcess(context, record);
    if (!process)
    {
        // buildProcess has logged the cause; this line adds the pid, which its messages lack.
        context.reporting().info("malformed process record for pid ({}) was found", record.pid());
        return false;
    }
    process_records::registerProcess(context, process);
    return true;
}

// Reports the start of the current process and creates none itself. Opcodes 1, 3 and 40 are
// accepted; 2 and 4 belong to handleTerminateProcessRecord and are refused here.
bool handleStartProcessRecord(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::StartProcessRecord& record = event.startprocessrecord();
    if (!record.has_opcode())
        return context.reportRecordError("invalid StartProcessRecord");
    if (!process_records::acceptsOpcode(
            record.opcode(),
            {process_records::kCreateProcess, process_records::kProcessDcStart, process_records::kProcessPosixExec}))
        return context.reportRecordError(process_records::kInvalidOpcode, record.opcode());
    std::shared_ptr<ProcessInfo> process = context.currentProcess();
    if (!process)
        return false;
    ProcessEvent started(std::move(process), context.currentTimestamp());
    // The raw opcode becomes the event type, so a consumer can tell a creation (1) from the other
    // accepted codes (3 and 40).
    started.type = static_cast<std::int32_t>(record.opcode());
    context.consume(started);
    return true;
}

bool handleTerminateProcessRecord(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::TerminateProcessRecord& record = event.terminateprocess();
    if (!record.has_opcode())
        return context.reportRecordError("invalid TerminateProcessRecord");
    if (!process_records::acceptsOpcode(record.opcode(),
                                        {process_records::kProcessTerminate, process_records::kProcessDcEnd}))
        return context.reportRecordError(process_records::kInvalidOpcode, record.opcode());
    std::shared_ptr<ProcessInfo> process = context.currentProcess();
    if (!process)
        return false;
    // A stop that is already set, for instance from the ProcessRecord's stoppedat, is kept.
    // Otherwise the stop takes the current time, and counts as real for opcode 2 but not for
    // opcode 4.
    if (!process->stop)
        process->stop =
            ProcessInfo::Stop{context.currentTimestamp(), record.opcode() == process_records::kProcessTerminate};
    // The pointer is copied rather than moved because the process is still needed for retirement
    // below.
    ProcessEvent ended(process, context.currentTimestamp());
    ended.type = static_cast<std::int32_t>(record.opcode());
    context.consume(ended);
    // Comes after consume, so the process is not yet retired while its end event is handled.
    if (!context.useUniqueIdentifier())
        context.retireRunningProcess(process);
    return true;
}

bool handleRemoteThreadRecord(IRecordContext& context, const pbEvents::Event& event)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const pbEvents::RemoteThreadRecord_Deprecated& record = event.remotethread_deprecated();
#pragma GCC diagnostic pop
    if (!record.has_opcode() || !record.has_threadid() || !record.has_targetprocessid())
        return context.reportRecordError("invalid RemoteThreadRecord_Deprecated");
    if (record.opcode() != process_records::kRemoteThreadOpcode)
        return context.reportRecordError(process_records::kInvalidOpcode, record.opcode());
    std::shared_ptr<ProcessInfo> source = context.currentProcess();
    if (!source)
        return false;
    // This record kind has no unique identifier for the target, so the search rests on the pid
    // alone.
    std::shared_ptr<ProcessInfo> target =
        context.findProcess(bundle::ProcessKey::lowPid(record.targetprocessid()), process_records::kNoUniqueIdentifier);
    if (!target)
        return context.reportRecordError("an invalid source pid ({}) was found",
                                         static_cast<std::int64_t>(record.targetprocessid()));
    CodeInjectionEvent injection(std::move(source), context.currentTimestamp());
    // Fixed, because the record has no type of its own; 0 is also among the types
    // handleProcessInjectionRecord accepts.
    injection.codeInjectionType = 0;
    injection.targetProcess = std::move(target);
    context.consume(injection);
    return true;
}

bool handleProcessInjectionRecord(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::ProcessInjectionRecord& record = event.processinjectionrecord();
    // The target's unique identifier is required only where the context relies on it; elsewhere
    // the pid is enough and kNoUniqueIdentifier is passed to the search.
    if (!record.has_targetprocesspid() || !record.has_type() ||
        (context.useUniqueIdentifier() && !record.has_targetprocessuniqueidentifier()))
        return context.reportRecordError("invalid ProcessInjectionRecord");
    const std::int64_t targetUniqueIdentifier = record.has_targetprocessuniqueidentifier()
                                                    ? record.targetprocessuniqueidentifier()
                                                    : process_records::kNoUniqueIdentifier;
    std::shared_ptr<ProcessInfo> source = context.currentProcess();
    if (!source)
        return false;
    std::shared_ptr<ProcessInfo> target =
        context.findProcess(bundle::ProcessKey::lowPid(record.targetprocesspid()), targetUniqueIdentifier);
    if (!target)
        return false;
    if (!process_records::acceptsOpcode(record.type(), {0, 1, 2, 0xFFFFFFFF}))
        return context.reportRecordError("an invalid process injection type ({}) was found", record.type());
    CodeInjectionEvent injection(std::move(source), context.currentTimestamp());
    // The accepted value 0xFFFFFFFF becomes -1 in the event; 0, 1 and 2 keep their value.
    injection.codeInjectionType = static_cast<std::int32_t>(record.type());
    injection.targetProcess = std::move(target);
    context.consume(injection);
    return true;
}

bool handleDriverRecord(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::DriverRecord& record = event.driverrecord();
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    const bool hasSha1 = record.has_modulesha1();
#pragma GCC diagnostic pop
    // Needs a path id and one of the hash fields, the same rule buildProcess applies to images.
    if (!record.has_driverpathid() || (!hasSha1 && !record.has_umid()))
        return context.reportRecordError("invalid DriverRecord");
    std::shared_ptr<ProcessInfo> process = context.currentProcess();
    if (!process)
        return false;
    DriverEvent driver(std::move(process), context.currentTimestamp());
    // Resolved straight into the event, which is why the event is made first. Unlike an image path
    // in buildProcess, an unknown driver path is logged and the event still goes out.
    if (!context.resolvePath(record.driverpathid(), driver.driverPath.path))
        context.reportRecordError(process_records::kUnknownPathId);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    driver.moduleHash = process_records::identityOf(context, record.has_umid(), record.umid(), record.modulesha1());
#pragma GCC diagnostic pop
    driver.fakeHash = record.fakehash();
    driver.type = static_cast<std::int32_t>(record.type());
    context.consume(driver);
    return true;
}

// The handlers read their member of the event without checking which case is set, so each must be
// registered under the case it reads. The table asserts that a case is still free when it is
// added.
void registerProcessRecords(RecordHandlerTable& table)
{
    table.add(pbEvents::Event::kProcess, &handleProcessRecord);
    table.add(pbEvents::Event::kStartProcessRecord, &handleStartProcessRecord);
    table.add(pbEvents::Event::kTerminateProcess, &handleTerminateProcessRecord);
    table.add(pbEvents::Event::kRemoteThreadDeprecated, &handleRemoteThreadRecord);
    table.add(pbEvents::Event::kProcessInjectionRecord, &handleProcessInjectionRecord);
    table.add(pbEvents::Event::kDriverRecord, &handleDriverRecord);
}

}  // namespace events
