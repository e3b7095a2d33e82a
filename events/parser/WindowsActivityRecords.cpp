/*
 * Turns seven kinds of Windows activity records into model events and hands them on.
 * registerWindowsActivityRecords ties each record case to a lambda that picks the matching
 * sub-message out of the pbEvents::Event and calls its handler. A handler first checks that the
 * required fields are present, then gets strings, paths, processes and the timestamp from the
 * IRecordContext, fills one event on the stack and returns what context.consume returns for it.
 * When a record is refused with a report, the result of reportRecordError becomes the handler's
 * result. The handlers keep no state of their own between records.
 */
#include "events/parser/WindowsActivityRecords.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/uuid/uuid.hpp>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/TextConversion.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/FileTarget.h"
#include "events/model/PrefixedPath.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/TriggeredRule.h"
#include "events/model/TriggeredRuleContext.h"
#include "events/model/TriggeredRuleInfo.h"
#include "events/model/USBMountEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/parser/IRecordContext.h"
#include "events/parser/RecordHandlerTable.h"
#include "events/parser/UserInfoConversion.h"
#include "events/schema/FixedBytes.h"
#include "proto/pbEvents/pbEvents.pb.h"

namespace events
{

// Named apart: the unity build compiles the record families side by side.
namespace windows_activity_records_detail
{

// Fields deprecated for writers are still honoured from older agents.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

constexpr std::string_view kUnknownPath = "an unknown path id was found";

// A path the record may go on without: reported when unknown, and left empty.
FileTarget optionalPath(IRecordContext& context, std::uint32_t pathId)
{
    FileTarget target;
    // Unlike the mandatory lookups in the handlers, the result of reportRecordError is dropped
    // here, so the caller still builds and consumes its event.
    if (!context.resolvePath(pathId, target.path))
        context.reportRecordError(kUnknownPath);
    return target;
}

// The check asks for presence, not for particular values: a service type that was sent as 0
// passes. The module path is mandatory, so an unknown path id ends the record, whereas the
// service's own process is an extra that may stay null.
bool handleServicesActivity(IRecordContext& context, const pbEvents::WinServicesActivityRecord& record)
{
    if (!record.has_activitytype() || !record.has_serviceid() || !record.has_servicetype() ||
        !record.has_serviceloadtype() || !record.has_modulepathid() || !record.has_umid())
        return context.reportRecordError("invalid WinServicesActivityRecord");

    // The acting process is not tested for null here; the event is built with whatever
    // currentProcess returns.
    auto process = context.currentProcess();
    std::u16string serviceName = context.stringById(record.serviceid());
    utils::UniqueModuleIdentifier module = context.toUniqueModuleIdentifier(record.umid());
    PrefixedPath modulePath;
    if (!context.resolvePath(record.modulepathid(), modulePath))
        return context.reportRecordError(kUnknownPath);

    // Only a started service runs in a process of its own; an installed one names none.
    constexpr std::int32_t kStart = 1;
    ProcessInfoPtr serviceProcess;
    // In unique-identifier mode a pid alone is not enough, so the lookup is skipped unless the
    // identifier was sent too. Outside that mode the pid suffices: pid 500 without an identifier
    // becomes findProcess(500, -1). Any activity type other than 1 skips the lookup even when a
    // pid was sent.
    if (record.activitytype() == kStart && record.has_serviceprocesspid() &&
        (!context.useUniqueIdentifier() || record.has_serviceprocessuniqueidentifier()))
        serviceProcess = context.findProcess(record.serviceprocesspid(), record.has_serviceprocessuniqueidentifier()
                                                                             ? record.serviceprocessuniqueidentifier()
                                                                             : -1);

    WinServicesActivityEvent event(std::move(process), context.currentTimestamp(), record.activitytype(),
                                   std::move(serviceName), record.servicetype(), record.serviceloadtype(),
                                   FileTarget(std::move(modulePath)), std::move(module), std::move(serviceProcess));
    return context.consume(event);
}

// Only rearranges the container: the copy swaps no bytes, so the class id has the byte order of
// the uuid that uuidOrNil yields.
ComHandlerClassId comHandlerClassId(std::string_view bytes)
{
    const boost::uuids::uuid uuid = bundle::uuidOrNil(bytes);
    ComHandlerClassId classId{};
    // A boost uuid has 16 bytes and std::copy does not check the room at the destination, so
    // ComHandlerClassId must hold at least 16 elements.
    std::copy(uuid.begin(), uuid.end(), classId.begin());
    return classId;
}

// The action is a choice between a COM handler, which needs nothing but its class id, and an
// executable action with required fields of its own. An unset action is refused at the top. Every
// other case that is not the COM handler is read as an executable action; protobuf returns an
// empty message for one that is not set, and the second field check then refuses it.
bool handleScheduledTask(IRecordContext& context, const pbEvents::WinScheduledTaskRecord& record)
{
    constexpr std::string_view kInvalid = "invalid WinScheduledTaskRecord";
    if (!record.has_tasknameid() || !record.has_tasklocationid() || !record.has_isenabled() ||
        record.action_case() == pbEvents::WinScheduledTaskRecord::ACTION_NOT_SET)
        return context.reportRecordError(kInvalid);

    WinScheduledTaskEvent event(context.currentProcess(), context.currentTimestamp());
    // The type is not among the required fields; when it was not sent, the protobuf default is
    // stored.
    event.type = record.type();
    event.taskName = context.stringById(record.tasknameid());
    event.taskLocation = context.stringById(record.tasklocationid());
    event.enabled = record.isenabled();
    if (record.has_boundary())
        event.boundary = context.toTimePoint(record.boundary());

    // The COM branch consumes the event and returns early, because the module, argument and
    // working directory checks below apply to executable actions only.
    if (record.action_case() == pbEvents::WinScheduledTaskRecord::kComActionHandler)
    {
        event.action = comHandlerClassId(record.comactionhandler());
        return context.consume(event);
    }

    const pbEvents::WinExecActionRecord& exec = record.execaction();
    // These fields sit in the nested message, so the check at the top could not cover them. If one
    // is missing, the partly filled event is dropped without being consumed.
    if (!exec.has_argumentid() || !exec.has_modulepathid() || !exec.has_umid() || !exec.has_workingdirid())
        return context.reportRecordError(kInvalid);
    ScheduledTaskDetails details;
    // Both paths are mandatory. The evaluation stops at the first unknown one, so a record with
    // two unknown paths is reported once.
    if (!context.resolvePath(exec.modulepathid(), details.modulePath.path) ||
        !context.resolvePath(exec.workingdirid(), details.workingDir.path))
        return context.reportRecordError(kUnknownPath);
    details.moduleHash = context.toUniqueModuleIdentifier(exec.umid());
    // stringById yields UTF-16 text, which the task name and location take without conversion; the
    // argument is kept as UTF-8.
    details.argument = utils::toUtf8(context.stringById(exec.argumentid()));
    event.action = std::move(details);
    return context.consume(event);
}

// Only the presence of the path id is required. An id that does not resolve is reported by
// optionalPath, and the event is still consumed with an empty vhdFile.
bool handleVirtualDiskMounted(IRecordContext& context, const pbEvents::WinVirtualDiskMountedRecord& record)
{
    if (!record.has_pathid())
        return context.reportRecordError("invalid WinVirtualDiskMountedRecord");

    WinVirtualDiskMountedEvent event(context.currentProcess(), context.currentTimestamp());
    event.vhdFile = optionalPath(context, record.pathid());
    return context.consume(event);
}

// Unknown file paths are tolerated, an incomplete owner is not. The paths are resolved before the
// owner, so a record with an unknown local path and an owner without a SID gives two reports,
// first the path and then the owner, and no event.
bool handleBitsJobAddFile(IRecordContext& context, const pbEvents::BitsJobAddFileRecord& record)
{
    if (!record.has_jobowner() || !record.has_jobtitleid() || !record.has_filecount() || !record.has_localpathid() ||
        !record.has_remotepathid())
        return context.reportRecordError("invalid BitsJobAddFileRecord");

    auto process = context.currentProcess();
    // Without an acting process the record ends here with false, and the handler adds no report of
    // its own.
    if (!process)
        return false;
    std::u16string jobTitle = context.stringById(record.jobtitleid());
    FileTarget localFile = optionalPath(context, record.localpathid());
    FileTarget remoteFile = optionalPath(context, record.remotepathid());
    // has_jobowner proves only that the nested message was sent; toUserInfo still comes back empty
    // when the SID or the name use inside it is missing.
    auto owner = toUserInfo(context, record.jobowner());
    if (!owner)
        return context.reportRecordError("invalid jobOwner in BitsJobAddFileRecord");

    // The agent counts in a signed field; the event keeps its value sign-extended.
    const auto fileCount = static_cast<std::uint64_t>(static_cast<std::int64_t>(record.filecount()));
    // A sent count of 3 stays 3, while -1 reaches the event as 18446744073709551615.
    BitsJobAddFileEvent event(std::move(process), context.currentTimestamp(), std::move(*owner), std::move(jobTitle),
                              fileCount, std::move(localFile), std::move(remoteFile));
    return context.consume(event);
}

// All six fields must be present. The shadow id travels as raw bytes and becomes a uuid, while the
// other five are string ids looked up in the context.
bool handleVolumeShadowCopyDelete(IRecordContext& context, const pbEvents::VolumeShadowCopyDeleteRecord& record)
{
    if (!record.has_shadowid() || !record.has_snapshotdeviceobjectid() || !record.has_originalvolumenameid() ||
        !record.has_originatingmachineid() || !record.has_servicemachineid() || !record.has_providernameid())
        return context.reportRecordError("invalid VolumeShadowCopyDeleteRecord");

    auto process = context.currentProcess();
    if (!process)
        return false;
    VolumeShadowCopyDeleteEvent event(std::move(process), context.currentTimestamp());
    event.shadowId = bundle::uuidOrNil(record.shadowid());
    event.snapshotDeviceObject = context.stringById(record.snapshotdeviceobjectid());
    event.originalVolumeName = context.stringById(record.originalvolumenameid());
    event.originatingMachine = context.stringById(record.originatingmachineid());
    event.serviceMachine = context.stringById(record.servicemachineid());
    event.providerName = context.stringById(record.providernameid());
    return context.consume(event);
}

// The event type, device name and class name are required; the hardware ids, the Bluetooth id and
// the interfaces are optional, and a record with no interfaces gives an empty list.
bool handleUsbMount(IRecordContext& context, const pbEvents::USBMountRecord& record)
{
    if (!record.has_eventtype() || !record.has_devicenameid() || !record.has_classnameid())
        return context.reportRecordError("invalid USBMountRecord");

    auto process = context.currentProcess();
    if (!process)
        return false;
    PnPDeviceInfo device;
    device.deviceName = context.stringById(record.devicenameid());
    device.className = context.stringById(record.classnameid());
    // One nonzero id is enough: vendor 5 with product 0 is stored as the pair 5 and 0. When both
    // are 0, which is also how unsent numeric fields read by default, hardwareInfo is left alone.
    if (record.vendorid() != 0 || record.productid() != 0)
        device.hardwareInfo = PnPHardwareInfo{record.vendorid(), record.productid()};
    if (record.has_bluetoothid())
        device.bluetoothId = context.stringById(record.bluetoothid());
    device.interfaces.reserve(static_cast<std::size_t>(record.interfaces_size()));
    // One incomplete entry discards the whole record. With three interfaces of which the second
    // lacks its path id, the first is already in the device, yet nothing is consumed.
    for (const auto& entry : record.interfaces())
    {
        if (!entry.has_nameid() || !entry.has_pathid())
            return context.reportRecordError("invalid Interface data in USBMountRecord");
        // The interface path is the device's symbolic link: a string of the table, not a file path.
        device.interfaces.push_back({context.stringById(entry.nameid()), context.stringById(entry.pathid())});
    }
    USBMountEvent event(std::move(process), context.currentTimestamp(), static_cast<std::int32_t>(record.eventtype()),
                        std::move(device));
    return context.consume(event);
}

// Wraps the triggering rule, converted by the context, together with its alarm context in a
// TriggeredRule, and then adds the score fields. An increase or score of 0 is accepted as long as
// it was sent.
bool handleRiskScoreIncreased(IRecordContext& context, const pbEvents::RiskScoreIncreasedRecord& record)
{
    if (!record.has_alarmtriggeredeventrecord() || !record.has_isparentprocess() || !record.has_increase() ||
        !record.has_riskscore())
        return context.reportRecordError("invalid RiskScoreIncreasedRecord");

    auto process = context.currentProcess();
    if (!process)
        return false;
    TriggeredRuleContext ruleContext;
    // The call is given ruleContext.alarmUuid, so ruleContext has to exist before it and may be
    // moved into the TriggeredRule only afterwards.
    TriggeredRuleInfo rule = context.toRuleActionInfo(record.alarmtriggeredeventrecord(), ruleContext.alarmUuid);
    RiskScoreIncreasedEvent event(std::move(process), context.currentTimestamp(),
                                  TriggeredRule(std::move(rule), std::move(ruleContext)));
    event.isParentProcess = record.isparentprocess();
    event.increase = record.increase();
    event.riskScore = record.riskscore();
    return context.consume(event);
}

#pragma GCC diagnostic pop

}  // namespace windows_activity_records_detail

// The case constant and the getter in each entry must belong together. A getter does not check the
// case: protobuf returns an empty message for one that is not set, and the handler's field check
// would then refuse every such record. A new record kind needs both a handler above and an entry
// here.
void registerWindowsActivityRecords(RecordHandlerTable& table)
{
    using namespace windows_activity_records_detail;
    table.add(pbEvents::Event::kWinServicesActivityRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleServicesActivity(context, record.winservicesactivityrecord());
    });
    table.add(pbEvents::Event::kWinScheduledTaskRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleScheduledTask(context, record.winscheduledtaskrecord());
    });
    table.add(pbEvents::Event::kWinVirtualDiskMountedRecord,
              [](IRecordContext& context, const pbEvents::Event& record) {
                  return handleVirtualDiskMounted(context, record.winvirtualdiskmountedrecord());
              });
    table.add(pbEvents::Event::kBitsJobAddFileRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleBitsJobAddFile(context, record.bitsjobaddfilerecord());
    });
    table.add(pbEvents::Event::kVolumeShadowCopyDeleteRecord,
              [](IRecordContext& context, const pbEvents::Event& record) {
                  return handleVolumeShadowCopyDelete(context, record.volumeshadowcopydeleterecord());
              });
    table.add(pbEvents::Event::kUsbMountRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleUsbMount(context, record.usbmountrecord());
    });
    table.add(pbEvents::Event::kRiskScoreIncreasedRecord, [](IRecordContext& context, const pbEvents::Event& record) {
        return handleRiskScoreIncreased(context, record.riskscoreincreasedrecord());
    });
}

}  // namespace events
