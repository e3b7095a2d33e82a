#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rules
{

// The kind of activity an event is to the rules. Values below OperationCount are the operations
// that rule documents name; the others only classify events. Stored and sent as one byte.
enum class EOperationType : std::uint8_t
{
    WriteFile = 0,
    DeleteFile,
    RenameFile,
    TruncateFile,
    TcpIpConnect,
    TcpIpAccept,
    RegSetValue,
    RegDeleteKey,
    RegDeleteValue,
    RegRenameKey,
    HttpRequest,
    CreateProcess,
    ModuleDrop,
    LoadDLL,
    CodeInjection,
    DnsRequest,
    Scripts,
    UserLogin,
    UserLogout,
    UserActivate,
    UserDisable,
    UserCreate,
    UserRemove,
    UserAddToGroup,
    UserRemoveFromGroup,
    WmiPersistence,
    WmiExecution,
    WmiQuery,
    OpenProcess,
    ReadFile,
    CreateNamedPipe,
    TcpIpProtocolIdentified,
    LoadDriver,
    UnloadDriver,
    SetFileAttribute,
    SystemApiCall,
    MultipleFilesChanged,
    Detection,
    ServiceInstalled,
    ServiceStarted,
    ScheduledTaskAdded,
    VirtualDiskMounted,
    BitsJobAddFile,
    DeleteVolumeShadowCopy,
    PnPDeviceConnected,
    PnPDeviceDisconnected,
    OperationCount = 46,  // a bound, never an event's type
    ProcessStart = 47,
    ProcessEnd = 48,
    NoOperation = 49,
    InvalidOperation = 50,
};

// Whether the value is an operation a rule can name.
constexpr bool isRuleOperation(EOperationType type) noexcept
{
    return type < EOperationType::OperationCount;
}

// The name rule documents write; "Unknown" for any value that is no rule operation.
std::u16string_view operationTypeName(EOperationType type) noexcept;

// The value of a name, letters compared without regard to case, with the older names "PEDrop" and
// "CreateRemoteThread"; InvalidOperation for any other name.
EOperationType operationTypeFromName(std::u16string_view name);

// The names of the types in the same order, as UTF-8 for error texts; "Unknown" for a value that is
// no rule operation.
std::vector<std::string> operationTypeNames(std::span<const EOperationType> types);

}  // namespace rules
