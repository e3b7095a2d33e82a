#pragma once

#include <cstdint>

#include "events/model/ConstVisitor.h"

namespace events
{

// Derives the operation code that a stored event row carries in its opcode column. The codes are a
// storage format: the stored-event reader picks the class to rebuild from them, so they never change.
// The caller sets the output to 0 first; classes without a code leave it untouched and answer false.
class GetOperationCodeVisitor : public ConstVisitor
{
public:
    explicit GetOperationCodeVisitor(std::uint8_t* operationCode) noexcept : m_operationCode(operationCode) {}

    bool visitProcessEvent(const ProcessEvent* event) override;
    bool visitOpenProcessEvent(const OpenProcessEvent* event) override;
    bool visitRegistryEvent(const RegistryEvent* event) override;
    bool visitFileIoCreateEvent(const FileIoCreateEvent* event) override;
    bool visitFileIoInfoEvent(const FileIoInfoEvent* event) override;
    bool visitFileRenameEvent(const FileRenameEvent* event) override;
    bool visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event) override;
    bool visitTcpIpEvent(const TcpIpEvent* event) override;
    bool visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent* event) override;
    bool visitHttpEvent(const HttpEvent* event) override;
    bool visitDllLoadEvent(const DllLoadEvent* event) override;
    bool visitModuleDropEvent(const ModuleDropEvent* event) override;
    bool visitDnsResolveEvent(const DnsResolveEvent* event) override;
    bool visitUserManagementActivityEvent(const UserManagementActivityEvent* event) override;
    bool visitUserLogonActivityEvent(const UserLogonActivityEvent* event) override;
    bool visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event) override;
    bool visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event) override;
    bool visitAmsiTriggerEvent(const AmsiTriggerEvent* event) override;
    bool visitWmiPersistenceEvent(const WmiPersistenceEvent* event) override;
    bool visitWmiExecutionEvent(const WmiExecutionEvent* event) override;
    bool visitWmiQueryEvent(const WmiQueryEvent* event) override;
    bool visitCodeInjectionEvent(const CodeInjectionEvent* event) override;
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

private:
    bool write(std::uint8_t code) noexcept;

    std::uint8_t* m_operationCode;
};

// The operation code of one event; 0 for a class that has none.
std::uint8_t getOperationCode(const BaseEvent& event);

}  // namespace events
