/*
 * Turns the fields of one event into a list of arguments: plain texts, with process and module
 * references between them. Each describe overload appends its pieces in display order, so spaces,
 * quotes and parentheses belong to the text pieces around a reference. The free functions at the
 * end build parts that are shared between overloads or used by other code, and put "Unknown" in
 * place of an absent process.
 */
#include "events/description/EventArgumentsBuilder.h"

#include <fmt/format.h>

#include "common/utils/TextConversion.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"

namespace events
{

namespace
{

// Counted in UTF-16 units of the script, before the conversion to UTF-8.
constexpr std::size_t kMaxScriptUnits = 5000;

// A type that is not listed gives an empty name, which the code-injection text then shows as "
// ()".
std::string_view injectionTypeName(std::int32_t type) noexcept
{
    switch (type)
    {
    case -1:
        return "Unknown";
    case 0:
        return "CreateRemoteThread";
    case 1:
        return "SetThreadContext";
    case 2:
        return "ApcQueue";
    default:
        return "";
    }
}

// The order of this table is the order in which the names appear in the text.
constexpr std::pair<std::uint64_t, std::string_view> kFileAttributeNames[] = {
    {0x1, "SUID"},        {0x2, "SGID"},         {0x4, "Sticky"},      {0x8, "Immutable"},
    {0x10, "AppendOnly"}, {0x20, "Undeletable"}, {0x40, "Executable"},
};

std::string rendered(const FileTarget& target)
{
    return utils::toUtf8(target.path.toString(false));
}

// Splits the origin mask into three flags, lowest bit first: origins 5 gives true, false, true.
// Callers that pass 0 get a module reference with no origin set.
ModuleArgument moduleArgument(std::int64_t moduleId, std::uint32_t origins, const FileTarget& path)
{
    return ModuleArgument{moduleId, (origins & 0x1) != 0, (origins & 0x2) != 0, (origins & 0x4) != 0, rendered(path)};
}

// Device and class names in upper case, ASCII letters only, as the console has always shown them.
std::string asciiUpper(std::u16string_view text)
{
    // Working on UTF-8 bytes is enough here: the bytes of a non-ASCII character are all 0x80 or
    // above, so they fall outside 'a' to 'z' and stay as they are.
    std::string utf8 = utils::toUtf8(text);
    for (char& c : utf8)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return utf8;
}

}  // namespace

void EventArgumentsBuilder::appendText(std::u16string_view text)
{
    append(utils::toUtf8(text));
}

EventArguments EventArgumentsBuilder::takeArguments()
{
    // A moved-from container is only guaranteed to be valid, not empty, hence the explicit clear.
    EventArguments arguments = std::move(m_arguments);
    m_arguments.clear();
    return arguments;
}

void EventArgumentsBuilder::appendAll(EventArguments arguments)
{
    for (EventArgument& argument : arguments)
        append(std::move(argument));
}

void EventArgumentsBuilder::describe(const OpenProcessEvent& event)
{
    append(makeProcessArgument(event.targetProcess));
    // The width of 10 includes the "0x" prefix, so the mask has at least eight digits: 0x1410
    // becomes "0x00001410".
    append(fmt::format(" with {:#010x} access rights", event.accessRights));
}

void EventArgumentsBuilder::describe(const RegistryEvent& event)
{
    // The key alone is the whole text when the event carries no value.
    std::string text = rendered(event.registryKey);
    if (event.registryValue)
    {
        // Strings and integers are shown in full, other kinds only by their size. The cast to
        // unsigned makes a negative number print as its bit pattern: 42 gives "(Int:0x2a)" and -1
        // gives "(Int:0xffffffffffffffff)".
        const RegistryValue& value = *event.registryValue;
        if (const auto* string = std::get_if<std::u16string>(&value.value))
            text += " (Str:" + utils::toUtf8(*string) + ")";
        else if (const auto* number = std::get_if<std::int64_t>(&value.value))
            text += fmt::format(" (Int:0x{:x})", static_cast<std::uint64_t>(*number));
        else
            text += fmt::format(" (Size:{})", value.valueSize);
    }
    append(std::move(text));
}

void EventArgumentsBuilder::describe(const TcpIpEvent& event)
{
    // Without an address text nothing is appended, not even the host name, and the argument list
    // stays empty.
    auto address = event.address.toString(true);
    if (!address)
        return;
    if (!event.hostName.empty())
        *address += " (" + utils::toUtf8(event.hostName) + ")";
    append(std::move(*address));
}

void EventArgumentsBuilder::describe(const TcpIpProtocolIdentifiedEvent& event)
{
    const auto address = event.address.toString(true);
    if (!address)
        return;
    // The direction has three states, and its presence is tested before its value is read. An
    // unknown direction adds no word, so the text then starts with the protocol.
    const std::string_view direction = !event.inbound ? "" : *event.inbound ? "inbound " : "outbound ";
    const std::string protocol = utils::toUtf8(event.protocol);
    if (event.hostName.empty())
        append(fmt::format("{}{}://{}", direction, protocol, *address));
    else
        append(fmt::format("{}{}://{} ({})", direction, protocol, *address, utils::toUtf8(event.hostName)));
}

void EventArgumentsBuilder::describe(const DllLoadEvent& event)
{
    append(moduleArgument(event.moduleId, event.moduleOrigins, event.dllPath));
}

void EventArgumentsBuilder::describe(const ModuleDropEvent& event)
{
    append(moduleArgument(event.moduleId, event.moduleOrigins, event.targetPath));
}

void EventArgumentsBuilder::describe(const DriverEvent& event)
{
    append(moduleArgument(event.moduleId, event.moduleOrigins, event.driverPath));
}

void EventArgumentsBuilder::describe(const CodeInjectionEvent& event)
{
    append(makeProcessArgument(event.targetProcess));
    append(fmt::format(" ({})", injectionTypeName(event.codeInjectionType)));
}

void EventArgumentsBuilder::describe(const FileAttributeEvent& event)
{
    // Collects the names of the set bits: mode 0x11 gives "[SUID, AppendOnly]", and a mode with
    // none of the listed bits gives "[]".
    std::string names;
    for (const auto& [bit, name] : kFileAttributeNames)
    {
        if ((event.mode & bit) == 0)
            continue;
        if (!names.empty())
            names += ", ";
        names += name;
    }
    append(fmt::format("{} [{}]", rendered(event.targetFile), names));
}

void EventArgumentsBuilder::describe(const WinServicesActivityEvent& event)
{
    // Only activity types 1 and 0 are described; for another type the list stays empty. The
    // process or module is appended as its own item, so that it remains a reference and does not
    // become plain text.
    const std::string service = utils::toUtf8(event.serviceName);
    if (event.activityType == 1)
    {
        append(fmt::format("\"{}\" started as ", service));
        append(makeProcessArgument(event.serviceProcess));
    }
    else if (event.activityType == 0)
    {
        append(fmt::format("\"{}\" installed (", service));
        append(moduleArgument(event.moduleId, 0, event.modulePath));
        append(std::string(")"));
    }
}

void EventArgumentsBuilder::describe(const WinScheduledTaskEvent& event)
{
    append(fmt::format("task \"{}\" added", utils::toUtf8(event.taskName)));
    // The parenthesised module follows only when the action holds ScheduledTaskDetails. For other
    // actions the task name is the whole description.
    if (const auto* details = std::get_if<ScheduledTaskDetails>(&event.action))
    {
        append(std::string(" ("));
        append(moduleArgument(details->moduleId, 0, details->modulePath));
        append(std::string(")"));
    }
}

void EventArgumentsBuilder::describe(const WinVirtualDiskMountedEvent& event)
{
    append(fmt::format("(\"{}\")", rendered(event.vhdFile)));
}

void EventArgumentsBuilder::describe(const BitsJobAddFileEvent& event)
{
    append(fmt::format("{} was copied to {}", rendered(event.remoteName), rendered(event.localName)));
}

void EventArgumentsBuilder::describe(const USBMountEvent& event)
{
    const PnPDeviceInfo& device = event.device;
    // This piece opens a parenthesis that the last piece closes, so the optional parts have to
    // stay between the two. In them the width of 6 includes the "0x" prefix: vendor 0x46d is shown
    // as "0x046d".
    append(
        fmt::format("PnP device \"{}\" (Class: \"{}\"", asciiUpper(device.deviceName), asciiUpper(device.className)));
    if (device.hardwareInfo)
        append(fmt::format(", VendorId: {:#06x}, ProductId: {:#06x}", device.hardwareInfo->vendorId,
                           device.hardwareInfo->productId));
    if (device.bluetoothId)
        append(fmt::format(", Bluetooth Address: {}", utils::toUtf8(*device.bluetoothId)));
    // Type 0 reads as connected, every other type as disconnected.
    append(fmt::format(") has been {}", event.type == 0 ? "connected" : "disconnected"));
}

void EventArgumentsBuilder::describe(const UserRemoteLogonActivityEvent& event)
{
    std::string place;
    // The host name is consulted only when the event has no address at all. An address without a
    // text leaves the place empty.
    if (event.address)
        place = event.address->toString(true).value_or(std::string());
    else if (event.hostname)
        place = utils::toUtf8(*event.hostname);
    const std::string user = utils::toUtf8(event.userName);
    // With both parts known the text is "user (place)", otherwise the known part stands alone.
    // With neither, an empty text is still appended, so the list is never empty.
    if (place.empty())
        append(user);
    else if (user.empty())
        append(std::move(place));
    else
        append(fmt::format("{} ({})", user, place));
    // A separate item that brings its own leading space. The linked id is shown only together with
    // a logon id.
    if (event.logonId)
        appendText(formatLogonIds(*event.logonId, event.linkedLogonId));
}

void EventArgumentsBuilder::describe(const AmsiTriggerEvent& event)
{
    // A script of exactly 5000 units is shown whole; one of 5001 is cut to its first 5000 and
    // marked with "...".
    const std::u16string_view script = event.scriptContent.text();
    if (script.size() <= kMaxScriptUnits)
        appendText(script);
    else
        append(utils::toUtf8(script.substr(0, kMaxScriptUnits)) + "...");
}

void EventArgumentsBuilder::describe(const WmiPersistenceEvent& event)
{
    const std::string setBy = event.triggeringUser ? utils::toUtf8(event.triggeringUser->userName) : "nobody";
    append(fmt::format("on \"{}\" invoke \"{}\". Set by {}", utils::toUtf8(event.filterQuery),
                       utils::toUtf8(event.handler), setBy));
}

void EventArgumentsBuilder::describe(const WmiExecutionEvent& event)
{
    // The client part comes first and already ends with " invoked " when a client is known.
    EventArguments list = describeWmiClient(event.local, event.clientProcess, event.clientMachineFQDN);
    if (event.targetProcess)
    {
        // The target goes in before the size is read, so a size of 1 means that no client was
        // named, and the verb has to come now: "b.exe(20)", " invoked through: ". With a client
        // the list reads "a.exe(10)", " invoked ", "b.exe(20)", " through: ".
        list.push_back(makeProcessArgument(event.targetProcess));
        list.push_back(std::string(list.size() == 1 ? " invoked through: " : " through: "));
    }
    list.push_back(fmt::format("{}.{} \"{}\"", utils::toUtf8(event.className), utils::toUtf8(event.methodName),
                               utils::toUtf8(event.commandLine)));
    appendAll(std::move(list));
}

void EventArgumentsBuilder::describe(const WmiQueryEvent& event)
{
    // Adds nothing when no client is known; the description then starts at "query".
    appendAll(describeWmiClient(event.local, event.clientProcess, event.clientMachineFQDN));
    append(fmt::format("query \"{}\"", utils::toUtf8(event.query)));
}

EventArgument makeProcessArgument(const std::shared_ptr<ProcessInfo>& process)
{
    // The absent case returns the text alternative of the argument, so writeEventArgument emits a
    // JSON string for it and not an object with a process id.
    if (!process)
        return std::string("Unknown");
    return ProcessArgument{fmt::format("{}({})", utils::toUtf8(process->imagePath.fileName()), process->pid),
                           process->uniqueIdentifier};
}

std::u16string describeProcess(const std::shared_ptr<ProcessInfo>& process)
{
    if (!process)
        return u"Unknown";
    std::u16string text = process->imagePath.toString(false);
    if (!process->commandLine.empty())
    {
        text += u' ';
        text.append(process->commandLine.data(), process->commandLine.size());
    }
    return text;
}

std::u16string formatLogonIds(std::uint64_t logonId, std::optional<std::uint64_t> linkedLogonId)
{
    // The leading space lets the result follow a user name directly.
    std::string text = fmt::format(" (0x{:X}", logonId);
    if (linkedLogonId)
        text += fmt::format(", 0x{:X}", *linkedLogonId);
    text += ")";
    return utils::toWide(text);
}

EventArguments describeWmiClient(bool local, const std::shared_ptr<ProcessInfo>& clientProcess,
                                 std::u16string_view clientMachineFQDN)
{
    EventArguments list;
    if (clientProcess)
        list.push_back(makeProcessArgument(clientProcess));
    // The "@" joins the machine to a process before it, as in "a.exe(10)", "@HOST"; without a
    // process the machine stands alone as "HOST". A local event never shows its machine.
    if (!local && !clientMachineFQDN.empty())
        list.push_back(fmt::format("{}{}", list.empty() ? "" : "@", utils::toUtf8(clientMachineFQDN)));
    // The verb is added only after a named client. An empty result is how the WMI execution text
    // learns that it must supply the verb itself.
    if (!list.empty())
        list.push_back(std::string(" invoked "));
    return list;
}

}  // namespace events
