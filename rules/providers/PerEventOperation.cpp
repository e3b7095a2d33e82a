#include "rules/providers/PerEventOperation.h"

#include "common/vocabulary/rules/OperationOpcodes.h"

namespace rules
{

bool isPerEventOperationType(EOperationType type) noexcept
{
    switch (type)
    {
    case EOperationType::ModuleDrop:
    case EOperationType::DnsRequest:
    case EOperationType::UserLogin:
    case EOperationType::UserLogout:
    case EOperationType::UserActivate:
    case EOperationType::UserDisable:
    case EOperationType::UserCreate:
    case EOperationType::UserRemove:
    case EOperationType::UserAddToGroup:
    case EOperationType::UserRemoveFromGroup:
    case EOperationType::WmiPersistence:
    case EOperationType::WmiExecution:
    case EOperationType::WmiQuery:
    case EOperationType::LoadDriver:
    case EOperationType::ServiceInstalled:
    case EOperationType::ServiceStarted:
    case EOperationType::ScheduledTaskAdded:
    case EOperationType::VirtualDiskMounted:
    case EOperationType::BitsJobAddFile:
    case EOperationType::DeleteVolumeShadowCopy:
    case EOperationType::PnPDeviceConnected:
    case EOperationType::PnPDeviceDisconnected:
        return true;
    default:
        return false;
    }
}

bool isPerEventOperationOpcode(std::uint32_t opcode) noexcept
{
    const int type = operationTypeOfOpcode(static_cast<std::uint8_t>(opcode & 0xFFu));
    return isPerEventOperationType(static_cast<EOperationType>(type));
}

}  // namespace rules
