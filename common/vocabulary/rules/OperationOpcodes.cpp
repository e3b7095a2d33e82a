/*
 * Ties rule operation names, operation type numbers and one-byte event codes together through two
 * constant tables, both indexed by type number. A rule's names become types in
 * operationTypesOfRule, and opcodesOfOperationTypes merges the code lists of such types into one
 * sorted set. In the other direction, operationTypeOfOpcode finds an event code's type by scanning
 * the lists, and isDetailOpcode decides from that type. The tables are constant, so calls may come
 * in any order, but the rows of both tables and the type numbers written into the functions must
 * stay in step.
 */
#include "common/vocabulary/rules/OperationOpcodes.h"

#include <algorithm>
#include <array>

namespace rules
{
namespace
{

using Codes = std::span<const std::uint8_t>;

// operationOpcodes hands out spans over these arrays, so they need static storage for the views to
// stay valid after the call.
constexpr std::uint8_t writeFile[] = {25};
constexpr std::uint8_t deleteFile[] = {21, 28};
constexpr std::uint8_t renameFile[] = {22};
constexpr std::uint8_t truncateFile[] = {29};
constexpr std::uint8_t tcpIpConnect[] = {32};
constexpr std::uint8_t tcpIpAccept[] = {35};
constexpr std::uint8_t regSetValue[] = {43};
constexpr std::uint8_t regDeleteKey[] = {42};
constexpr std::uint8_t regDeleteValue[] = {44};
constexpr std::uint8_t regRenameKey[] = {49};
constexpr std::uint8_t httpRequest[] = {48};
constexpr std::uint8_t createProcess[] = {1, 203, 6, 201};
constexpr std::uint8_t moduleDrop[] = {50};
constexpr std::uint8_t loadDll[] = {52, 51, 53};
constexpr std::uint8_t codeInjection[] = {14};
constexpr std::uint8_t dnsRequest[] = {54};
constexpr std::uint8_t scripts[] = {63};
constexpr std::uint8_t userLogin[] = {55, 88};
constexpr std::uint8_t userLogout[] = {56, 89};
constexpr std::uint8_t userActivate[] = {57};
constexpr std::uint8_t userDisable[] = {58};
constexpr std::uint8_t userCreate[] = {59};
constexpr std::uint8_t userRemove[] = {60};
constexpr std::uint8_t userAddToGroup[] = {61};
constexpr std::uint8_t userRemoveFromGroup[] = {62};
constexpr std::uint8_t wmiPersistence[] = {64};
constexpr std::uint8_t wmiExecution[] = {65};
constexpr std::uint8_t wmiQuery[] = {66};
constexpr std::uint8_t openProcess[] = {15};
constexpr std::uint8_t readFile[] = {67};
constexpr std::uint8_t createNamedPipe[] = {68};
constexpr std::uint8_t tcpIpProtocolIdentified[] = {69};
constexpr std::uint8_t loadDriver[] = {70};
constexpr std::uint8_t unloadDriver[] = {71};
constexpr std::uint8_t setFileAttribute[] = {72};
constexpr std::uint8_t systemApiCall[] = {73};
constexpr std::uint8_t multipleFilesChanged[] = {74};
constexpr std::uint8_t detection[] = {75};
constexpr std::uint8_t serviceInstalled[] = {76};
constexpr std::uint8_t serviceStarted[] = {77};
constexpr std::uint8_t scheduledTaskAdded[] = {81};
constexpr std::uint8_t virtualDiskMounted[] = {85};
constexpr std::uint8_t bitsJobAddFile[] = {86};
constexpr std::uint8_t deleteVolumeShadowCopy[] = {87};
constexpr std::uint8_t pnpDeviceConnected[] = {90};
constexpr std::uint8_t pnpDeviceDisconnected[] = {91};
// The same four codes as createProcess. Type 11 comes before 47 in the table, so a reverse lookup
// of 203 answers 11 and never 47.
constexpr std::uint8_t processCodes[] = {1, 203, 6, 201};
// Codes 4 and 2 stand in no other list, so a reverse lookup of either gives the internal type 48.
constexpr std::uint8_t processStartCodes[] = {4, 2};

// Indexed by operation type; the named types follow the rule reader's name table.
constexpr std::array<Codes, operationTypeCount> operationOpcodeTable{{
    writeFile,
    deleteFile,
    renameFile,
    truncateFile,
    tcpIpConnect,
    tcpIpAccept,
    regSetValue,
    regDeleteKey,
    regDeleteValue,
    regRenameKey,
    httpRequest,
    createProcess,
    moduleDrop,
    loadDll,
    codeInjection,
    dnsRequest,
    scripts,
    userLogin,
    userLogout,
    userActivate,
    userDisable,
    userCreate,
    userRemove,
    userAddToGroup,
    userRemoveFromGroup,
    wmiPersistence,
    wmiExecution,
    wmiQuery,
    openProcess,
    readFile,
    createNamedPipe,
    tcpIpProtocolIdentified,
    loadDriver,
    unloadDriver,
    setFileAttribute,
    systemApiCall,
    multipleFilesChanged,
    detection,
    serviceInstalled,
    serviceStarted,
    scheduledTaskAdded,
    virtualDiskMounted,
    bitsJobAddFile,
    deleteVolumeShadowCopy,
    pnpDeviceConnected,
    pnpDeviceDisconnected,
    Codes{},            // 46, internal
    processCodes,       // 47, internal
    processStartCodes,  // 48, internal
    Codes{},            // 49, internal
    Codes{},            // 50, unknown type
}};

// The index is the operation type, so a name inserted in the middle would pull every later name
// away from its row in operationOpcodeTable. Only 0 to 45 have names, which is why no rule text
// can select an internal type directly.
constexpr std::array<std::string_view, 46> operationTypeNames{{
    "WriteFile",
    "DeleteFile",
    "RenameFile",
    "TruncateFile",
    "TcpIpConnect",
    "TcpIpAccept",
    "RegSetValue",
    "RegDeleteKey",
    "RegDeleteValue",
    "RegRenameKey",
    "HttpRequest",
    "CreateProcess",
    "ModuleDrop",
    "LoadDLL",
    "CodeInjection",
    "DnsRequest",
    "Scripts",
    "UserLogin",
    "UserLogout",
    "UserActivate",
    "UserDisable",
    "UserCreate",
    "UserRemove",
    "UserAddToGroup",
    "UserRemoveFromGroup",
    "WmiPersistence",
    "WmiExecution",
    "WmiQuery",
    "OpenProcess",
    "ReadFile",
    "CreateNamedPipe",
    "TcpIpProtocolIdentified",
    "LoadDriver",
    "UnloadDriver",
    "SetFileAttribute",
    "SystemApiCall",
    "MultipleFilesChanged",
    "Detection",
    "ServiceInstalled",
    "ServiceStarted",
    "ScheduledTaskAdded",
    "VirtualDiskMounted",
    "BitsJobAddFile",
    "DeleteVolumeShadowCopy",
    "PnPDeviceConnected",
    "PnPDeviceDisconnected",
}};

// Folds A to Z by hand, so the result doesn't depend on the locale; bytes outside ASCII must match
// exactly.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Equal lengths also keep b[i] in range in the loop below.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

}  // namespace

std::span<const std::uint8_t> operationOpcodes(int operationType)
{
    // The check must come before the cast, since -1 as std::size_t would index far past the table.
    // Type 50 passes it and gets its own empty row, the same answer as an out-of-range type.
    if (operationType < 0 || operationType >= operationTypeCount)
        return {};
    return operationOpcodeTable[static_cast<std::size_t>(operationType)];
}

std::vector<std::uint8_t> opcodesOfOperationTypes(std::span<const int> operationTypes)
{
    std::vector<std::uint8_t> codes;
    for (int type : operationTypes)
    {
        const auto list = operationOpcodes(type);
        codes.insert(codes.end(), list.begin(), list.end());
    }
    // std::unique drops only adjacent repeats, so the sort has to come first. Types 11 and 47
    // together collect 1, 203, 6, 201 twice, and this leaves 1, 6, 201, 203.
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    return codes;
}

int operationTypeOfOpcode(std::uint8_t opcode)
{
    for (int type = 0; type < operationTypeCount; ++type)
    {
        const auto list = operationOpcodeTable[static_cast<std::size_t>(type)];
        if (std::find(list.begin(), list.end(), opcode) != list.end())
            return type;
    }
    return unknownOperationType;
}

bool isDetailOpcode(std::uint8_t opcode)
{
    const int type = operationTypeOfOpcode(opcode);
    // Code 54 belongs to type 15 and gives true; code 63 belongs to type 16, just below the 17 to
    // 27 range, and gives false. A code in no list arrives as 50, which meets none of the
    // conditions.
    return type == 12 || type == 15 || (type >= 17 && type <= 27) || type == 32 || (type >= 38 && type <= 45);
}

int operationTypeFromName(std::string_view name)
{
    for (std::size_t i = 0; i < operationTypeNames.size(); ++i)
        if (equalsIgnoringAsciiCase(operationTypeNames[i], name))
            return static_cast<int>(i);
    // The older names sit outside operationTypeNames because each index there holds a single name.
    if (equalsIgnoringAsciiCase(name, "PEDrop"))
        return 12;
    if (equalsIgnoringAsciiCase(name, "CreateRemoteThread"))
        return 14;
    return unknownOperationType;
}

std::vector<int> operationTypesOfRule(const std::vector<std::string>& operationNames)
{
    std::vector<int> types;
    for (const auto& name : operationNames)
    {
        // An unknown name is skipped without a sign to the caller; a rule with only unknown names
        // ends with an empty result.
        const int type = operationTypeFromName(name);
        if (type != unknownOperationType)
            types.push_back(type);
    }
    if (!types.empty())
    {
        // Duplicates are kept: "CreateProcess" alone yields 11, 11, 47, 48.
        // opcodesOfOperationTypes removes the repeated codes later, but a caller that counts the
        // types will see them.
        types.push_back(11);
        types.push_back(47);
        types.push_back(48);
    }
    return types;
}

}  // namespace rules
