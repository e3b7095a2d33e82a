/*
 * Renders events into EventText rows. consume sends the event through its accept method to the
 * visit method for its class, which picks the process the row is attributed to, forms the
 * arguments and passes both to append. Texts made of several pieces or with references come from
 * EventArgumentsBuilder, simple ones are formatted here. append adds the time, operation code and
 * process fields and stores the row, so a change there affects every event class.
 */
#include "events/description/EventTextGenerator.h"

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "events/description/EventArgumentsBuilder.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BaseEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "events/opcodes/GetOperationCodeVisitor.h"

namespace events
{

namespace
{

// The items the console's argument builder gives for the event's class.
template <typename Event>
EventArguments described(const Event& event)
{
    // A new builder for each event, so no argument can carry over from the one before. The
    // template parameter selects the describe overload at compile time; an event class without an
    // overload does not compile here.
    EventArgumentsBuilder builder;
    builder.describe(event);
    return builder.takeArguments();
}

// The list always has exactly one item, even when the text is empty.
EventArguments oneText(std::string text)
{
    EventArguments arguments;
    arguments.emplace_back(std::move(text));
    return arguments;
}

std::string pathText(const FileTarget& target)
{
    return utils::toUtf8(target.path.toString(false));
}

// The numbers jump from 12 to 21845, so they cannot serve as an index into a table. An unlisted
// type gives an empty name, and the event still gets its row.
std::string_view systemApiCallName(std::uint16_t type) noexcept
{
    switch (type)
    {
    case 0:
        return "SetWinEventHook";
    case 1:
        return "SetWindowsHookEx";
    case 2:
        return "RegisterRawInputDevices";
    case 3:
        return "GetAsyncKeyState";
    case 4:
        return "UiLimitWriteClipboard";
    case 5:
        return "UiWriteClipboard";
    case 6:
        return "CredEnumerate";
    case 7:
        return "CredReadDomainCredentials";
    case 8:
        return "CredFindBestCredential";
    case 9:
        return "CredBackupCredentials";
    case 10:
        return "CredRead";
    case 11:
        return "CredReadByTokenHandle";
    case 12:
        return "VaultEnumerateCredentials";
    case 21845:
        return "RawSocketCreated";
    case 21846:
        return "SocketFilterAttached";
    default:
        return "";
    }
}

// Process events that a process's start reports are attributed to the parent and describe the child;
// those a child reports of its creation the other way round.
constexpr std::int32_t kCreateProcess = 1;
constexpr std::int32_t kProcessDcStart = 3;
constexpr std::int32_t kProcessCreated = 5;
constexpr std::int32_t kProcessDcCreated = 6;
constexpr std::int32_t kProcessPosixExec = 40;

// The user-in-group activity that adds a user to a group.
constexpr std::int32_t kAddedToGroup = 5;

// Null when either the process or its parent is absent; both uses of the result turn that into
// "Unknown".
std::shared_ptr<ProcessInfo> parentOf(const std::shared_ptr<ProcessInfo>& process)
{
    return process ? process->parent : nullptr;
}

}  // namespace

// as_const selects the const visit, so the visit methods can read the event but not change it.
bool EventTextGenerator::consume(BaseEvent& event)
{
    return std::as_const(event).accept(static_cast<ConstVisitor&>(*this));
}

bool EventTextGenerator::append(const BaseEvent& event, const std::shared_ptr<ProcessInfo>& process,
                                EventArguments arguments)
{
    // The operation code comes from a separate visit of the same event, which writes it through
    // the pointer. The code stays 0 if that visitor stores nothing.
    std::uint8_t code = 0;
    GetOperationCodeVisitor operation(&code);
    event.accept(operation);

    // The cast drops fractions of a second, towards zero: 1.9 s becomes 1.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(event.timestamp.time_since_epoch()).count();
    const std::time_t time = static_cast<std::time_t>(seconds);
    EventText text;
    // A time before 1970, or one that gmtime_r cannot convert, drops the event: no row is added,
    // yet the result is true, just as for a stored row. On success text.time holds UTC.
    if (seconds < 0 || !gmtime_r(&time, &text.time))
        return true;
    text.eventId = event.id;
    if (process)
    {
        text.processId = process->uniqueIdentifier;
        text.pid = static_cast<std::int32_t>(process->pid);
        text.processName = utils::toUtf8(process->imagePath.fileName());
    }
    else
    {
        // Both ids are -1 for an absent process, and the label below then reads "Unknown (-1)".
        text.processId = -1;
        text.pid = -1;
        text.processName = "Unknown";
    }
    // There is a space before the pid here, "cmd.exe (4242)", unlike in the process references of
    // makeProcessArgument, "cmd.exe(4242)".
    text.label = fmt::format("{} ({})", text.processName, text.pid);
    text.operationCode = code;
    text.arguments = std::move(arguments);
    m_output.push_back(std::move(text));
    return true;
}

bool EventTextGenerator::visitProcessEvent(const ProcessEvent* event)
{
    // For parent P and child C, types 1, 3 and 40 give a row of P that describes C, and types 5
    // and 6 a row of C that describes P. Other types both belong to C and describe it. If P is not
    // known, its side of the row shows "Unknown".
    std::shared_ptr<ProcessInfo> attributed = event->process;
    std::shared_ptr<ProcessInfo> shown = event->process;
    if (event->type == kCreateProcess || event->type == kProcessDcStart || event->type == kProcessPosixExec)
        attributed = parentOf(event->process);
    else if (event->type == kProcessCreated || event->type == kProcessDcCreated)
        shown = parentOf(event->process);
    return append(*event, attributed, oneText(utils::toUtf8(describeProcess(shown))));
}

// DetectionsTelemetryEventsGenerator overrides this and some of the other visits and calls them by
// qualified name, so a change here shows in its output too.
bool EventTextGenerator::visitOpenProcessEvent(const OpenProcessEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitRegistryEvent(const RegistryEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitFileIoCreateEvent(const FileIoCreateEvent* event)
{
    return append(*event, event->process, oneText(pathText(event->targetFile)));
}

bool EventTextGenerator::visitFileIoInfoEvent(const FileIoInfoEvent* event)
{
    return append(*event, event->process, oneText(pathText(event->targetFile)));
}

bool EventTextGenerator::visitFileRenameEvent(const FileRenameEvent* event)
{
    // Both paths go into one text item, old name first: "a.txt -> b.txt".
    return append(*event, event->process,
                  oneText(fmt::format("{} -> {}", pathText(event->targetFile), pathText(event->newFile))));
}

bool EventTextGenerator::visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event)
{
    return append(*event, event->process, oneText(pathText(event->targetFile)));
}

bool EventTextGenerator::visitTcpIpEvent(const TcpIpEvent* event)
{
    // An address without a text leaves the argument list empty, but the row is still stored with
    // its time, process and operation code.
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitHttpEvent(const HttpEvent* event)
{
    return append(*event, event->process, oneText(utils::toUtf8(event->url)));
}

bool EventTextGenerator::visitDllLoadEvent(const DllLoadEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitModuleDropEvent(const ModuleDropEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitDnsResolveEvent(const DnsResolveEvent* event)
{
    // Both labels are written even when there are no replies, so the text then ends after
    // "REPLIES: ".
    return append(*event, event->process,
                  oneText(fmt::format("REQUEST: {}; REPLIES: {}", utils::toUtf8(event->query),
                                      utils::toUtf8(event->repliesText(false)))));
}

bool EventTextGenerator::visitUserManagementActivityEvent(const UserManagementActivityEvent* event)
{
    return append(
        *event, event->process,
        oneText(fmt::format("{} by {}", utils::toUtf8(event->userName), utils::toUtf8(event->doneByUserName))));
}

bool EventTextGenerator::visitUserLogonActivityEvent(const UserLogonActivityEvent* event)
{
    // The ids follow as a second item that starts with a space, so name and ids read as "bob
    // (0x3E7)". Without a logon id the linked id is left out as well.
    EventArguments arguments = oneText(utils::toUtf8(event->userName));
    if (event->logonId)
        arguments.emplace_back(utils::toUtf8(formatLogonIds(*event->logonId, event->linkedLogonId)));
    return append(*event, event->process, std::move(arguments));
}

bool EventTextGenerator::visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event)
{
    // The SID stands in for a user without a name. Type 5 reads "bob to Admins by alice"; every
    // other type reads "from".
    const std::u16string& user = event->userName.empty() ? event->userSID : event->userName;
    return append(
        *event, event->process,
        oneText(fmt::format("{} {} {} by {}", utils::toUtf8(user), event->type == kAddedToGroup ? "to" : "from",
                            utils::toUtf8(event->groupName), utils::toUtf8(event->doneByUserName))));
}

bool EventTextGenerator::visitAmsiTriggerEvent(const AmsiTriggerEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitWmiPersistenceEvent(const WmiPersistenceEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitWmiExecutionEvent(const WmiExecutionEvent* event)
{
    // The row is attributed to the event's own process; the client and target processes appear
    // only among the arguments.
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitWmiQueryEvent(const WmiQueryEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitCodeInjectionEvent(const CodeInjectionEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitDriverEvent(const DriverEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitFileAttributeEvent(const FileAttributeEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitSystemApiCallEvent(const SystemApiCallEvent* event)
{
    // The name is a string_view, which does not convert to std::string implicitly, hence the
    // explicit copy.
    return append(*event, event->process, oneText(std::string(systemApiCallName(event->type))));
}

bool EventTextGenerator::visitBehavioralEvent(const BehavioralEvent* event)
{
    return append(*event, event->process, oneText(std::string(BehavioralEvent::behaviorTypeName(event->behaviorType))));
}

bool EventTextGenerator::visitWinServicesActivityEvent(const WinServicesActivityEvent* event)
{
    // An activity type other than 0 or 1 gives a row without arguments.
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitBitsJobAddFileEvent(const BitsJobAddFileEvent* event)
{
    return append(*event, event->process, described(*event));
}

bool EventTextGenerator::visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent* event)
{
    // EventArgumentsBuilder has no overload for this event, so its text is formed here.
    return append(*event, event->process,
                  oneText(fmt::format("shadow copy \"{}\" has been removed", utils::toUuidString(event->shadowId))));
}

bool EventTextGenerator::visitUSBMountEvent(const USBMountEvent* event)
{
    // The device text arrives as two to four items, which form one sentence only when joined in
    // order.
    return append(*event, event->process, described(*event));
}

}  // namespace events
