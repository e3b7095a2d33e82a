/*
 * Writes events as text, one comma-separated line per event, after an optional header that lists
 * the columns of the event types. consume() writes a pending header once and then sends the event
 * through a LineWriter made for that one event. The event's accept picks the visit method, which
 * opens the line with begin(), writes its columns and closes it with end(). Small helpers write
 * the shared pieces, such as process references, hash pairs and quoted text. The separators are
 * written by hand, so a helper's own leading or trailing comma decides what its caller must add.
 */
#include "events/export/SequenceStreamWriter.h"

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/HexText.h"
#include "common/utils/IpAddress.h"
#include "common/utils/MacAddressText.h"
#include "common/utils/TextConversion.h"
#include "common/utils/Ticks.h"
#include "common/utils/UuidText.h"
#include "db/access/ModuleMetadata.h"
#include "events/export/EventTypeName.h"
#include "events/model/ActionTakenEvent.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BaseUserActivityEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CloudData.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/CodeName.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/DiagnosticEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/DropEvent.h"
#include "events/model/ExclusionFalseNegativeEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/HideCommandLineEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MarkAsCompromisedEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/model/RiskScoreIncreasedEvent.h"
#include "events/model/RuleActionEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/RuleMatchedSequenceStepEvent.h"
#include "events/model/RuleMatchedThresholdHitEvent.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/StoreEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/Visitor.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"

#include <algorithm>
#include <arpa/inet.h>
#include <boost/uuid/uuid.hpp>
#include <fmt/format.h>

#include <chrono>
#include <ctime>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace events
{
namespace
{

// Header lines: the type name and its column list. The process start line lists the operations
// that carry the new process's details.
struct HeaderLine
{
    // Must equal what getEventTypeName() gives for the class, since that name opens the event's
    // line: OpenProcessEvent is listed as OpenProcess and BehavioralEvent as MultipleFilesChanged.
    const char* typeName;
    // Plain text that no code checks against the visit methods. Adding, moving or dropping a
    // column in a visit method needs the same change here, or the header describes a layout the
    // lines do not have.
    const char* columns;
};

// Some types have several rows because their columns depend on the event: ProcessEvent has two,
// MetadataEvent three, and MachineDataEvent and WinScheduledTaskEvent two each. The visit method
// for the type holds the condition that picks between the forms.
constexpr HeaderLine kSystemHeader[] = {
    {"ProcessEvent", "[ProcessTerminate | Process/DCEnd | Process/Zombie], Process Name (PID)"},
    {"ProcessEvent",
     "[CreateProcess | Process/DCStart | Process/Created | Process/DCCreated | Process/PosixExec], Origin Process "
     "Name (PID), Target Process Name (PID), Target Path, Command Line, Sha1, Sha256, SID, User Name, SID Type, Start "
     "Time, Target Path, Integrity Level, Is compromised, Link path, Process Unique Identifier, Is Performance "
     "Excluded, Process UUID, Logon ID"},
    {"OpenProcess", "Process Name (PID), Target Process Name (PID), Process Access Rights"},
    {"DriverEvent", "Event Type, Process Name (PID), Driver File Path, Module SHA1, Module SHA256"},
    {"CodeInjectionEvent", "Event Type, Process Name (PID), Target Process Name"},
    {"RegistryEvent", "Event Type, Process Name (PID), Registry Key, Integer Value"},
    {"FileIoCreateEvent", "Event Type, Process Name (PID), Target File Path"},
    {"FileIoInfoEvent", "Event Type, Process Name (PID), Target File Path"},
    {"FileRenameEvent", "FileIoRename, Process Name (PID), Origin File Name, Target File Name, File Sha1, File Sha256"},
    {"FileIoReadWriteEvent", "Event Type, Process Name (PID), Target File Path"},
    {"TcpIpEvent", "Event Type, Process Name (PID), IP Address:Port, Host Name"},
    {"TcpIpProtocolIdentifiedEvent", "Protocol, Process Name (PID), IP Address:Port, Host Name, Direction"},
    {"HttpEvent", "Event Type, Process Name (PID), IP Address, Url, Status"},
    {"OutboundTrafficEvent", "Process Name (PID), Data Size, Duration, Sent Bytes Total"},
    {"MetadataEvent",
     "Executable Name, Path Source Field, MD5, SHA1, SHA256, File Size, File Origin, Process Signer Name, Process "
     "Signer Type, Packer Name, SFX Name, Whitelist Type, Origin Email Sender, Origin Email Receiver, Origin Email "
     "Subject, Origin Parent Sha1, Origin Parent Sha256, Last Near Miss Report, Foresk Score, Origin Email Received, "
     "Executable Format = PE, Emulation Status, Version Info: Company Name, Version Info: Description, Version Info: "
     "Product Name, Version Info: File Version, Version Info: Product Version, Version Info: Internal Name, Version "
     "Info: Original File Name, Certificate SHA-1"},
    {"MetadataEvent",
     "Executable Name, Path Source Field, MD5, SHA1, SHA256, File Size, File Origin, Process Signer Name, Process "
     "Signer Type, Packer Name, SFX Name, Whitelist Type, Origin Email Sender, Origin Email Receiver, Origin Email "
     "Subject, Origin Parent Sha1, Origin Parent Sha256, Last Near Miss Report, Foresk Score, Origin Email Received, "
     "Executable Format = Mach-O, Is File Signed = True, Signature ID, Signature Info, User ID, Signer Chain Size, "
     "Signer Chain..., Is File Protected, Certificate SHA-1"},
    {"MetadataEvent",
     "Executable Name, Path Source Field, MD5, SHA1, SHA256, File Size, File Origin, Process Signer Name, Process "
     "Signer Type, Packer Name, SFX Name, Whitelist Type, Origin Email Sender, Origin Email Receiver, Origin Email "
     "Subject, Origin Parent Sha1, Origin Parent Sha256, Last Near Miss Report, Foresk Score, Origin Email Received, "
     "Executable Format = Mach-O, Is File Signed = False, Signature ID, Signature Info, Is File Protected, Certificate "
     "SHA-1"},
    {"RepunetEvent", "Executable Sha1, Executable Sha256, Age, Reputation, Detection Status, Volume"},
    {"MalwareAlarmEvent",
     "Event Type, Severity Score, Uuid, Process Name (PID), Detection Trigger Point, Is Scanner Action Deferred, "
     "Scanner Action, Malware Type, Scanner Object Type, Malware Name, Malware Path, Path Source Field, Scanner Id, "
     "Malware Sha1, Malware Sha256, Executable Format, URI"},
    {"RuleActivatedAlarmEvent",
     "RuleActivated, Severity Score, Uuid, Process Name (PID), Rule ID, Rule Name, Allow duplicates, Operation Is "
     "Evaluated, Rule Category, Rule Guid"},
    {"ExploitDetectedAlarmEvent",
     "ExploitDetected, Severity Score, Uuid, Process Name (PID), Target Process Name (PID)"},
    {"FirewallDetectionAlarmEvent",
     "FirewallDetection, Severity Score, Uuid, Process Name (PID), Event ID, Protocol, Flags, Threat Name, Source "
     "Address, Destination Address, Source MAC Address, Destination MAC Address, ARP Detection MAC"},
    {"BlockedAddressAlarmEvent",
     "BlockedAddress, Severity Score, Uuid, Process Name (PID), Address, URL, Status, Referrer"},
    {"CryptoBlockerDetectionAlarmEvent",
     "CryptoBlockerDetection, Severity Score, Uuid, Process Name (PID), Victim Process Name (PID), Threat Name"},
    {"MachineDataEvent",
     "Plugin Version, Hips Version User, Hips Version Kernel, Hips First Seen, Scanner Version, Interfaces Count and "
     "Info"},
    {"MachineDataEvent",
     "Os Data, Os Family, Os Architecture, Os Version, Plugin Version, Hips Version User, Hips Version Kernel, Hips "
     "First Seen, Scanner Version, Interfaces Count and Info"},
    {"DllLoadEvent", "Event Type, Process Name (ID), Dll Path, Dll Sha1, Dll Sha256"},
    {"DnsResolveEvent", "Process Name (ID), Query, Reply Code, Replies..."},
    {"OriginUrlEvent", "Executable Sha1, Executable Sha256, URL"},
    {"ModuleDropEvent", "Process Name (PID), Target Sha1, Target Sha256, Target Path"},
    {"UserManagementActivityEvent",
     "Process ID, Event Type, User Name, User Principal Name, User SID, User SID Name Use, Done By User Name, Done By "
     "User Principal Name, Done By User SID, Done By User SID Name Use"},
    {"UserLogonActivityEvent",
     "Process Name (PID), Event Type, User Name, User Principal Name, User SID, User SID Name Use, Done By User Name, "
     "Done By User Principal Name, Done By User SID, Done By User SID Name Use, Logon Type, Authentication Package "
     "Name, Logon Process Name, Elevated Token, Logon ID, Linked Logon ID"},
    {"UserRemoteLogonActivityEvent",
     "Process Name (PID), Event Type, User Name, User Principal Name, User SID, User SID Name Use, Done By User Name, "
     "Done By User Principal Name, Done By User SID, Done By User SID Name Use, Logon Type, Authentication Package "
     "Name, Logon Process Name, Elevated Token, Logon ID, Linked Logon ID, Address, Hostname"},
    {"UserInGroupManagementActivityEvent",
     "Process ID, Event Type, User Name, User Principal Name, User SID, User SID Name Use, Done By User Name, Done By "
     "User Principal Name, Done By User SID, Done By User SID Name Use, Group Name, Group SID, Group SID Name Use"},
    {"AmsiTriggerEvent", "Process Name (PID), Sha1, Sha256, Script Content, Script App Name, Script Name"},
    {"WmiPersistenceEvent",
     "Process Name (PID), User SID, User Name, User SID Name Use, Filter Name, Filter Query, Consumer Name, Handler"},
    {"WmiExecutionEvent",
     "Process Name (PID), Class Name, Method Name, Command Line, Is Local, Client Machine FQDN, Client Process, Target "
     "Process"},
    {"WmiQueryEvent", "Process Name (PID), Query, Is Local, Client Machine FQDN, Client Process"},
    {"SystemApiCallEvent", "Event Type, Process Name (PID)"},
    {"FileAttributeEvent", "Process Name (PID), Path, Mode"},
    {"MultipleFilesChanged", "Event Type, Process Name (PID)"},
    {"WinServicesActivityEvent",
     "Event Type, Process Name (PID), Executable Name, Module SHA1, Module SHA256, Service Name, Service Type, Service "
     "Load Type, Service Process Name (PID)"},
    {"WinScheduledTaskEvent",
     "Event Type, Process Name (PID), Task Name, Task Location, Event Enable, Boundary, Handler UUID"},
    {"WinScheduledTaskEvent",
     "Event Type, Process Name (PID), Task Name, Task Location, Event Enable, Boundary, Executable Path, Module SHA1, "
     "Module SHA256, Argument, Working Directory Path"},
    {"WinVirtualDiskMounted", "Process Name (PID), VhdFile"},
    {"BitsJobAddFileEvent",
     "Process Name (PID), Job Owner Name, Job Owner SID, Job Owner SID Name Use, Job Title, File Count, Local Name "
     "Path, Remote Name Path"},
    {"VolumeShadowCopyDeleteEvent",
     "Process Name (PID), Shadow ID, Snapshot Device Object, Original Volume Name, Originating Machine, Service "
     "Machine, Provider Name"},
    {"USBMountEvent",
     "Event Type, Process Name (PID), Device Name, Class Name, Vendor ID, Product ID, Bluetooth ID, Interfaces Number, "
     "Interfaces.."},
};

// Written when headerWithRuleActions is set. The setting affects the header alone: LineWriter is
// not told of it and writes rule action events either way.
constexpr HeaderLine kRuleActionHeader[] = {
    {"ScriptExecutedEvent", "Process Name (PID), RuleID"},
    {"HideCommandLineEvent", "Process Name (PID), RuleID"},
    {"DropEvent", "Rule ID"},
    {"StoreEvent", "Operation Evaluated, Rule ID"},
    {"RuleHitCount", "Rule ID, Is exclusion/rule, Is enabled, Count"},
    {"BlockProcessExecutableEvent", "Process Name (PID), Rule ID, Should clean"},
    {"BlockModule", "Process Name (PID), Rule ID, moduleSha1, moduleSha256, Should clean"},
    {"BlockProcessSuspiciousModulesEvent",
     "Process Name (PID), Rule ID, Alarm UUID, Modules to Block Count and their UniqueModuleIdentifier, Should clean"},
    {"IsolationByRuleEvent", "Rule ID"},
    {"MarkAsCompromised", "Process Name (PID), By Rule"},
    {"MarkAsResolved", "Rule ID, Alarm UUID, Alarm to Resolve"},
    {"KillProcessEvent", "Process Name (PID), Rule ID, Alarm UUID, Target Process, Reason"},
    {"SubmitToSandvaultEvent", "Process Name (PID), Rule ID, Alarm UUID, Target, Module SHA1, Module SHA256"},
    {"ExclusionFalseNegativeEvent", "Process Name (PID), Rule ID, Alarm UUID"},
    {"DiagnosticEvent", "Process Name (PID), Rule ID, Alarm UUID, Diagnostic Data, Task ID, Task Activity"},
    {"RuleMatchedSequenceStepEvent",
     "Process Name (PID), Step Rule ID, Step Count, Current Step, Step Alarm UUID, Step Trigger Time, Step SHA1"},
    {"RuleMatchedThresholdHitEvent", "Process Name (PID), Hit Rule ID, Hit Alarm UUID, Hit Trigger Time, Hit SHA1"},
    {"ActionTakenEvent", "Subject ID, Object Type, Action Type, Status"},
    {"ReportIncidentEvent", "Process Name (PID), Rule ID, Alarm UUID, Rule Name, Action Parameters"},
    {"LogOutEvent", "Rule ID, Alarm UUID"},
    {"MarkedSuspiciousModule", "Process Name (PID), Module SHA1, Module SHA256, Rule Id, Alarm Uuid"},
    {"RiskScoreIncreasedEvent", "Process Name (PID), Rule ID, Alarm UUID, Target Process, Increase, Risk Score"},
};

constexpr CodeName kCodeInjectionNames[] = {
    {-1, "Unknown"},
    {0, "CreateRemoteThread"},
    {1, "SetThreadContext"},
    {2, "ApcQueue"},
};

// The codes are bits that visitFileAttributeEvent() tests one by one, so a new row needs a single
// bit of its own. The order of the rows is the order of the names in the line.
constexpr CodeName kFileModeNames[] = {
    {1, "SUID"},        {2, "SGID"},         {4, "Sticky"},      {8, "Immutable"},
    {16, "AppendOnly"}, {32, "Undeletable"}, {64, "Executable"},
};

constexpr CodeName kPathSourceNames[] = {{0, "unknown"}, {1, "path"}, {2, "url"}, {3, "displayname"}};

constexpr CodeName kSignatureNames[] = {
    {60, "InvalidSignature"}, {70, "NoSignature"},     {75, "SelfSigned"},
    {80, "TrustedByOS"},      {90, "TrustedByKorvan"}, {50, "PresentSignature"},
};

constexpr CodeName kWhitelistNames[] = {
    {0, "UnknownWhitelist"}, {1, "ScannerWhitelist"}, {2, "CloudWhitelist"}, {3, "CertificateWhitelist"}};

// Bits again, printed in row order rather than by value: flags 0x120 hold 256 and 32 and give "PE
// AMD64 (0x120)".
constexpr CodeName kModuleFlagNames[] = {
    {0x80000000, "HEUR"}, {256, "PE"},   {512, "MACHO"}, {4, "DLL"},    {4096, "DYLIB"}, {8192, "BUNDLE"},
    {8, "NATIVE"},        {1024, "ELF"}, {16, "IA64"},   {32, "AMD64"}, {64, "I386"},    {128, "ARM"},
};

constexpr CodeName kOsFamilyNames[] = {{0, "Windows"}, {1, "macOS"}};
constexpr CodeName kOsArchitectureNames[] = {{0, "x86-32"}, {1, "x86-64"}, {-1, "Unknown"}};

constexpr CodeName kAlarmNames[] = {
    {0, "UnknownAlarm"},         {1, "RuleActivated"},   {2, "MalwareFoundOnDisk"},
    {3, "MalwareFoundInMemory"}, {4, "ExploitDetected"}, {5, "FirewallDetection"},
    {6, "HipsDetection"},        {7, "BlockedAddress"},  {8, "CryptoBlockerDetection"},
};
constexpr CodeName kTriggerPointNames[] = {
    {0, "none"}, {1, "on execute"}, {2, "on memory scan"}, {3, "on registry scan"}, {4, "on scan"}};
// Codes 2, 4, 5 and 6 share one word. enumeration() also writes the number, so "deleted (2)" and
// "deleted (5)" can still be told apart; a reader of the lines should go by the number.
constexpr CodeName kScannerActionNames[] = {{0, "none"},    {1, "cleaned"}, {2, "deleted"}, {3, "terminated"},
                                            {4, "deleted"}, {5, "deleted"}, {6, "deleted"}, {7, "blocked"}};
constexpr CodeName kMalwareTypeNames[] = {{0, "none"},       {1, "malware"}, {2, "nearmiss"}, {3, "PUA"},
                                          {4, "suspicious"}, {5, "banned"},  {6, "banned"},   {7, "unsafe"}};
constexpr CodeName kScannerObjectNames[] = {{0, "None"},  {1, "Packed"}, {2, "SFX"},
                                            {3, "Email"}, {4, "Script"}, {5, "URL"}};

constexpr CodeName kSubmissionTargetNames[] = {{0, "TargetProcess"}, {1, "TargetParent"}, {2, "TargetModule"}};

// Counts UTF-16 units of the raw query. The cut comes before line breaks are escaped and the text
// becomes UTF-8, so the printed column can be longer than 260 bytes.
constexpr std::size_t kMaxDnsQueryUnits = 260;

// Tells the two forms of a process line apart. These five types name the parent and then describe
// the new process in full; the other types print a process reference alone. The list has to agree
// with the two ProcessEvent rows of the header.
bool startsNewProcess(std::int32_t type) noexcept
{
    return type == 1 || type == 3 || type == 5 || type == 6 || type == 40;
}

// Covers the six ASCII white space characters, which escape() trims from both ends of a value.
// Others, such as the no-break space, count as text and stay.
bool isSpace(char16_t c) noexcept
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

// One event's line; built for each event, it holds no state between events.
class LineWriter final : public Visitor
{
public:
    // Keeps a reference to the stream, which must outlive the writer. consume() meets this by
    // building the writer on its own stack for a single event.
    LineWriter(std::ostream& out, bool withTimestamps, bool withProcessKeys)
        : m_out(out), m_withTimestamps(withTimestamps), m_withProcessKeys(withProcessKeys)
    {
    }

    // A start event is told from the side of the parent: its reference comes first, then the
    // details of the new process. For other types the process itself is the subject.
    bool visitProcessEvent(ProcessEvent* event) override
    {
        begin(*event);
        operation(ProcessEvent::typeName(event->type));
        if (startsNewProcess(event->type))
        {
            // The process and its parent may both be missing. Without a process the line still
            // gets both parts, as "(-1), (-1)", because processDetails() stops after the
            // reference.
            processReference(event->process ? event->process->parent.get() : nullptr);
            text(", ");
            processDetails(event->process.get());
        }
        else
        {
            processReference(event->process.get());
        }
        return end();
    }

    bool visitOpenProcessEvent(OpenProcessEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        text(", ");
        processReference(event->targetProcess.get());
        // Written as a signed decimal, so an access mask with bit 31 set appears as a negative
        // number.
        m_out << ", " << static_cast<std::int32_t>(event->accessRights);
        return end();
    }

    bool visitCodeInjectionEvent(CodeInjectionEvent* event) override
    {
        begin(*event);
        operation(nameOfCode(kCodeInjectionNames, event->codeInjectionType));
        processReference(event->process.get());
        text(", ");
        processReference(event->targetProcess.get());
        return end();
    }

    bool visitDriverEvent(DriverEvent* event) override
    {
        begin(*event);
        operation(DriverEvent::typeName(event->type));
        processReference(event->process.get());
        text(", ");
        m_out << escape(event->driverPath.path.toString(false), true);
        text(", ");
        hashPair(event->moduleHash, event->fakeHash);
        return end();
    }

    bool visitRegistryEvent(RegistryEvent* event) override
    {
        begin(*event);
        operation(RegistryEvent::typeName(event->type));
        processReference(event->process.get());
        text(", ");
        pathText(event->registryKey.path);
        // The value's columns appear when the event carries one. The size comes first, and the
        // content follows for integers alone: a 4-byte value holding 1 adds ", 4, numeric, 1",
        // while another kind of value adds just its size.
        if (event->registryValue)
        {
            m_out << ", " << event->registryValue->valueSize;
            if (const auto* number = std::get_if<std::int64_t>(&event->registryValue->value))
                m_out << ", numeric, " << *number;
        }
        return end();
    }

    bool visitFileIoCreateEvent(FileIoCreateEvent* event) override { return fileLine(*event); }
    bool visitFileIoInfoEvent(FileIoInfoEvent* event) override { return fileLine(*event); }
    bool visitFileIoReadWriteEvent(FileIoReadWriteEvent* event) override { return fileLine(*event); }

    bool visitFileRenameEvent(FileRenameEvent* event) override
    {
        begin(*event);
        operation(BaseFileIoEvent::typeName(event->type));
        processReference(event->process.get());
        text(", ");
        // In the header's terms targetFile is the origin name and newFile the target name, so the
        // old name comes first.
        pathText(event->targetFile.path);
        text(", ");
        pathText(event->newFile.path);
        text(", ");
        hashPair(event->fileHash, false);
        return end();
    }

    bool visitFileAttributeEvent(FileAttributeEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        text(", ");
        pathText(event->targetFile.path);
        text(", ");
        // A mode of 0 gives "NONE (0)" and a mode of 3 gives "SUID SGID (3)".
        if (event->mode == 0)
            text("NONE ");
        for (const auto& row : kFileModeNames)
        {
            if ((event->mode & static_cast<std::uint64_t>(row.code)) != 0)
                m_out << row.name << ' ';
        }
        // The full number keeps bits that have no row in the table: 129 gives "SUID (129)", with
        // 128 visible in the number alone.
        m_out << '(' << event->mode << ')';
        return end();
    }

    bool visitTcpIpEvent(TcpIpEvent* event) override
    {
        begin(*event);
        operation(TcpIpEvent::typeName(event->type));
        processReference(event->process.get());
        text(", ");
        address(event->address, true);
        m_out << ", \"" << utils::toUtf8(event->hostName) << '"';
        return end();
    }

    bool visitTcpIpProtocolIdentifiedEvent(TcpIpProtocolIdentifiedEvent* event) override
    {
        begin(*event);
        m_out << utils::toUtf8(event->protocol) << ", ";
        processReference(event->process.get());
        text(", ");
        address(event->address, true);
        m_out << ", \"" << utils::toUtf8(event->hostName) << "\", ";
        // Three outcomes: inbound, outbound, or an empty last column when the event holds no
        // direction.
        if (event->inbound)
            text(*event->inbound ? "inbound" : "outbound");
        return end();
    }

    bool visitHttpEvent(HttpEvent* event) override
    {
        begin(*event);
        operation(HttpEvent::protocolName(event->protocol));
        processReference(event->process.get());
        text(", ");
        address(event->address, false);
        text(", ");
        quoted(event->url);
        m_out << ", " << event->status;
        return end();
    }

    bool visitOutboundTrafficEvent(OutboundTrafficEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        m_out << ", " << event->dataSize << ", " << static_cast<std::uint64_t>(event->duration) << ", "
              << event->sentBytes;
        return end();
    }

    bool visitDnsResolveEvent(DnsResolveEvent* event) override
    {
        // The line shows at most kMaxDnsQueryUnits of the query; the event keeps it whole for the consumers
        // after this one.
        std::u16string_view query = event->query;
        if (query.size() > kMaxDnsQueryUnits)
        {
            // Looks at the last unit that would be kept. If it is the first half of a surrogate
            // pair, its other half lies beyond the cut, so the cut moves one unit back. A query of
            // 300 units with 0xD83D at index 259 keeps 259 units instead of 260.
            const bool splitsPair = query[kMaxDnsQueryUnits - 1] >= 0xD800 && query[kMaxDnsQueryUnits - 1] <= 0xDBFF;
            query = query.substr(0, splitsPair ? kMaxDnsQueryUnits - 1 : kMaxDnsQueryUnits);
        }
        begin(*event);
        processReference(event->process.get());
        // The query is not quoted, and its backslashes and quotes stay as they are; line breaks
        // are still escaped so that the record keeps to one line. The reply code is hexadecimal,
        // so 3 prints as 0x3.
        m_out << ", " << utils::toUtf8(lineBreaksEscaped(query)) << ", " << fmt::format("{:#x}", event->replyCode);
        // Without replies the line ends after the reply code, with no empty column behind it.
        if (!event->replies.empty())
        {
            text(", ");
            quoted(event->repliesText(false));
        }
        return end();
    }

    bool visitDllLoadEvent(DllLoadEvent* event) override
    {
        begin(*event);
        operation(DllLoadEvent::typeName(event->type));
        processReference(event->process.get());
        text(", ");
        pathText(event->dllPath.path);
        text(", ");
        hashPair(event->dllHash, event->fakeHash);
        return end();
    }

    bool visitOriginUrlEvent(OriginUrlEvent* event) override
    {
        begin(*event);
        hashPair(event->executableHash, false);
        text(", ");
        quoted(event->url);
        return end();
    }

    bool visitModuleDropEvent(ModuleDropEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        text(", ");
        hashPair(event->targetHash, false);
        text(", ");
        pathText(event->targetPath.path);
        return end();
    }

    bool visitAmsiTriggerEvent(AmsiTriggerEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        text(", ");
        hashPair(event->scriptHash, false);
        // trim is false here, so white space at the ends of the script stays in the line, while
        // quoted() would drop it.
        m_out << ", \"" << escape(event->scriptContent.text(), false) << "\", ";
        quoted(event->scriptApplication);
        text(", ");
        quoted(event->scriptName);
        return end();
    }

    bool visitUserManagementActivityEvent(UserManagementActivityEvent* event) override
    {
        begin(*event);
        userActivity(*event);
        return end();
    }

    bool visitUserLogonActivityEvent(UserLogonActivityEvent* event) override
    {
        begin(*event);
        userActivity(*event);
        logon(*event);
        return end();
    }

    bool visitUserRemoteLogonActivityEvent(UserRemoteLogonActivityEvent* event) override
    {
        begin(*event);
        userActivity(*event);
        logon(*event);
        text(", ");
        // An event without an address leaves the column empty but keeps its separators, so the
        // host name stays in the same place.
        if (event->address)
            address(*event->address, true);
        text(", ");
        // Both branches are views, so a present name is not copied. A missing name and an empty
        // one both print as "".
        quoted(event->hostname ? std::u16string_view(*event->hostname) : std::u16string_view());
        return end();
    }

    bool visitUserInGroupManagementActivityEvent(UserInGroupManagementActivityEvent* event) override
    {
        begin(*event);
        userActivity(*event);
        text(", ");
        quoted(event->groupName);
        text(", ");
        quoted(event->groupSID);
        m_out << ", (" << static_cast<std::int32_t>(event->groupSIDNameUse) << ')';
        return end();
    }

    bool visitWmiPersistenceEvent(WmiPersistenceEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        if (event->triggeringUser)
        {
            text(", ");
            quoted(event->triggeringUser->sid);
            text(", ");
            quoted(event->triggeringUser->userName);
            m_out << ", " << static_cast<std::int32_t>(event->triggeringUser->sidNameUse);
        }
        else
        {
            // Fills the SID, user name and name use columns of an event without a user, so
            // filterName stays the same number of columns into the line.
            text(",\"\", \"\", 0");
        }
        text(", ");
        quoted(event->filterName);
        text(", ");
        quoted(event->filterQuery);
        text(", ");
        quoted(event->consumerName);
        text(", ");
        quoted(event->handler);
        return end();
    }

    bool visitWmiExecutionEvent(WmiExecutionEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        text(", ");
        quoted(event->className);
        text(", ");
        quoted(event->methodName);
        text(", ");
        quoted(event->commandLine);
        // The cast writes local as a number. The client and target processes below may be null,
        // which prints as "(-1)".
        m_out << ", " << static_cast<int>(event->local) << ", ";
        quoted(event->clientMachineFQDN);
        text(", ");
        processReference(event->clientProcess.get());
        text(", ");
        processReference(event->targetProcess.get());
        return end();
    }

    bool visitWmiQueryEvent(WmiQueryEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        text(", ");
        quoted(event->query);
        m_out << ", " << static_cast<int>(event->local) << ", ";
        quoted(event->clientMachineFQDN);
        text(", ");
        processReference(event->clientProcess.get());
        return end();
    }

    bool visitSystemApiCallEvent(SystemApiCallEvent* event) override
    {
        begin(*event);
        operation(SystemApiCallEvent::typeName(event->type));
        processReference(event->process.get());
        return end();
    }

    bool visitBehavioralEvent(BehavioralEvent* event) override
    {
        begin(*event);
        operation(BehavioralEvent::behaviorTypeName(event->behaviorType));
        processReference(event->process.get());
        return end();
    }

    bool visitWinServicesActivityEvent(WinServicesActivityEvent* event) override
    {
        begin(*event);
        operation(WinServicesActivityEvent::activityTypeName(event->activityType));
        processReference(event->process.get());
        text(", ");
        pathText(event->modulePath.path);
        text(", ");
        hashPair(event->moduleHash, false);
        text(", ");
        quoted(event->serviceName);
        m_out << ", " << event->serviceType << ", " << event->serviceLoadType;
        // The service process is a column of activity type 1 alone. Lines of other types end at
        // the load type, so they have one column less.
        if (event->activityType == 1)
        {
            text(", ");
            processReference(event->serviceProcess.get());
        }
        return end();
    }

    bool visitWinScheduledTaskEvent(WinScheduledTaskEvent* event) override
    {
        begin(*event);
        operation(WinScheduledTaskEvent::typeName(event->type));
        processReference(event->process.get());
        text(", ");
        quoted(event->taskName);
        text(", ");
        quoted(event->taskLocation);
        m_out << ", " << (event->enabled ? "is enabled" : "is disabled") << ", ";
        // A task without a boundary keeps an empty column here. The separator before it is already
        // written, and the two action forms below begin with their own.
        if (event->boundary)
            timestamp(*event->boundary);
        // The action decides which of the two header rows the line follows: a class id, or an
        // executable with hashes, argument and working directory. If the variant holds neither,
        // the line ends at the boundary column.
        if (const auto* handler = std::get_if<ComHandlerClassId>(&event->action))
        {
            boost::uuids::uuid id{};
            // The bytes are copied in their stored order. The UUID has room for 16, so the class
            // id must not be longer.
            std::copy(handler->begin(), handler->end(), id.begin());
            m_out << ", " << utils::toUuidString(id);
        }
        else if (const auto* details = std::get_if<ScheduledTaskDetails>(&event->action))
        {
            text(", ");
            pathText(details->modulePath.path);
            text(", ");
            hashPair(details->moduleHash, false);
            m_out << ", \"" << details->argument << "\", ";
            pathText(details->workingDir.path);
        }
        return end();
    }

    bool visitWinVirtualDiskMountedEvent(WinVirtualDiskMountedEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        text(", ");
        pathText(event->vhdFile.path);
        return end();
    }

    bool visitBitsJobAddFileEvent(BitsJobAddFileEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        text(", ");
        quoted(event->jobOwner.userName);
        text(", ");
        quoted(event->jobOwner.sid);
        m_out << ", " << static_cast<std::int32_t>(event->jobOwner.sidNameUse) << ", ";
        quoted(event->jobTitle);
        m_out << ", " << event->fileCount << ", ";
        pathText(event->localName.path);
        text(", ");
        pathText(event->remoteName.path);
        return end();
    }

    bool visitVolumeShadowCopyDeleteEvent(VolumeShadowCopyDeleteEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        m_out << ", " << utils::toUuidString(event->shadowId) << ", ";
        quoted(event->snapshotDeviceObject);
        text(", ");
        quoted(event->originalVolumeName);
        text(", ");
        quoted(event->originatingMachine);
        text(", ");
        quoted(event->serviceMachine);
        text(", ");
        quoted(event->providerName);
        return end();
    }

    bool visitUSBMountEvent(USBMountEvent* event) override
    {
        const auto& device = event->device;
        begin(*event);
        operation(USBMountEvent::typeName(event->type));
        processReference(event->process.get());
        text(", ");
        quoted(device.deviceName);
        text(", ");
        quoted(device.className);
        text(", ");
        // Both forms fill two columns. With hardware information the ids have at least four hex
        // digits, so 0x12 prints as 0x0012; without it the lone separator leaves two empty
        // columns.
        if (device.hardwareInfo)
            m_out << fmt::format("{:#06x}, {:#06x}", device.hardwareInfo->vendorId, device.hardwareInfo->productId);
        else
            text(", ");
        text(", ");
        quoted(device.bluetoothId ? std::u16string_view(*device.bluetoothId) : std::u16string_view());
        // The number of interfaces comes before the list. Entries are separated by " ; " rather
        // than a comma, so the list reads as one last column; an empty list prints "(0), " and
        // nothing more.
        m_out << ", (" << device.interfaces.size() << "), ";
        const char* separator = "";
        for (const auto& deviceInterface : device.interfaces)
        {
            m_out << separator << '"' << escape(deviceInterface.name, false) << "\" : \""
                  << escape(deviceInterface.path, false) << '"';
            separator = " ; ";
        }
        return end();
    }

    bool visitMalwareAlarmEvent(MalwareAlarmEvent* event) override
    {
        begin(*event);
        // The event goes in twice since alarm() reads it through two base types: the process from
        // BaseEvent, and the type, severity and UUID from the alarm context.
        alarm(*event, *event);
        enumeration(kTriggerPointNames, static_cast<std::int64_t>(event->detectionTriggerPoint));
        text(", ");
        // The comma is part of both strings, so an action that is not deferred leaves an empty
        // column.
        text(event->deferred ? "deferred, " : ", ");
        enumeration(kScannerActionNames, static_cast<std::int64_t>(event->scannerAction));
        text(", ");
        enumeration(kMalwareTypeNames, static_cast<std::int64_t>(event->malwareType));
        text(", ");
        enumeration(kScannerObjectNames, event->scannerObjectType);
        text(", ");
        quoted(event->malwareName);
        text(", ");
        pathText(event->malwarePath.path);
        text(", ");
        enumeration(kPathSourceNames, event->pathSourceField);
        // Padded to eight hex digits after 0x: scanner id 255 prints as (0x000000ff).
        m_out << fmt::format(", ({:#010x}), ", event->scannerId);
        hashPair(event->malwareHash, false);
        m_out << ", " << (event->isActiveModule ? "(ACTIVE)" : "") << ", ";
        quoted(event->uri);
        return end();
    }

    bool visitRuleActivatedAlarmEvent(RuleActivatedAlarmEvent* event) override
    {
        begin(*event);
        alarm(*event, *event);
        // May be null; name and category then print as "" and, without a cloud rule, the GUID
        // column stays empty.
        const auto* description = event->description.get();
        m_out << event->ruleId << ", ";
        quoted(description ? std::u16string_view(description->name) : std::u16string_view());
        text(", ");
        if (event->allowMultipleAlarmsPerProcess)
            text("allow duplicates");
        text(", ");
        if (event->isOperationEvaluated)
            text(*event->isOperationEvaluated ? "operation is evaluated" : "operation is not evaluated");
        text(", ");
        quoted(description ? std::u16string_view(description->category) : std::u16string_view());
        text(", ");
        // One of the three values is enough to write the whole group, with the others shown as
        // absent. With none of them the line ends after the rule's identifiers.
        const bool withReputation = event->cloudData || event->processSignType || event->processSignerName;
        // A cloud rule fills two columns, the rule and its definition. A description fills one, so
        // an empty second column is added when reputation values follow: "A, B" against "A, ".
        // reputation() starts with its own comma, which puts the age third in both cases.
        if (event->cloudRule)
        {
            uuidOrNothing(event->cloudRule->ruleUuid);
            text(", ");
            uuidOrNothing(event->cloudRule->ruleDefinitionUuid);
        }
        else
        {
            if (description)
                uuidOrNothing(description->ruleGuid);
            // The reputation values start at the same position in both forms.
            if (withReputation)
                text(", ");
        }
        if (withReputation)
        {
            // Passes the address of the value inside the optional, or null, which reputation()
            // prints as its codes for absent values.
            reputation(event->cloudData ? &*event->cloudData : nullptr);
            text(", ");
            if (event->processSignType)
                enumeration(kSignatureNames, static_cast<std::int64_t>(*event->processSignType));
            text(", ");
            quoted(optionalView(event->processSignerName));
        }
        return end();
    }

    bool visitExploitDetectedAlarmEvent(ExploitDetectedAlarmEvent* event) override
    {
        begin(*event);
        alarm(*event, *event);
        processReference(event->targetProcess.get());
        return end();
    }

    bool visitFirewallDetectionAlarmEvent(FirewallDetectionAlarmEvent* event) override
    {
        begin(*event);
        alarm(*event, *event);
        m_out << event->eventID << ", " << event->protocol << ", " << event->flags << ", ";
        quoted(optionalView(event->threatName));
        text(", ");
        address(event->source, false);
        text(", ");
        address(event->destination, false);
        text(", ");
        // The three MAC addresses are optional; a missing one leaves its column empty so that the
        // later ones keep their positions.
        if (event->sourceMAC)
            m_out << utils::formatMacAddress(*event->sourceMAC);
        text(", ");
        if (event->destinationMAC)
            m_out << utils::formatMacAddress(*event->destinationMAC);
        text(", ");
        if (event->ARPDetectionMAC)
            m_out << utils::formatMacAddress(*event->ARPDetectionMAC);
        return end();
    }

    bool visitBlockedAddressAlarmEvent(BlockedAddressAlarmEvent* event) override
    {
        begin(*event);
        alarm(*event, *event);
        address(event->address, false);
        text(", ");
        quoted(event->URL);
        m_out << ", " << event->status << ',';
        quoted(event->referrer);
        return end();
    }

    bool visitCryptoBlockerDetectionAlarmEvent(CryptoBlockerDetectionAlarmEvent* event) override
    {
        begin(*event);
        alarm(*event, *event);
        processReference(event->victimProcess.get());
        text(", ");
        quoted(event->threatName);
        return end();
    }

    bool visitScriptExecutedEvent(ScriptExecutedEvent* event) override { return processAndRuleId(*event); }
    bool visitHideCommandLineEvent(HideCommandLineEvent* event) override { return processAndRuleId(*event); }
    bool visitMarkAsCompromisedEvent(MarkAsCompromisedEvent* event) override { return processAndRuleId(*event); }

    bool visitDropEvent(DropEvent* event) override { return ruleIdOnly(*event); }
    bool visitIsolationByRuleEvent(IsolationByRuleEvent* event) override { return ruleIdOnly(*event); }

    bool visitStoreEvent(StoreEvent* event) override
    {
        begin(*event);
        // If the event does not say whether the operation was evaluated, this column is empty:
        // with rule 7 the line reads "StoreEvent, , 7".
        operationEvaluated(*event);
        m_out << ", " << event->ruleId;
        return end();
    }

    bool visitBlockProcessExecutableEvent(BlockProcessExecutableEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        m_out << ", " << event->ruleId << ", " << (event->shouldClean ? "should clean" : "");
        return end();
    }

    bool visitBlockModuleEvent(BlockModuleEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        m_out << ',' << event->ruleId << ", ";
        hashPair(event->module, false);
        m_out << ',' << (event->shouldClean ? "should clean" : "");
        return end();
    }

    bool visitBlockProcessSuspiciousModulesEvent(BlockProcessSuspiciousModulesEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        ruleReference(*event);
        // The count tells a reader how many hash pairs follow before the closing flag. Two modules
        // give 2, then four hash columns, then 0 or 1; the flag is a number here and not the words
        // "should clean" of the related events.
        m_out << ", " << event->moduleHashes.size();
        for (const auto& module : event->moduleHashes)
        {
            text(", ");
            hashPair(module, false);
        }
        m_out << ", " << static_cast<int>(event->shouldClean);
        return end();
    }

    bool visitMarkAsResolvedEvent(MarkAsResolvedEvent* event) override
    {
        begin(*event);
        m_out << event->ruleId << ", ";
        // Two alarms are named: the one the rule action belongs to, which may be missing and then
        // leaves an empty column, and the one being resolved, which is written in any case.
        if (event->alarmUuid)
            m_out << utils::toUuidString(*event->alarmUuid);
        m_out << ", " << utils::toUuidString(event->alarmToResolve);
        return end();
    }

    bool visitKillProcessEvent(KillProcessEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        ruleReference(*event);
        // The first column tells whether the parent of the process or the process itself is the
        // target; the second gives a reason for the risk score case and is empty otherwise.
        m_out << ", " << (event->isParentProcess ? "parent" : "current") << ", "
              << (event->isKilledDueToHighRiskScore ? "high risk score" : "");
        return end();
    }

    bool visitSubmitToSandvaultEvent(SubmitToSandvaultEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        ruleReference(*event);
        text(", ");
        enumeration(kSubmissionTargetNames, event->target);
        text(", ");
        hashPair(event->module, false);
        return end();
    }

    bool visitExclusionFalseNegativeEvent(ExclusionFalseNegativeEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        ruleReference(*event);
        return end();
    }

    bool visitLogOutEvent(LogOutEvent* event) override
    {
        // The rule reference's own leading separator stands in for the one after the type name.
        begin(*event);
        // Unlike ruleReference(), this writes no leading separator, because begin() has just
        // written one.
        m_out << event->ruleId << ", ";
        if (event->alarmUuid)
            m_out << utils::toUuidString(*event->alarmUuid);
        return end();
    }

    bool visitRuleMarkedSuspiciousModuleEvent(RuleMarkedSuspiciousModuleEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        text(", ");
        hashPair(event->module, false);
        ruleReference(*event);
        return end();
    }

    bool visitRiskScoreIncreasedEvent(RiskScoreIncreasedEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        ruleReference(*event);
        m_out << ", " << (event->isParentProcess ? "parent" : "current") << ", " << event->increase << ", "
              << event->riskScore;
        return end();
    }

    bool visitRuleHitCount(RuleHitCount* event) override
    {
        begin(*event);
        m_out << event->ruleId << ", " << (event->isExclusion ? "is exclusion" : "is rule") << ", "
              << (event->isEnabled ? "is enabled" : "is disabled") << ", " << event->count;
        return end();
    }

    bool visitDiagnosticEvent(DiagnosticEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        ruleReference(*event);
        m_out << ", \"" << event->report << "\", " << event->taskId << ", " << static_cast<int>(event->isActive);
        return end();
    }

    bool visitReportIncidentEvent(ReportIncidentEvent* event) override
    {
        begin(*event);
        processReference(event->BaseEvent::process.get());
        ruleReference(*event);
        text(", ");
        quoted(event->ruleName);
        // Without grouping the line ends at the rule name. Otherwise the kind is written, with the
        // time window in whole seconds where time plays a part; the cast cuts off fractions, so
        // 90.5 seconds print as 90.
        if (event->grouping)
        {
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(event->grouping->duration).count();
            switch (event->grouping->kind)
            {
            case IncidentGrouping::ByComputer:
                text(", GroupByComputers");
                break;
            case IncidentGrouping::ByTime:
                m_out << ", GroupByTime, " << seconds;
                break;
            case IncidentGrouping::ByTimeAndComputer:
                m_out << ", GroupByTimeAndComputers, " << seconds;
                break;
            default:
                // A kind with no case here is written as its number instead of being dropped, so
                // the line still shows that a grouping was present.
                m_out << ", " << static_cast<std::uint32_t>(event->grouping->kind);
                break;
            }
        }
        return end();
    }

    bool visitRuleMatchedSequenceStepEvent(RuleMatchedSequenceStepEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        m_out << ", " << event->ruleId << ", " << event->sequenceStepCount << ", " << event->currentStep << ", "
              << utils::toUuidString(event->alarmUuid) << ", ";
        // Rounded down to whole seconds, so timestamp() finds no fraction and prints none, even
        // when the trigger time has one.
        timestamp(std::chrono::floor<std::chrono::seconds>(event->triggerTime));
        m_out << ", 0x" << utils::toHexString(event->aggregateHash.data(), event->aggregateHash.size(), true);
        return end();
    }

    bool visitRuleMatchedThresholdHitEvent(RuleMatchedThresholdHitEvent* event) override
    {
        begin(*event);
        processReference(event->process.get());
        m_out << ", " << event->ruleId << ", " << utils::toUuidString(event->alarmUuid) << ", ";
        timestamp(std::chrono::floor<std::chrono::seconds>(event->triggerTime));
        m_out << ", 0x" << utils::toHexString(event->aggregateHash.data(), event->aggregateHash.size(), true);
        return end();
    }

    bool visitActionTakenEvent(ActionTakenEvent* event) override
    {
        // Other kinds of action have no text form here. The check comes before begin(), so
        // declining with false leaves no half-written line in the output.
        const auto* submission = std::get_if<SandvaultSubmission>(&event->action);
        if (submission == nullptr)
            return false;
        begin(*event);
        m_out << event->subjectId << ", " << event->subjectType << ", ";
        // A submission with a hash key gets another name and one extra column for the key, so the
        // action status moves one column to the right.
        if (submission->submissionHashKey)
            m_out << "SubmitToSandvaultEx, "
                  << utils::toHexString(submission->submissionHashKey->data(), submission->submissionHashKey->size(),
                                        false);
        else
            text("SubmitToSandvault");
        m_out << ", " << event->actionStatus;
        return end();
    }

    bool visitRepunetEvent(RepunetEvent* event) override
    {
        begin(*event);
        hashPair(event->moduleIdentifier, false);
        reputation(event->cloudData.get());
        return end();
    }

    bool visitMetadataEvent(MetadataEvent* event) override
    {
        begin(*event);
        pathText(event->filePath.path);
        text(", ");
        enumeration(kPathSourceNames, event->pathSourceField);
        text(", ");
        // An event without metadata prints as one whose module nothing is known of.
        static const da::ModuleMetadata kUnknown{utils::UniqueModuleIdentifier{}};
        // The reference avoids copying the metadata. kUnknown is built on first use, constant and
        // kept for the life of the program, so writers on several threads can share it.
        const da::ModuleMetadata& m = event->metadata ? *event->metadata : kUnknown;
        if (m.md5)
            m_out << "0x" << utils::toHexString(m.md5->data(), m.md5->size(), true);
        else
            text("EMPTY");
        text(", ");
        hashPair(m.identifier, false);
        text(", ");
        if (m.fileSize)
            m_out << *m.fileSize;
        text(", ");
        if (m.fileOrigin)
            m_out << da::fileOriginName(*m.fileOrigin);
        text(", ");
        quoted(optionalView(m.signerName));
        text(", ");
        if (m.signatureType)
            enumeration(kSignatureNames, *m.signatureType);
        text(", ");
        quoted(optionalView(m.packerName));
        text(", ");
        quoted(optionalView(m.sfxName));
        text(", ");
        // An absent whitelist type prints as code 0, "UnknownWhitelist (0)", just as a stored 0
        // does, while an absent signature type above leaves its column empty.
        enumeration(kWhitelistNames, m.whitelistType.value_or(0));
        text(", ");
        quoted(m.originEmailSender);
        text(", ");
        quoted(m.originEmailReceiver);
        text(", ");
        quoted(m.originEmailSubject);
        text(", ");
        hashPair(m.originParent, false);
        text(", ");
        if (m.lastNearMissReport)
            timestamp(*m.lastNearMissReport);
        text(", ");
        if (m.foreskScore)
            m_out << *m.foreskScore;
        text(", ");
        if (m.originEmailReceivedAt)
            timestamp(*m.originEmailReceivedAt);
        text(", ");
        // Missing flags and flags of 0 look the same: "UnknownModuleType (0x0), ".
        const std::uint32_t flags = m.moduleFlags.value_or(0);
        if (flags == 0)
            text("UnknownModuleType ");
        for (const auto& row : kModuleFlagNames)
        {
            if ((flags & static_cast<std::uint32_t>(row.code)) != 0)
                m_out << row.name << ' ';
        }
        // The hexadecimal number also shows bits without a row in the table. Its comma opens the
        // part that depends on the module type.
        m_out << fmt::format("({:#x}), ", flags);
        // A PE module adds its emulation status and seven version strings, a Mach-O module its
        // signature columns. Another kind adds nothing, so the certificate hash then follows after
        // one empty column.
        if (const auto* pe = std::get_if<da::PEMetadata>(&m.moduleTypeMetadata))
        {
            if (pe->emulationStatus)
                m_out << *pe->emulationStatus;
            text(", ");
            const auto& v = pe->fileVersionInfo;
            const char* separator = "";
            // The order follows the header, from company name to original file name. Looping over
            // addresses spares copies of the optional strings, and a missing one prints as "".
            for (const auto* value : {&v.companyName, &v.fileDescription, &v.productName, &v.fileVersion,
                                      &v.productVersion, &v.internalName, &v.originalFileName})
            {
                text(separator);
                quoted(optionalView(*value));
                separator = ", ";
            }
        }
        else if (const auto* macho = std::get_if<da::MachoMetadata>(&m.moduleTypeMetadata))
        {
            text(", ");
            if (macho->signature)
                quoted(*macho->signature);
            // The 1 or 0 tells a reader whether the signer part follows. With it come the user id,
            // the number of signers and that many names, so two signers take three columns, the
            // count included.
            m_out << ", MACHO_SIGNATURE_INFO (" << (macho->fileSignatureInfo ? 1 : 0) << ") ";
            if (macho->fileSignatureInfo)
            {
                text(", ");
                if (macho->fileSignatureInfo->userId)
                    quoted(*macho->fileSignatureInfo->userId);
                m_out << ", " << macho->fileSignatureInfo->signerCommonNames.size();
                for (const auto& signer : macho->fileSignatureInfo->signerCommonNames)
                {
                    text(", ");
                    quoted(signer);
                }
            }
            text(", ");
            if (macho->isMachoProtected)
                m_out << static_cast<int>(*macho->isMachoProtected);
        }
        text(", ");
        if (m.certSha1)
            m_out << "0x" << utils::toHexString(m.certSha1->data(), m.certSha1->size(), true);
        else
            text("EMPTY");
        return end();
    }

    bool visitMachineDataEvent(MachineDataEvent* event) override
    {
        begin(*event);
        const auto& info = event->machineInfo;
        // The "OsData" tag marks the longer of the two header forms. Without machine information
        // the line starts directly with the plugin version.
        if (info)
        {
            text("OsData, ");
            enumeration(kOsFamilyNames, info->osFamily);
            text(", ");
            enumeration(kOsArchitectureNames, static_cast<std::int32_t>(info->osArchitecture));
            text(", ");
            // Shares the version's column instead of having one of its own: a server gives "Server
            // " and then the version.
            if (info->isServer)
                text("Server ");
            m_out << info->osVersion << ", ";
        }
        const auto& version = event->endpointVersion;
        m_out << fmt::format("plugin {}.{}.{}.{}, ", version[0], version[1], version[2], version[3])
              << event->hipsVersionUser << ", " << event->hipsVersionKernel << ", ";
        // A time of zero ticks since the epoch counts as not set and leaves the column empty, so
        // 1970-01-01 is not shown as a real date.
        if (event->hipsFirstSeen.time_since_epoch().count() != 0)
            timestamp(event->hipsFirstSeen);
        m_out << ", " << event->scannerVersion << ", ";
        if (info && !info->interfaces.empty())
        {
            m_out << "Interfaces data: (" << info->interfaces.size() << "), ";
            const char* separator = "";
            for (const auto& item : info->interfaces)
            {
                // An interface becomes one text of parts closed by "; ": the MAC address, the IPv4
                // count in parentheses with address and mask pairs, then the IPv6 count with its
                // addresses. One IPv4 and no IPv6 address give "MAC; (1); IP : MASK; (0)".
                std::string line = utils::formatMacAddress(item.macAddress) + "; ";
                line += fmt::format("({}); ", item.ipv4Addresses.size());
                for (const auto& [address, mask] : item.ipv4Addresses)
                    line += ipv4(address) + " : " + ipv4(mask) + "; ";
                line += fmt::format("({}); ", item.ipv6Addresses.size());
                for (const auto& address : item.ipv6Addresses)
                {
                    // INET6_ADDRSTRLEN has room for the longest IPv6 text and its closing NUL. The
                    // buffer starts zeroed, so if the conversion fails it adds an empty text
                    // instead of stray memory.
                    char buffer[INET6_ADDRSTRLEN] = {};
                    ::inet_ntop(AF_INET6, address.data(), buffer, sizeof(buffer));
                    line += buffer;
                    line += "; ";
                }
                // Takes off the last "; ". The text is long enough even without addresses, because
                // the two counts are written in any case and end in it.
                line.resize(line.size() - 2);
                m_out << separator << line;
                separator = ", ";
            }
            m_out << ", " << info->osName;
        }
        return end();
    }

private:
    // Comes first in a line. It leaves a separator behind the type name, so the first column must
    // not bring its own.
    void begin(const BaseEvent& event)
    {
        // Has to match the "Timestamp, " prefix that writeHeader() puts in front of the type names
        // under the same setting.
        if (m_withTimestamps)
        {
            timestamp(event.timestamp);
            text(", ");
        }
        m_out << getEventTypeName(event) << ", ";
    }

    // Closes the line and gives the true that visit methods hand back as their answer. A plain
    // newline does not flush the stream, which keeps many short lines cheap.
    bool end()
    {
        m_out << '\n';
        return true;
    }

    void text(std::string_view value) { m_out << value; }

    // Writes a name and the separator behind it. An empty name drops the whole column with its
    // separator, so the columns behind it move one place to the left.
    void operation(std::string_view name)
    {
        if (!name.empty())
            m_out << name << ", ";
    }

    void timestamp(utils::TimePoint time)
    {
        // floor() rounds down even for times before 1970, so the rest is not negative and prints
        // as a plain fraction.
        const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
        const auto fraction = (time - seconds).count();
        const std::time_t whole = seconds.time_since_epoch().count();
        // gmtime_r() fills this local struct, where gmtime() would use storage shared between
        // threads. The result is UTC.
        std::tm parts{};
        ::gmtime_r(&whole, &parts);
        m_out << fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", parts.tm_year + 1900, parts.tm_mon + 1,
                             parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
        // The rest is a count of the clock's ticks, padded to seven digits: 5 ticks after a full
        // second add ".0000005". A time on the full second gets no fraction, so the column's width
        // varies.
        if (fraction != 0)
            m_out << fmt::format(".{:07}", fraction);
    }

    // Gives "name(pid)", with an S behind a system process and the unique identifier in hex when
    // process keys are on: "a.exe(42)S 0x1f". A null process gives "(-1)", so the column is filled
    // even when the process is not known.
    void processReference(const ProcessInfo* process)
    {
        if (process == nullptr)
        {
            text("(-1)");
            return;
        }
        m_out << utils::toUtf8(process->imagePath.fileName()) << '(' << process->pid << ')';
        if (process->isSystem)
            m_out << 'S';
        if (m_withProcessKeys)
            m_out << fmt::format(" {:#x}", static_cast<std::uint64_t>(process->uniqueIdentifier));
    }

    // Completes the line of a process start after the parent. A null process ends it at "(-1)",
    // without the other columns. Optional values that are missing leave their columns empty, so
    // the order below has to match the long ProcessEvent header row.
    void processDetails(const ProcessInfo* process)
    {
        processReference(process);
        if (process == nullptr)
            return;
        text(", ");
        pathText(process->imagePath);
        text(", ");
        quoted(std::u16string_view(process->commandLine.data(), process->commandLine.size()));
        text(", ");
        hashPair(process->imageIdentity, process->fakeHash);
        m_out << ", \"" << utils::toUtf8(process->owner.sid) << "\", ";
        quoted(process->owner.userName);
        m_out << ", " << static_cast<std::int32_t>(process->owner.sidNameUse) << ", ";
        timestamp(process->startTime);
        text(", ");
        // The working directory stands between start time and integrity level, where the header
        // row says Target Path for the second time.
        pathText(process->workingDirectory);
        text(", ");
        if (process->integrityLevel)
            m_out << static_cast<std::int32_t>(*process->integrityLevel);
        // load() takes the flag's value at the moment of writing, so a later change does not show
        // in a line already written.
        m_out << ", " << static_cast<int>(process->compromised.load()) << ", ";
        pathText(process->shortcutPath);
        // Written here whether or not process keys are on; that setting governs processReference()
        // alone.
        m_out << fmt::format(", {:#x}, ", static_cast<std::uint64_t>(process->uniqueIdentifier))
              << static_cast<int>(process->performanceExcluded) << ", ";
        // A nil UUID counts as missing, the same as no UUID.
        if (process->uuid && !process->uuid->is_nil())
            m_out << utils::toUuidString(*process->uuid);
        text(", ");
        if (process->logonId)
            logonId(*process->logonId);
    }

    // Writes the columns the four user activity lines have in common. No separator follows the
    // last one, so callers put one before what they add, as logon() does.
    void userActivity(const BaseUserActivityEvent& event)
    {
        processReference(event.process.get());
        text(", ");
        operation(BaseUserActivityEvent::activityTypeName(event.type));
        quoted(event.userName);
        text(", ");
        quoted(event.userPrincipalName);
        text(", ");
        quoted(event.userSID);
        m_out << ", (" << static_cast<std::int32_t>(event.userSIDNameUse) << "), ";
        quoted(event.doneByUserName);
        text(", ");
        quoted(event.doneByUserPrincipalName);
        text(", ");
        quoted(event.doneByUserSID);
        m_out << ", (" << static_cast<std::int32_t>(event.doneByUserSIDNameUse) << ')';
    }

    // Starts with its own separator because userActivity() ends without one. A missing token flag
    // or logon id leaves its column empty, which keeps "no" apart from a flag that is not known.
    void logon(const UserLogonActivityEvent& event)
    {
        m_out << ", (" << static_cast<std::int32_t>(event.logonType) << "), ";
        quoted(event.authenticationPackageName);
        text(", ");
        quoted(event.logonProcessName);
        text(", ");
        if (event.elevatedToken)
            text(*event.elevatedToken ? "yes" : "no");
        text(", ");
        if (event.logonId)
            logonId(*event.logonId);
        text(", ");
        if (event.linkedLogonId)
            logonId(*event.linkedLogonId);
    }

    bool processAndRuleId(RuleActionEvent& event)
    {
        begin(event);
        // The qualified name selects the process member that belongs to BaseEvent, as the other
        // rule action lines do.
        processReference(event.BaseEvent::process.get());
        m_out << ", " << event.ruleId;
        return end();
    }

    // For actions whose lines name no process. begin() has left the separator, so the id follows
    // directly.
    bool ruleIdOnly(RuleActionEvent& event)
    {
        begin(event);
        m_out << event.ruleId;
        return end();
    }

    // Three outcomes: evaluated, not evaluated, or nothing when the context does not say. The
    // caller writes the separators.
    void operationEvaluated(const TriggeredRuleContext& context)
    {
        if (context.isOperationEvaluated)
            text(*context.isOperationEvaluated ? "operation is evaluated" : "operation is not evaluated");
    }

    // ", " and the rule id, then ", " and the alarm's UUID when the action belongs to one.
    void ruleReference(const TriggeredRule& rule)
    {
        // Both separators are written in any case. Rule 7 without an alarm gives ", 7, " and so an
        // empty column, which keeps what the caller adds in place.
        m_out << ", " << rule.ruleId << ", ";
        if (rule.alarmUuid)
            m_out << utils::toUuidString(*rule.alarmUuid);
    }

    // The values every alarm line starts with.
    void alarm(const BaseEvent& event, const TriggeredAlarmContext& context)
    {
        // Ends with a separator, so the first column a caller adds needs none. A rule alarm of
        // severity 5 on process 42 starts "RuleActivated, (5), ", then the UUID, then "a.exe(42),
        // ".
        operation(nameOfCode(kAlarmNames, static_cast<std::int64_t>(context.alarmType)));
        m_out << '(' << context.severityScore << "), ";
        uuidOrNothing(context.alarmUuid);
        text(", ");
        processReference(event.process.get());
        text(", ");
    }

    void uuidOrNothing(const boost::uuids::uuid& value)
    {
        // A nil UUID writes nothing and leaves the caller's column empty instead of showing a row
        // of zeros.
        if (!value.is_nil())
            m_out << utils::toUuidString(value);
    }

    // The view points into the optional's string, so it must be used while the event is alive.
    // Giving both branches the type of a view avoids a temporary string that the view would
    // outlive. Absent and empty values look the same to the caller.
    static std::u16string_view optionalView(const std::optional<std::u16string>& value)
    {
        return value ? std::u16string_view(*value) : std::u16string_view();
    }

    // Takes the first part of the address from the lowest byte: 0x04030201 gives 1.2.3.4. An
    // address held with its first part in the highest byte would come out reversed.
    static std::string ipv4(std::uint32_t address)
    {
        return fmt::format("{}.{}.{}.{}", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                           (address >> 24) & 0xFF);
    }

    // Writes the name and then the number in parentheses, as in "cleaned (1)". With an empty name
    // the number stands alone, so the code can still be read from the line.
    void enumeration(std::span<const CodeName> table, std::int64_t value)
    {
        const std::string_view name = nameOfCode(table, value);
        if (!name.empty())
            m_out << name << ' ';
        m_out << '(' << value << ')';
    }

    // Age, reputation, detection status and volume; absent values print as the all-ones or zero codes.
    void reputation(const cloudutils::CloudData* data)
    {
        // Null data and data without a value print alike: 4294967295 for age and for reputation, 0
        // for the status and 18446744073709551615 for the volume. The leading separator means
        // callers add none before it.
        m_out << ", " << (data && data->age ? *data->age : 0xFFFFFFFFU) << ", "
              << (data && data->reputation ? *data->reputation : 0xFFFFFFFFU) << ", "
              << (data && data->status ? static_cast<std::int32_t>(*data->status) : 0) << ", "
              << (data && data->volume ? *data->volume : ~std::uint64_t{0});
    }

    // The prefix is written out because the # flag with uppercase digits would give 0X: 999 prints
    // as 0x3E7.
    void logonId(std::uint64_t value) { m_out << fmt::format("0x{:X}", value); }

    void address(const utils::IpAddress& value, bool withPort)
    {
        if (auto rendered = value.toString(withPort))
            m_out << *rendered;
    }

    // Writes two columns in any case, SHA-1 and then SHA-256. A hash that is not there is passed
    // on as a null pointer, which digest() prints as EMPTY; the mark for fake hashes is passed on
    // for both.
    void hashPair(const utils::UniqueModuleIdentifier& hashes, bool fake)
    {
        digest(hashes.sha1 ? hashes.sha1->data() : nullptr, hashes.sha1 ? hashes.sha1->size() : 0, fake);
        text(", ");
        digest(hashes.sha256 ? hashes.sha256->data() : nullptr, hashes.sha256 ? hashes.sha256->size() : 0, fake);
    }

    // Null means no hash, whatever the size says. The (FAKE) mark is added behind a hash that is
    // present, so a missing one is plain EMPTY.
    void digest(const std::uint8_t* bytes, std::size_t size, bool fake)
    {
        if (bytes == nullptr)
        {
            text("EMPTY");
            return;
        }
        m_out << "0x" << utils::toHexString(bytes, size, true);
        if (fake)
            text("(FAKE)");
    }

    void pathText(const PrefixedPath& path) { quoted(path.toString(false)); }

    // The usual way to write text from an event: trimmed, escaped and in double quotes, so commas
    // inside do not look like separators. An empty value gives "".
    void quoted(std::u16string_view value) { m_out << '"' << escape(value, true) << '"'; }

    // The shared body of the three plain file lines; a rename has its own because it adds the
    // second name and the hashes.
    bool fileLine(BaseFileIoEvent& event)
    {
        begin(event);
        operation(BaseFileIoEvent::typeName(event.type));
        processReference(event.process.get());
        text(", ");
        pathText(event.targetFile.path);
        return end();
    }

    // Backslashes and double quotes get a backslash, NUL characters become "<<NULL>>" and line breaks their
    // escapes; with trim, white space around the value goes first.
    static std::string escape(std::u16string_view value, bool trim)
    {
        if (trim)
        {
            // Checks for empty first, since front() and back() are undefined on an empty view. A
            // value made up of white space ends up empty.
            while (!value.empty() && isSpace(value.front()))
                value.remove_prefix(1);
            while (!value.empty() && isSpace(value.back()))
                value.remove_suffix(1);
        }
        std::u16string escaped;
        escaped.reserve(value.size());
        // Working on single UTF-16 units cannot split a character: the units that get escaped are
        // ASCII, and the halves of surrogate pairs pass through unchanged.
        for (const char16_t c : value)
        {
            // Adds the backslash alone; the character itself follows below. The text a"b becomes
            // a\"b, and one backslash becomes two.
            if (c == u'\\' || c == u'"')
                escaped.push_back(u'\\');
            // A NUL is written as visible text, since a raw one could end the line early for
            // programs that treat it as the end of a string.
            if (c == 0)
                escaped.append(u"<<NULL>>");
            else
                appendLineSafe(escaped, c);
        }
        return utils::toUtf8(escaped);
    }

    // A line break inside a value would end the event's line: it is written as its escape instead.
    static void appendLineSafe(std::u16string& out, char16_t c)
    {
        // A carriage return followed by a line feed becomes four characters, \r\n; other
        // characters, tabs included, pass through.
        if (c == u'\r')
            out.append(u"\\r");
        else if (c == u'\n')
            out.append(u"\\n");
        else
            out.push_back(c);
    }

    // The lighter form for unquoted text: neither quotes nor backslashes are escaped and nothing
    // is trimmed. The DNS query uses it.
    static std::u16string lineBreaksEscaped(std::u16string_view value)
    {
        std::u16string safe;
        safe.reserve(value.size());
        for (const char16_t c : value)
            appendLineSafe(safe, c);
        return safe;
    }

    std::ostream& m_out;
    bool m_withTimestamps;
    bool m_withProcessKeys;
};

}  // namespace

bool SequenceStreamWriter::consume(BaseEvent& event)
{
    // The header is written before the first event, even if that event then gets no line. Clearing
    // the flag afterwards keeps it from being written again. Without events no header is written
    // from here.
    if (m_settings.headerPending)
    {
        writeHeader();
        m_settings.headerPending = false;
    }
    // Made anew for each event, so it picks up the current output stream and settings.
    LineWriter writer(output(), m_settings.withTimestamps, m_settings.withProcessKeys);
    return event.accept(writer);
}

// Every header line starts with #, and the Begin and End lines enclose the block, so a reader can
// tell it from event lines.
void SequenceStreamWriter::writeHeader()
{
    auto& out = output();
    const char* timestamp = m_settings.withTimestamps ? "Timestamp, " : "";
    out << "#BeginHeader\n";
    for (const auto& line : kSystemHeader)
        out << '#' << timestamp << line.typeName << ", " << line.columns << '\n';
    if (m_settings.headerWithRuleActions)
    {
        for (const auto& line : kRuleActionHeader)
            out << '#' << timestamp << line.typeName << ", " << line.columns << '\n';
    }
    out << "#EndHeader\n";
}

}  // namespace events
