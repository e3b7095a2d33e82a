#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "events/description/EventArgument.h"

namespace events
{

struct ProcessInfo;
class OpenProcessEvent;
class RegistryEvent;
class TcpIpEvent;
class TcpIpProtocolIdentifiedEvent;
class DllLoadEvent;
class ModuleDropEvent;
class DriverEvent;
class CodeInjectionEvent;
class FileAttributeEvent;
class WinServicesActivityEvent;
class WinScheduledTaskEvent;
class WinVirtualDiskMountedEvent;
class BitsJobAddFileEvent;
class USBMountEvent;
class UserRemoteLogonActivityEvent;
class AmsiTriggerEvent;
class WmiPersistenceEvent;
class WmiExecutionEvent;
class WmiQueryEvent;

// Forms the argument list that describes one event in the console: the text after the operation,
// with references to processes and modules. One builder per event.
class EventArgumentsBuilder
{
public:
    void describe(const OpenProcessEvent& event);
    void describe(const RegistryEvent& event);
    void describe(const TcpIpEvent& event);
    void describe(const TcpIpProtocolIdentifiedEvent& event);
    void describe(const DllLoadEvent& event);
    void describe(const ModuleDropEvent& event);
    void describe(const DriverEvent& event);
    void describe(const CodeInjectionEvent& event);
    void describe(const FileAttributeEvent& event);
    void describe(const WinServicesActivityEvent& event);
    void describe(const WinScheduledTaskEvent& event);
    void describe(const WinVirtualDiskMountedEvent& event);
    void describe(const BitsJobAddFileEvent& event);
    void describe(const USBMountEvent& event);
    void describe(const UserRemoteLogonActivityEvent& event);
    void describe(const AmsiTriggerEvent& event);
    void describe(const WmiPersistenceEvent& event);
    void describe(const WmiExecutionEvent& event);
    void describe(const WmiQueryEvent& event);

    // Appends the text as it is, also when empty.
    void appendText(std::u16string_view text);
    // Moves the list out and leaves the builder empty.
    EventArguments takeArguments();

private:
    void append(EventArgument argument) { m_arguments.push_back(std::move(argument)); }
    void appendAll(EventArguments arguments);

    EventArguments m_arguments;
};

// "cmd.exe(4242)" referring to the process; the text "Unknown" for an absent process.
EventArgument makeProcessArgument(const std::shared_ptr<ProcessInfo>& process);
// The image path and, when there is one, a space and the command line; "Unknown" for an absent process.
std::u16string describeProcess(const std::shared_ptr<ProcessInfo>& process);
// " (0x3E7)" or " (0x3E7, 0x1A2B)".
std::u16string formatLogonIds(std::uint64_t logonId, std::optional<std::uint64_t> linkedLogonId);
// Who invoked a WMI operation: the client process, its machine when remote, then " invoked ".
EventArguments describeWmiClient(bool local, const std::shared_ptr<ProcessInfo>& clientProcess,
                                 std::u16string_view clientMachineFQDN);

}  // namespace events
