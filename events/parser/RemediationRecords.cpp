/*
 * Turns the records of responses to a detection, such as blocking, killing, submitting and
 * reporting, into events. The handlers follow one path: check the fields the event cannot do
 * without, take the current process from the context, convert the triggering alarm into a
 * TriggeredRule where the record has one, and return what context.consume gives. Incident reports
 * and taken actions also work without a process. The handlers keep no state of their own, but
 * handleMarkAsCompromised changes the shared process.
 */
#include "events/parser/RemediationRecords.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/TextConversion.h"
#include "events/model/ActionTakenEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "events/parser/ExactWidthHash.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/RuleActionRecordInfo.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// The bare SHA-1 fields, the parent flag of sandbox submissions and the old action type are
// deprecated for writers; agents of older builds still send them, so the reader honours them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace
{

// A module named by one of the old bare SHA-1 fields. A SHA-1 of the wrong width is left out rather
// than cut or padded, so the identity names no module instead of a wrong one.
utils::UniqueModuleIdentifier moduleOfSha1(const std::string& sha1)
{
    return utils::UniqueModuleIdentifier(exactWidthHash<20>(sha1), std::nullopt);
}

bool handleBlockProcessExecutable(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::BlockProcessExecutableRecord& record = event.blockprocessexecutablerecord();
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    // The alarm trigger is not checked for presence here. Protobuf returns a default message for
    // an unset field, so fromAlarmTrigger then works on an empty one.
    BlockProcessExecutableEvent block(
        std::move(process), context.currentTimestamp(),
        RuleActionRecordInfo::fromAlarmTrigger(context, record.alarmtriggeredeventrecord()));
    // Presence and value must both hold, so an unsent flag counts as false whatever default the
    // schema gives it.
    block.shouldClean = record.has_shouldclean() && record.shouldclean();
    block.blockParentProcess = record.has_blockparentprocess() && record.blockparentprocess();
    return context.consume(block);
}

bool handleBlockModule(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::BlockModuleRecord& record = event.blockmodulerecord();
    utils::UniqueModuleIdentifier module;
    // A umid excludes the SHA-1: if it yields an empty identity, the SHA-1 is not tried and the
    // record is refused below.
    if (record.has_umid())
        module = context.toUniqueModuleIdentifier(record.umid());
    else if (record.has_sha1())
        module = moduleOfSha1(record.sha1());
    // A block must name its module: hashes of the wrong width leave none, as if the fields were missing.
    if (!record.has_alarmtriggeredeventrecord() || module.empty())
        return context.reportRecordError("invalid BlockModuleRecord");
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    BlockModuleEvent block(std::move(process), context.currentTimestamp(),
                           RuleActionRecordInfo::fromAlarmTrigger(context, record.alarmtriggeredeventrecord()),
                           record.shouldclean(), std::move(module));
    return context.consume(block);
}

bool handleBlockProcessSuspiciousModules(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::BlockProcessSuspiciousModulesEventRecord& record = event.blockprocesssuspiciousmoduleseventrecord();
    // Without the alarm trigger there is no rule to attribute the block to, so the record is
    // refused before the process is looked up.
    if (!record.has_alarmtriggeredeventrecord())
        return false;
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    TriggeredRule rule = RuleActionRecordInfo::fromAlarmTrigger(context, record.alarmtriggeredeventrecord());

    // Agents that send identities send them instead of the old SHA-1 list, never beside it.
    std::vector<utils::UniqueModuleIdentifier> modules;
    if (record.suspiciousmodulesumids_size() > 0)
    {
        modules.reserve(static_cast<std::size_t>(record.suspiciousmodulesumids_size()));
        for (const pbEvents::UniqueModuleIdentifier& umid : record.suspiciousmodulesumids())
            modules.push_back(context.toUniqueModuleIdentifier(umid));
    }
    else
    {
        modules.reserve(static_cast<std::size_t>(record.suspiciousmodulessha1_size()));
        // A SHA-1 of the wrong width still adds an entry, an identity without a SHA-1, so the list
        // stays as long as the one sent. handleBlockModule refuses the record in that case, as it
        // has just one module to name.
        for (const std::string& sha1 : record.suspiciousmodulessha1())
            modules.push_back(moduleOfSha1(sha1));
    }
    BlockProcessSuspiciousModulesEvent block(std::move(process), context.currentTimestamp(), std::move(rule),
                                             std::move(modules), record.shouldclean());
    return context.consume(block);
}

// Needs nothing but a current process. As in handleBlockProcessExecutable, an unset alarm trigger
// is converted as an empty message.
bool handleKillProcess(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::KillProcessRecord& record = event.killprocessrecord();
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    KillProcessEvent kill(std::move(process), context.currentTimestamp(),
                          RuleActionRecordInfo::fromAlarmTrigger(context, record.alarmtriggeredeventrecord()));
    kill.isParentProcess = record.has_isparentprocess() && record.isparentprocess();
    kill.isKilledDueToHighRiskScore = record.has_iskilledduetohighriskscore() && record.iskilledduetohighriskscore();
    return context.consume(kill);
}

bool handleSubmitToSandvault(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::SubmitToSandvaultRecord& record = event.submittosandvaultrecord();
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    TriggeredRule rule = RuleActionRecordInfo::fromAlarmTrigger(context, record.alarmtriggeredeventrecord());

    // An explicit target wins over the old parent flag: target 0 with the flag set stays 0.
    // Without a target, a set flag gives 1, and an unset or false flag leaves 0.
    std::int32_t target = 0;
    if (record.has_target())
        target = record.target();
    else if (record.has_isparentprocess() && record.isparentprocess())
        target = 1;

    // A module the record names wins over the process's own image, even when its SHA-1 is unusable:
    // submitting another file than the one the agent meant would be worse than submitting none.
    utils::UniqueModuleIdentifier module;
    if (record.has_umid())
        module = context.toUniqueModuleIdentifier(record.umid());
    else if (record.has_sha1())
        module = moduleOfSha1(record.sha1());
    else
        module = process->imageIdentity;

    // The process pointer is moved away here, so its imageIdentity has to be read before this
    // statement.
    SubmitToSandvaultEvent submit(std::move(process), context.currentTimestamp(), std::move(rule), target,
                                  std::move(module));
    return context.consume(submit);
}

bool handleMarkAsCompromised(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::MarkAsCompromisedRecord& record = event.markascompromisedrecord();
    // The rule id is the one link to a rule in this record, which has no alarm trigger to fall
    // back on.
    if (!record.has_byrule())
        return context.reportRecordError("invalid MarkAsCompromisedRecord");
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return context.reportRecordError("invalid MarkAsCompromisedRecord: process info");

    // The process is copied, not moved, because its flag is set afterwards. The cloud rule is
    // passed as a pointer into the record, or as nullptr when it was not sent.
    MarkAsCompromisedEvent mark(
        process, context.currentTimestamp(),
        RuleActionRecordInfo::fromRuleId(record.byrule(), record.has_cloudrule() ? &record.cloudrule() : nullptr));
    // The mark lives on the shared process record: the record is read in the first pass too, so every
    // later event of the process in this bundle, and in later ones while the process is kept, carries it.
    process->compromised = true;
    // Follows the change of the flag, so whoever consumes this event already sees the process as
    // compromised.
    return context.consume(mark);
}

bool handleReportIncident(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::ReportIncidentRecord& record = event.reportincidentrecord();
    if (!record.has_alarmtriggeredeventrecord())
        return false;
    // The grouping is optional: a record without a usable one still gives a report.
    std::optional<IncidentGrouping> grouping = context.toActionParameter(record);
    TriggeredRule rule = RuleActionRecordInfo::fromAlarmTrigger(context, record.alarmtriggeredeventrecord());

    std::vector<AlarmReference> alarms;
    // The list ends up with one alarm or none. The uuid has to be read here because rule is moved
    // into the report below.
    if (rule.alarmUuid)
        alarms.emplace_back(*rule.alarmUuid);

    // An incident report stands without a known process.
    ReportIncidentEvent report(context.currentProcess(), context.currentTimestamp(), std::move(rule));
    report.grouping = std::move(grouping);
    // Without a name id the report keeps the rule name it was constructed with.
    if (record.has_rulenameid())
        report.ruleName = context.stringById(record.rulenameid());
    report.alarms = std::move(alarms);
    return context.consume(report);
}

bool handleDiagnostic(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::DiagnosticRecord& record = event.diagnosticrecord();
    ProcessInfoPtr process = context.currentProcess();
    if (!process)
        return false;
    TriggeredRule rule = RuleActionRecordInfo::fromAlarmTrigger(context, record.alarmtriggeredeventrecord());
    // The id refers to a string of the context, which is converted to UTF-8; without an id the
    // report is empty.
    std::string report = record.has_reportid() ? utils::toUtf8(context.stringById(record.reportid())) : std::string();
    DiagnosticTask task;
    task.taskId = record.task().taskid();
    // The field is a number, and a value other than 0 counts as active: 2 gives true just as 1
    // does. An unset task is read as protobuf's default message.
    task.isActive = record.task().isactive() != 0;
    DiagnosticEvent diagnostic(std::move(process), context.currentTimestamp(), std::move(rule), std::move(report),
                               task);
    return context.consume(diagnostic);
}

// Does not ask for a current process: the event names its subject by the id and type in the
// record.
bool handleActionTaken(IRecordContext& context, const pbEvents::Event& event)
{
    const pbEvents::ActionTakenRecord& record = event.actiontakenrecord();
    TakenAction action;
    // The submission message wins over the old action type. With that message absent, old type 0
    // stands for a submission without a hash key, and other old types leave the action in its
    // default state.
    if (record.has_submittosandvault())
    {
        SandvaultSubmission submission;
        const pbEvents::ActionTakenRecord_SubmitToSandvault& detail = record.submittosandvault();
        // The key must be exactly 32 bytes; one of 31 is left out and the submission still counts.
        if (detail.has_submissionhashkey())
            submission.submissionHashKey = exactWidthHash<32>(detail.submissionhashkey());
        action = submission;
    }
    else if (record.has_actiontype_deprecated() && record.actiontype_deprecated() == 0)
        action = SandvaultSubmission{};

    ActionTakenEvent taken(context.currentTimestamp(), record.subjectid(), record.subjecttype(), action,
                           record.actionstatus());
    return context.consume(taken);
}

}  // namespace

#pragma GCC diagnostic pop

// The handlers have internal linkage, so this table is the way to reach them from outside. A
// handler reads its own member of the event without checking the case, so the constant and the
// function in a line must match.
void registerRemediationRecords(RecordHandlerTable& table)
{
    table.add(pbEvents::Event::kMarkAsCompromisedRecord, handleMarkAsCompromised);
    table.add(pbEvents::Event::kBlockProcessExecutableRecord, handleBlockProcessExecutable);
    table.add(pbEvents::Event::kKillProcessRecord, handleKillProcess);
    table.add(pbEvents::Event::kSubmitToSandvaultRecord, handleSubmitToSandvault);
    table.add(pbEvents::Event::kReportIncidentRecord, handleReportIncident);
    table.add(pbEvents::Event::kBlockModuleRecord, handleBlockModule);
    table.add(pbEvents::Event::kBlockProcessSuspiciousModulesEventRecord, handleBlockProcessSuspiciousModules);
    table.add(pbEvents::Event::kDiagnosticRecord, handleDiagnostic);
    table.add(pbEvents::Event::kActionTakenRecord, handleActionTaken);
}

}  // namespace events
