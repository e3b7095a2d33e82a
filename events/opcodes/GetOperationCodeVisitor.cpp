/*
 * Turns an event into a one-byte operation code chosen by its class and, for some classes, its
 * type. getOperationCode hands a visitor to the event's accept, and the operation for that class
 * writes through the visitor's pointer into the caller's byte. An operation uses a fixed code, a
 * choice between two codes, or a table search through lookUp. Driver events alone bypass write and
 * may leave the byte as it was; the others overwrite it, even with 0 when a table has no match.
 */
#include "events/opcodes/GetOperationCodeVisitor.h"

#include "events/model/BaseEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"

#include <span>

namespace events
{

namespace
{

struct CodePair
{
    std::int32_t agentValue;
    // One byte, so a code can be at most 255; the highest in these tables is 203.
    std::uint8_t code;
};

// Agent value to stored code, searched in order; at most a dozen pairs each.
constexpr CodePair kProcessCodes[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 201}, {6, 203}, {39, 5}, {40, 6}};
// Shared by the create, info and read/write operations, so a value gives the same code in all
// three: 64 gives 27 whichever class carries it.
constexpr CodePair kFileCodes[] = {{69, 20}, {70, 21}, {72, 28},  {71, 22}, {75, 23}, {67, 24},
                                   {68, 25}, {64, 27}, {255, 26}, {73, 29}, {1, 67},  {2, 68}};
// Each code is the agent value plus 20, as in 10 to 30 and 18 to 38, but the table also limits
// which values count.
constexpr CodePair kTcpIpCodes[] = {{10, 30}, {11, 31}, {12, 32}, {13, 33}, {14, 34},
                                    {15, 35}, {16, 36}, {17, 37}, {18, 38}};
// The order is not parallel: 32 gives 41 while 33 gives 40, so no fixed offset can replace the
// table.
constexpr CodePair kRegistryCodes[] = {{32, 41}, {33, 40}, {34, 42}, {36, 43}, {37, 44}, {38, 49}};
constexpr CodePair kDllLoadCodes[] = {{1, 52}, {2, 51}, {3, 53}};
constexpr CodePair kUserManagementCodes[] = {{3, 57}, {4, 58}, {7, 59}, {8, 60}};
// Keyed by activityType, whose values 0 and 1 WinServicesActivityEvent names "Install" and
// "Start".
constexpr CodePair kServiceCodes[] = {{0, 76}, {1, 77}};
constexpr CodePair kScheduledTaskCodes[] = {{0, 81}};

// The first match wins, so a value must not appear twice in a table. In kProcessCodes, 39 passes
// six pairs and returns 5, while 7 matches nothing and returns 0.
std::uint8_t lookUp(std::span<const CodePair> pairs, std::int32_t agentValue) noexcept
{
    for (const CodePair& pair : pairs)
        if (pair.agentValue == agentValue)
            return pair.code;
    return 0;
}

}  // namespace

bool GetOperationCodeVisitor::write(std::uint8_t code) noexcept
{
    *m_operationCode = code;
    // True means that the class is handled, not that a code was found: a table miss writes 0 and
    // still answers true.
    return true;
}

bool GetOperationCodeVisitor::visitProcessEvent(const ProcessEvent* event)
{
    return write(lookUp(kProcessCodes, event->type));
}

bool GetOperationCodeVisitor::visitOpenProcessEvent(const OpenProcessEvent*)
{
    return write(15);
}

bool GetOperationCodeVisitor::visitRegistryEvent(const RegistryEvent* event)
{
    return write(lookUp(kRegistryCodes, event->type));
}

bool GetOperationCodeVisitor::visitFileIoCreateEvent(const FileIoCreateEvent* event)
{
    return write(lookUp(kFileCodes, event->type));
}

bool GetOperationCodeVisitor::visitFileIoInfoEvent(const FileIoInfoEvent* event)
{
    return write(lookUp(kFileCodes, event->type));
}

// A rename is a rename whatever type the agent sent with it.
bool GetOperationCodeVisitor::visitFileRenameEvent(const FileRenameEvent*)
{
    return write(22);
}

bool GetOperationCodeVisitor::visitFileIoReadWriteEvent(const FileIoReadWriteEvent* event)
{
    return write(lookUp(kFileCodes, event->type));
}

bool GetOperationCodeVisitor::visitTcpIpEvent(const TcpIpEvent* event)
{
    return write(lookUp(kTcpIpCodes, event->type));
}

bool GetOperationCodeVisitor::visitTcpIpProtocolIdentifiedEvent(const TcpIpProtocolIdentifiedEvent*)
{
    return write(69);
}

bool GetOperationCodeVisitor::visitHttpEvent(const HttpEvent*)
{
    return write(48);
}

bool GetOperationCodeVisitor::visitDllLoadEvent(const DllLoadEvent* event)
{
    return write(lookUp(kDllLoadCodes, event->type));
}

bool GetOperationCodeVisitor::visitModuleDropEvent(const ModuleDropEvent*)
{
    return write(50);
}

bool GetOperationCodeVisitor::visitDnsResolveEvent(const DnsResolveEvent*)
{
    return write(54);
}

bool GetOperationCodeVisitor::visitUserManagementActivityEvent(const UserManagementActivityEvent* event)
{
    return write(lookUp(kUserManagementCodes, event->type));
}

bool GetOperationCodeVisitor::visitUserLogonActivityEvent(const UserLogonActivityEvent* event)
{
    // Only 1 is tested, so every other type gives 56 and never 0, unlike the table searches.
    return write(event->type == 1 ? 55 : 56);
}

bool GetOperationCodeVisitor::visitUserRemoteLogonActivityEvent(const UserRemoteLogonActivityEvent* event)
{
    // Type 1 gives 88 and every other value gives 89.
    return write(event->type == 1 ? 88 : 89);
}

bool GetOperationCodeVisitor::visitUserInGroupManagementActivityEvent(const UserInGroupManagementActivityEvent* event)
{
    // Type 5 gives 61 and every other value gives 62.
    return write(event->type == 5 ? 61 : 62);
}

bool GetOperationCodeVisitor::visitAmsiTriggerEvent(const AmsiTriggerEvent*)
{
    return write(63);
}

bool GetOperationCodeVisitor::visitWmiPersistenceEvent(const WmiPersistenceEvent*)
{
    return write(64);
}

bool GetOperationCodeVisitor::visitWmiExecutionEvent(const WmiExecutionEvent*)
{
    return write(65);
}

bool GetOperationCodeVisitor::visitWmiQueryEvent(const WmiQueryEvent*)
{
    return write(66);
}

bool GetOperationCodeVisitor::visitCodeInjectionEvent(const CodeInjectionEvent*)
{
    return write(14);
}

// Unknown driver activity keeps whatever the caller set, yet counts as handled.
bool GetOperationCodeVisitor::visitDriverEvent(const DriverEvent* event)
{
    // Written directly instead of through write, because an unmatched type must not overwrite the
    // caller's byte.
    if (event->type == 0)
        *m_operationCode = 70;
    else if (event->type == 1)
        *m_operationCode = 71;
    return true;
}

bool GetOperationCodeVisitor::visitFileAttributeEvent(const FileAttributeEvent*)
{
    return write(72);
}

bool GetOperationCodeVisitor::visitSystemApiCallEvent(const SystemApiCallEvent*)
{
    return write(73);
}

bool GetOperationCodeVisitor::visitBehavioralEvent(const BehavioralEvent*)
{
    return write(74);
}

bool GetOperationCodeVisitor::visitWinServicesActivityEvent(const WinServicesActivityEvent* event)
{
    return write(lookUp(kServiceCodes, event->activityType));
}

bool GetOperationCodeVisitor::visitWinScheduledTaskEvent(const WinScheduledTaskEvent* event)
{
    return write(lookUp(kScheduledTaskCodes, event->type));
}

bool GetOperationCodeVisitor::visitWinVirtualDiskMountedEvent(const WinVirtualDiskMountedEvent*)
{
    return write(85);
}

bool GetOperationCodeVisitor::visitBitsJobAddFileEvent(const BitsJobAddFileEvent*)
{
    return write(86);
}

bool GetOperationCodeVisitor::visitVolumeShadowCopyDeleteEvent(const VolumeShadowCopyDeleteEvent*)
{
    return write(87);
}

bool GetOperationCodeVisitor::visitUSBMountEvent(const USBMountEvent* event)
{
    // Type 0 gives 90 and every other value gives 91.
    return write(event->type == 0 ? 90 : 91);
}

std::uint8_t getOperationCode(const BaseEvent& event)
{
    // Must start at 0, since a class without an operation here, or a driver event of another type,
    // writes nothing.
    std::uint8_t code = 0;
    GetOperationCodeVisitor visitor(&code);
    // The answer of accept can be ignored because the code stays 0 for an unhandled class. The
    // visitor points at the local byte and must not outlive this call.
    event.accept(visitor);
    return code;
}

}  // namespace events
