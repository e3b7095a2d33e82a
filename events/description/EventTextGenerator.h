#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "common/vocabulary/events/EventArgument.h"
#include "events/model/ConstVisitor.h"
#include "events/model/IEventsConsumer.h"

namespace events
{

struct ProcessInfo;

// One stored event as the console's events page shows it.
struct EventText
{
    std::int64_t eventId = 0;
    std::tm time{};  // UTC
    // The process the event is attributed to: -1, -1 and "Unknown" without one.
    std::int64_t processId = 0;
    std::int32_t pid = 0;
    std::string processName;
    // "name (pid)".
    std::string label;
    std::uint8_t operationCode = 0;
    EventArguments arguments;
};

// Renders each event it is given as an EventText appended to the caller's list, in the order the events
// arrive. Classes the console does not list are skipped (consume answers false).
class EventTextGenerator : public IEventsConsumer, private ConstVisitor
{
public:
    explicit EventTextGenerator(std::vector<EventText>& output) : m_output(output) {}

    bool consume(BaseEvent& event) override;

protected:
    // The classes whose rendering a subclass may extend; each renders and answers true.
    bool visitOpenProcessEvent(const OpenProcessEvent* event) override;
    bool visitDllLoadEvent(const DllLoadEvent* event) override;
    bool visitModuleDropEvent(const ModuleDropEvent* event) override;
    bool visitWmiExecutionEvent(const WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const WmiQueryEvent* event) override;
    bool visitCodeInjectionEvent(const CodeInjectionEvent* event) override;

private:
    bool visitProcessEvent(const ProcessEvent* event) override;
    bool visitRegistryEvent(const RegistryEvent* event) override;
    bool visitFileIoCreateEvent(const FileIoCreateEvent* event) override;
    bool visitFileIoInfoEvent(const FileIoInfoEvent* event) override;
    bool visitFileRenameEvent(const FileRenameEvent* event) override;
    bool visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event) override;
    bool visitTcpIpEvent(const TcpIpEvent* event) override;
    bool visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent* event) override;
    bool visitHttpEvent(const HttpEvent* event) override;
    bool visitDnsResolveEvent(const DnsResolveEvent* event) override;
    bool visitUserManagementActivityEvent(const UserManagementActivityEvent* event) override;
    bool visitUserLogonActivityEvent(const UserLogonActivityEvent* event) override;
    bool visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event) override;
    bool visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event) override;
    bool visitAmsiTriggerEvent(const AmsiTriggerEvent* event) override;
    bool visitWmiPersistenceEvent(const WmiPersistenceEvent* event) override;
    bool visitDriverEvent(const DriverEvent* event) override;
    bool visitFileAttributeEvent(const FileAttributeEvent* event) override;
    bool visitSystemApiCallEvent(const SystemApiCallEvent* event) override;
    bool visitBehavioralEvent(const BehavioralEvent* event) override;
    bool visitWinServicesActivityEvent(const WinServicesActivityEvent* event) override;
    bool visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event) override;
    bool visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent* event) override;
    bool visitBitsJobAddFileEvent(const BitsJobAddFileEvent* event) override;
    bool visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent* event) override;
    bool visitUSBMountEvent(const USBMountEvent* event) override;

    // Appends the record of the event attributed to the process; always true.
    bool append(const BaseEvent& event, const std::shared_ptr<ProcessInfo>& process, EventArguments arguments);

    std::vector<EventText>& m_output;
};

}  // namespace events
