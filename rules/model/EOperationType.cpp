/*
 * Translates between operation types and the names that rule documents use. Going from type to
 * name is an index into a local table, while going from name to type is left to the shared
 * vocabulary lookup, which works on UTF-8 text. The two directions therefore rest on separate
 * tables that must agree.
 */
#include "rules/model/EOperationType.h"

#include <array>

#include "common/utils/TextConversion.h"
#include "common/vocabulary/rules/OperationOpcodes.h"

namespace rules
{
namespace
{

// The position is the enum value, so DeleteFile, value 1, must be the second entry. Too many names
// do not compile, but a missing one compiles and leaves an empty name at the end.
constexpr std::array<std::u16string_view, static_cast<std::size_t>(EOperationType::OperationCount)> names{
    u"WriteFile",
    u"DeleteFile",
    u"RenameFile",
    u"TruncateFile",
    u"TcpIpConnect",
    u"TcpIpAccept",
    u"RegSetValue",
    u"RegDeleteKey",
    u"RegDeleteValue",
    u"RegRenameKey",
    u"HttpRequest",
    u"CreateProcess",
    u"ModuleDrop",
    u"LoadDLL",
    u"CodeInjection",
    u"DnsRequest",
    u"Scripts",
    u"UserLogin",
    u"UserLogout",
    u"UserActivate",
    u"UserDisable",
    u"UserCreate",
    u"UserRemove",
    u"UserAddToGroup",
    u"UserRemoveFromGroup",
    u"WmiPersistence",
    u"WmiExecution",
    u"WmiQuery",
    u"OpenProcess",
    u"ReadFile",
    u"CreateNamedPipe",
    u"TcpIpProtocolIdentified",
    u"LoadDriver",
    u"UnloadDriver",
    u"SetFileAttribute",
    u"SystemApiCall",
    u"MultipleFilesChanged",
    u"Detection",
    u"ServiceInstalled",
    u"ServiceStarted",
    u"ScheduledTaskAdded",
    u"VirtualDiskMounted",
    u"BitsJobAddFile",
    u"DeleteVolumeShadowCopy",
    u"PnPDeviceConnected",
    u"PnPDeviceDisconnected",
};

}  // namespace

std::u16string_view operationTypeName(EOperationType type) noexcept
{
    // This check keeps the index inside the table: ProcessStart is 47, past the last index of 45,
    // and gives "Unknown".
    if (!isRuleOperation(type))
        return u"Unknown";
    return names[static_cast<std::size_t>(type)];
}

EOperationType operationTypeFromName(std::u16string_view name)
{
    // The names are ASCII; a name with other characters matches none, and the shared lookup of
    // the UTF-8 text says so.
    return static_cast<EOperationType>(rules::operationTypeFromName(std::string_view(utils::toUtf8(name))));
}

std::vector<std::string> operationTypeNames(std::span<const EOperationType> types)
{
    std::vector<std::string> result;
    result.reserve(types.size());
    // Each input gives one output, duplicates and unknown values included, so positions in both
    // lists correspond.
    for (const EOperationType type : types)
        result.push_back(utils::toUtf8(operationTypeName(type)));
    return result;
}

}  // namespace rules
