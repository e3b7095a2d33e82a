/*
 * Checks the text that events turn into when they are dumped, comparing whole lines with literal
 * text, so that a changed blank, quote or empty field fails a test. The stream tests build an
 * event in memory, pass it to a stream writer and read the result from a string stream. The file
 * tests go through a writer that must be opened, fed and flushed before its file is read back.
 * Four positional flags shape the output of both writers: timestamps, process keys, the header
 * block, and the rule actions within that header.
 */
#include "events/export/SequenceWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/utils/UuidText.h"
#include "events/export/EventTypeName.h"
#include "events/export/SequenceStreamWriter.h"
#include "events/model/ActionTakenEvent.h"
#include "events/model/AttachAlarmsToIncidentEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DropProcessEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MarkAsResolvedEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "events/model/RuleHitCount.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TriggeredAlarmContext.h"
#include "events/model/TriggeredRule.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "tests/support/RecordingReporter.h"
#include "tests/support/TempDir.h"

using namespace events;

namespace
{

// 2024-05-01 12:00:00 UTC.
const utils::TimePoint kNoon{utils::Ticks(std::int64_t{1714564800} * utils::kTicksPerSecond)};

// Builds the process that the events refer to. The path gets prefix 1, which the process start
// line prints as %SYSTEM%, while the short form uses the last path part and the pid, as in
// cmd.exe(200). The key is printed in hexadecimal where a line shows it.
ProcessInfoPtr process(std::u16string path, std::uint32_t pid, std::int64_t key)
{
    auto info = std::make_shared<ProcessInfo>();
    info->pid = pid;
    info->uniqueIdentifier = key;
    info->imagePath = PrefixedPath(1, std::move(path));
    return info;
}

// A new writer is made on each call, so no state such as a header already written passes from one
// rendered event to the next. With the default settings the line has no timestamp, process key or
// header. The result of consume is dropped here; tests that care about it call the writer
// themselves.
std::string render(BaseEvent& event, SequenceStreamWriter::Settings settings = {})
{
    std::ostringstream out;
    SequenceStreamWriter writer(out, settings);
    writer.consume(event);
    return out.str();
}

// Binary mode keeps the carriage returns that a text mode read could remove on Windows. A file
// that cannot be opened gives an empty string, the same as an empty file, so a test that expects
// no content must check separately that the file exists.
std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pins the names that begin a line. Some drop the Event suffix, one differs altogether
// (MultipleFilesChanged), and two classes share the fallback DefaultEvent. ProcessEvent stands for
// the classes that keep their own name.
TEST(EventTypeNameTest, NamesThatDifferFromTheClassName)
{
    const auto proc = process(u"a.exe", 1, 1);
    OpenProcessEvent open(proc, kNoon);
    BehavioralEvent behavioral(proc, kNoon);
    BlockModuleEvent block(kNoon, TriggeredRule{});
    RuleMarkedSuspiciousModuleEvent suspicious(proc, kNoon, TriggeredRule{});
    DropProcessEvent dropped(proc, kNoon, TriggeredRule{});
    AttachAlarmsToIncidentEvent attach(kNoon);
    ProcessEvent started(proc, kNoon);
    EXPECT_STREQ(getEventTypeName(open), "OpenProcess");
    EXPECT_STREQ(getEventTypeName(behavioral), "MultipleFilesChanged");
    EXPECT_STREQ(getEventTypeName(block), "BlockModule");
    EXPECT_STREQ(getEventTypeName(suspicious), "MarkedSuspiciousModule");
    EXPECT_STREQ(getEventTypeName(dropped), "DefaultEvent");
    EXPECT_STREQ(getEventTypeName(attach), "DefaultEvent");
    EXPECT_STREQ(getEventTypeName(started), "ProcessEvent");
}

// Runs a table of events through the writer, one expected line per case. The numeric type selects
// the operation name in the second field, so the numbers set here and the names in the expected
// text must change together.
TEST(SequenceStreamWriterTest, LinesOfSystemEvents)
{
    const auto parent = process(u"explorer.exe", 100, 0x1a);
    const auto child = process(u"tools\\cmd.exe", 200, 0x2b);
    // The start line names the parent before the new process, and it takes the parent from this
    // link, since the event itself is given just the child.
    child->parent = parent;
    child->commandLine.assign(u"cmd /c \"x\"");
    child->startTime = kNoon;
    // The flag shows as the S straight after the pid, in cmd.exe(200)S. The parent leaves it unset
    // and prints without the letter.
    child->isSystem = true;

    // The event is built by a function, so it comes into being when its case runs and is released
    // after the comparison. The lambdas capture the shared processes by reference, so those must
    // outlive the table.
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<BaseEvent>()> make;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"process end prints the reference only",
         [&] {
             auto event = std::make_unique<ProcessEvent>(child, kNoon);
             event->type = 2;
             return event;
         },
         "ProcessEvent, ProcessTerminate, cmd.exe(200)S\n"},
        {"unknown process operation prints no name",
         [&] {
             // For a number with no known operation the name is left out together with its
             // separator. The process therefore moves up to the second field instead of following
             // an empty one.
             auto event = std::make_unique<ProcessEvent>(child, kNoon);
             event->type = 77;
             return event;
         },
         "ProcessEvent, cmd.exe(200)S\n"},
        {"process start prints the parent and the new process's details",
         [&] {
             // Type 1 gives the long form of the line. Backslashes and quotes in the path and
             // command line are escaped, missing digests print EMPTY, and missing texts print as a
             // pair of quotes or as nothing, depending on the field. The 0x2b near the end is the
             // child's key, shown here even though the key setting is off.
             auto event = std::make_unique<ProcessEvent>(child, kNoon);
             event->type = 1;
             return event;
         },
         "ProcessEvent, CreateProcess, explorer.exe(100), cmd.exe(200)S, \"%SYSTEM%\\\\tools\\\\cmd.exe\", "
         "\"cmd /c \\\"x\\\"\", EMPTY, EMPTY, \"\", \"\", 0, 2024-05-01 12:00:00, \"\", , 0, \"\", 0x2b, 0, , \n"},
        {"open process names both processes and the rights",
         [&] {
             auto event = std::make_unique<OpenProcessEvent>(parent, kNoon);
             // A missing target still takes its place in the line, as an empty name with pid -1,
             // so the rights remain the last field.
             event->targetProcess = nullptr;
             // The rights are written in decimal: 0x1410 is 4096 + 1024 + 16, which gives 5136.
             event->accessRights = 0x1410;
             return event;
         },
         "OpenProcess, explorer.exe(100), (-1), 5136\n"},
        {"registry key without a value ends after the key",
         [&] {
             auto event = std::make_unique<RegistryEvent>(parent, kNoon);
             event->type = 34;
             event->registryKey.path = PrefixedPath(0, u"hklm\\software");
             return event;
         },
         "RegistryEvent, RegDeleteKey, explorer.exe(100), \"hklm\\\\software\"\n"},
        {"registry string value ends after its size",
         [&] {
             auto event = std::make_unique<RegistryEvent>(parent, kNoon);
             event->type = 36;
             event->registryKey.path = PrefixedPath(0, u"k");
             // The size is the stored byte count: three UTF-16 units of two bytes make 6. The text
             // abc itself does not appear in the line, unlike a numeric value.
             event->registryValue = RegistryValue{6, std::u16string(u"abc")};
             return event;
         },
         "RegistryEvent, RegSetValue, explorer.exe(100), \"k\", 6\n"},
        {"registry numeric value ends with the number",
         [&] {
             auto event = std::make_unique<RegistryEvent>(parent, kNoon);
             event->type = 36;
             event->registryKey.path = PrefixedPath(0, u"k");
             // An integer value adds two fields after the size, the word numeric and the signed
             // number, so -5 must not come out as a large unsigned value.
             event->registryValue = RegistryValue{8, std::int64_t{-5}};
             return event;
         },
         "RegistryEvent, RegSetValue, explorer.exe(100), \"k\", 8, numeric, -5\n"},
        {"quoted paths trim blanks and double backslashes",
         [&] {
             auto event = std::make_unique<FileIoCreateEvent>(parent, kNoon);
             event->type = 64;
             // The outer blanks go and the one inside the path stays. A backslash becomes two and
             // a quote gets a backslash before it, so the backslash and quote that stand together
             // in the input come out as three backslashes and a quote.
             event->targetFile.path = PrefixedPath(0, u"  c:\\a b\\\"q\".txt ");
             return event;
         },
         "FileIoCreateEvent, FileIoCreate, explorer.exe(100), \"c:\\\\a b\\\\\\\"q\\\".txt\"\n"},
        {"rename prints both paths and the hash pair",
         [&] {
             auto event = std::make_unique<FileRenameEvent>(parent, kNoon);
             event->type = 71;
             event->targetFile.path = PrefixedPath(0, u"a");
             event->newFile.path = PrefixedPath(0, u"b");
             // Just the SHA-1 is set. Its twenty bytes print as forty hexadecimal digits after 0x,
             // and the absent second digest of the pair prints EMPTY, which keeps the number of
             // fields constant.
             event->fileHash.sha1.emplace();
             event->fileHash.sha1->fill(0xab);
             return event;
         },
         "FileRenameEvent, FileIoRename, explorer.exe(100), \"a\", \"b\", "
         "0xabababababababababababababababababababab, EMPTY\n"},
        {"TCP/IP prints address with port and the unescaped host",
         [&] {
             // The host keeps its single backslash although it stands in quotes, where a path
             // would have it doubled. The IPv6 address is shortened to ::1 and put in brackets, so
             // that the colon before port 443 cannot be read as part of the address.
             auto event = std::make_unique<TcpIpEvent>(parent, kNoon, 12, u"h\\x");
             event->address.address = utils::IpV6Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
             event->address.port = 443;
             return event;
         },
         "TcpIpEvent, TcpIpConnect, explorer.exe(100), [::1]:443, \"h\\x\"\n"},
        {"DLL load marks a fake hash",
         [&] {
             utils::UniqueModuleIdentifier hash;
             // Making the optional digest present is what brings its digits into the line. The
             // SHA-256 stays unset and prints EMPTY.
             hash.sha1.emplace();
             hash.sha1->fill(0);
             return std::make_unique<DllLoadEvent>(parent, kNoon, 3, FileTarget(PrefixedPath(0, u"x.dll")), hash, true);
         },
         "DllLoadEvent, Loaded, explorer.exe(100), \"x.dll\", 0x0000000000000000000000000000000000000000(FAKE), "
         "EMPTY\n"},
        {"DNS query is cut to 260 units",
         [&] {
             auto event = std::make_unique<DnsResolveEvent>(parent, kNoon);
             // Of the 300 units the line shows 260. The query is written without quotes, and the
             // reply code follows in hexadecimal, so 3 becomes 0x3.
             event->query = std::u16string(300, u'q');
             event->replyCode = 3;
             return event;
         },
         "DnsResolveEvent, explorer.exe(100), " + std::string(260, 'q') + ", 0x3\n"},
        {"line breaks inside values are written as their escapes",
         [&] {
             auto event = std::make_unique<DnsResolveEvent>(parent, kNoon);
             // Written raw, the break would start a second line that reads like an event of its
             // own, because the text after it has the form of one. As escapes the whole value
             // stays on the line of the event it belongs to.
             event->query = u"evil.example\r\nDnsResolveEvent, forged(1), x";
             event->replyCode = 0;
             return event;
         },
         "DnsResolveEvent, explorer.exe(100), evil.example\\r\\nDnsResolveEvent, forged(1), x, 0x0\n"},
        {"quoted texts escape their line breaks too",
         [&] {
             auto event = std::make_unique<WmiPersistenceEvent>(parent, kNoon);
             event->filterName = u"line1\nline2";
             return event;
         },
         "WmiPersistenceEvent, explorer.exe(100),\"\", \"\", 0, \"line1\\nline2\", \"\", \"\", \"\"\n"},
        {"user logon prints the accounts and logon values",
         [&] {
             auto event = std::make_unique<UserLogonActivityEvent>(parent, kNoon, 1);
             event->userName = u"bob";
             event->userSID = u"S-1";
             // The logon type is given as a number and printed in parentheses without a name, as
             // (10). The logon id is written with capital hexadecimal digits, 0x3E7, whereas
             // process keys use small ones.
             event->logonType = static_cast<UserLogonActivityEvent::LogonType>(10);
             event->elevatedToken = true;
             event->logonId = 0x3e7;
             return event;
         },
         "UserLogonActivityEvent, explorer.exe(100), UserLogin, \"bob\", \"\", \"S-1\", (0), \"\", \"\", \"\", (0), "
         "(10), \"\", \"\", yes, 0x3E7, \n"},
        {"WMI persistence without a triggering user",
         [&] {
             auto event = std::make_unique<WmiPersistenceEvent>(parent, kNoon);
             // The expected text has no blank between the process and the first quoted field. The
             // comparison is exact, so that spacing is part of what this case fixes.
             event->filterName = u"f";
             return event;
         },
         "WmiPersistenceEvent, explorer.exe(100),\"\", \"\", 0, \"f\", \"\", \"\", \"\"\n"},
        {"USB mount without vendor and product ids",
         [&] {
             // The vendor and product ids are left unset and give two empty fields without quotes,
             // while an unset text beside them prints as a pair of quotes. The name and the
             // Bluetooth id show that the fields after the gap keep their places.
             PnPDeviceInfo device;
             device.deviceName = u"stick";
             device.bluetoothId = u"bt";
             return std::make_unique<USBMountEvent>(parent, kNoon, 0, device);
         },
         "USBMountEvent, DeviceConnected, explorer.exe(100), \"stick\", \"\", , , \"bt\", (0), \n"},
    };
    for (const auto& c : cases)
    {
        auto event = c.make();
        // The case name is added to the failure message, since the line number is the same for the
        // whole table.
        EXPECT_EQ(render(*event), c.line) << c.name;
    }

    // The line shows the query cut; the event keeps it whole for the consumers after the dump.
    DnsResolveEvent longQuery(parent, kNoon);
    longQuery.query = std::u16string(300, u'q');
    render(longQuery);
    EXPECT_EQ(longQuery.query.size(), 300u);
}

// Covers lines whose fields come from nested or optional data, where an absent part must still
// leave its separators in place.
TEST(SequenceStreamWriterTest, LinesOfModulesAndMachines)
{
    // With no identifier and a null third argument the line is made of placeholders. The large
    // numbers are the unsigned forms of -1: 4294967295 is 2^32 - 1 and 18446744073709551615 is
    // 2^64 - 1.
    RepunetEvent unknown(kNoon, utils::UniqueModuleIdentifier{}, nullptr);
    EXPECT_EQ(render(unknown), "RepunetEvent, EMPTY, EMPTY, 4294967295, 4294967295, 0, 18446744073709551615\n");

    da::ModuleMetadata metadata{utils::UniqueModuleIdentifier{}};
    metadata.moduleFlags = 0x100;
    da::PEMetadata pe;
    pe.fileVersionInfo.companyName = u"Acme";
    // Storing PE metadata here lets the version information into the line, where the company name
    // follows the module type. The flag 0x100 is what appears as PE (0x100). The assignment copies
    // pe, so it has to come after the company name is set.
    metadata.moduleTypeMetadata = pe;
    MetadataEvent module(kNoon, std::make_shared<da::ModuleMetadata>(metadata),
                         FileTarget(PrefixedPath(0, u"c:\\a.exe")), 1);
    EXPECT_EQ(render(module),
              "MetadataEvent, \"c:\\\\a.exe\", path (1), EMPTY, EMPTY, EMPTY, , , \"\", , \"\", \"\", "
              "UnknownWhitelist (0), \"\", \"\", \"\", EMPTY, EMPTY, , , , PE (0x100), , \"Acme\", \"\", \"\", "
              "\"\", \"\", \"\", \"\", EMPTY\n");

    MachineDataEvent machine(kNoon);
    // The machine information is optional and must be created before its members are set through
    // the arrow.
    machine.machineInfo.emplace();
    machine.machineInfo->osVersion = "10.0";
    machine.machineInfo->osArchitecture = 1;
    machine.machineInfo->isServer = true;
    machine.machineInfo->osName = "Windows Server";
    machine.endpointVersion = {1, 2, 3, 0};
    machine.hipsVersionUser = 5;
    machine.hipsVersionKernel = 6;
    machine.scannerVersion = 7;
    // The OS name is set by now, yet it is missing from this line, which ends after the scanner
    // version. It appears in the next rendering, once there is a network interface to list.
    EXPECT_EQ(render(machine),
              "MachineDataEvent, OsData, Windows (0), x86-64 (1), Server 10.0, plugin 1.2.3.0, 5, 6, , 7, \n");
    NetworkInterfaceInfo adapter;
    // The address is read from the lowest byte upwards, so 0x665544332211 prints as
    // 11-22-33-44-55-66. The IPv4 values follow the same order: 0x0100000A has the bytes 10, 0, 0,
    // 1, and the mask 0x00FFFFFF gives 255.255.255.0.
    adapter.macAddress = MacAddress{0x665544332211, false};
    adapter.ipv4Addresses.emplace_back(0x0100000A, 0x00FFFFFF);
    machine.machineInfo->interfaces.push_back(adapter);
    EXPECT_EQ(render(machine), "MachineDataEvent, OsData, Windows (0), x86-64 (1), Server 10.0, plugin 1.2.3.0, 5, "
                               "6, , 7, Interfaces data: (1), 11-22-33-44-55-66; (1); 10.0.0.1 : 255.255.255.0; "
                               "(0), Windows Server\n");
}

// The three alarm lines share their opening: class, alarm type, severity in parentheses, alarm
// UUID and process. A severity that was not set prints (0), and a missing UUID leaves an empty
// field.
TEST(SequenceStreamWriterTest, LinesOfDetections)
{
    const auto proc = process(u"a.exe", 7, 1);
    MalwareAlarmEvent malware(proc, kNoon);
    malware.alarmType = AlarmType::MalwareFoundOnDisk;
    malware.severityScore = 90;
    malware.malwareName = u"Eicar";
    // The scanner id is padded to eight hexadecimal digits, so 0x2a becomes (0x0000002a).
    malware.scannerId = 0x2a;
    malware.isActiveModule = false;
    EXPECT_EQ(render(malware), "MalwareAlarmEvent, MalwareFoundOnDisk, (90), , a.exe(7), none (0), , none (0), none "
                               "(0), None (0), \"Eicar\", \"\", path (1), (0x0000002a), EMPTY, EMPTY, , \"\"\n");

    BlockedAddressAlarmEvent blocked(proc, kNoon);
    blocked.alarmType = AlarmType::BlockedAddress;
    blocked.alarmUuid = utils::parseUuid(std::string_view("0b8c5f2e-6f7a-4b4e-9c1d-2a3b4c5d6e7f"));
    blocked.URL = u"http://x";
    blocked.status = 403;
    blocked.referrer = u"r";
    EXPECT_EQ(render(blocked), "BlockedAddressAlarmEvent, BlockedAddress, (0), 0b8c5f2e-6f7a-4b4e-9c1d-2a3b4c5d6e7f, "
                               "a.exe(7), , \"http://x\", 403,\"r\"\n");

    RuleActivatedAlarmEvent rule(proc, kNoon);
    rule.alarmType = AlarmType::RuleActivated;
    rule.ruleId = 12;
    // The rule's name and category reach the line through this shared description and not through
    // the alarm's own fields. The four numbers after them are unset ids and counts, printed in the
    // same unsigned form as in the module lines.
    auto description = std::make_shared<rules::RuleDescription>();
    description->name = u"Suspicious";
    description->category = u"Cat";
    rule.description = description;
    rule.processSignerName = u"Signer";
    EXPECT_EQ(render(rule), "RuleActivatedAlarmEvent, RuleActivated, (0), , a.exe(7), 12, \"Suspicious\", , , "
                            "\"Cat\", , , 4294967295, 4294967295, 0, 18446744073709551615, , \"Signer\"\n");
}

// One TriggeredRule is reused and changed between events. The order matters, because an event
// shows the rule as it was when the event was constructed.
TEST(SequenceStreamWriterTest, LinesOfRuleActions)
{
    const auto proc = process(u"a.exe", 7, 1);
    const auto alarm = utils::parseUuid(std::string_view("0b8c5f2e-6f7a-4b4e-9c1d-2a3b4c5d6e7f"));
    TriggeredRule rule{};
    rule.ruleId = 12;

    LogOutEvent logOut(kNoon, rule);
    EXPECT_EQ(render(logOut), "LogOutEvent, 12, \n");
    // Events built from here on carry the alarm UUID. The first log-out event was built before and
    // ends in an empty field.
    rule.alarmUuid = alarm;
    LogOutEvent logOutOfAlarm(kNoon, rule);
    EXPECT_EQ(render(logOutOfAlarm), "LogOutEvent, 12, 0b8c5f2e-6f7a-4b4e-9c1d-2a3b4c5d6e7f\n");

    KillProcessEvent kill(proc, kNoon, rule);
    kill.isParentProcess = true;
    EXPECT_EQ(render(kill), "KillProcessEvent, a.exe(7), 12, 0b8c5f2e-6f7a-4b4e-9c1d-2a3b4c5d6e7f, parent, \n");

    // This line leaves out the alarm UUID even though the rule now has one, and there is no blank
    // after the process or before the final remark.
    BlockModuleEvent block(proc, kNoon, rule);
    block.shouldClean = true;
    EXPECT_EQ(render(block), "BlockModule, a.exe(7),12, EMPTY, EMPTY,should clean\n");

    // A rule without values prints id -1 and an empty alarm field, while the last field prints a
    // full UUID of zeros instead of staying empty.
    MarkAsResolvedEvent resolved(kNoon, TriggeredRule{});
    EXPECT_EQ(render(resolved), "MarkAsResolved, -1, , 00000000-0000-0000-0000-000000000000\n");

    RuleHitCount hits(kNoon);
    hits.ruleId = 4;
    hits.isEnabled = false;
    hits.count = 9;
    EXPECT_EQ(render(hits), "RuleHitCount, 4, is rule, is disabled, 9\n");

    ReportIncidentEvent incident(proc, kNoon, rule);
    incident.ruleName = u"R";
    // The period is given in hours and written in seconds, so one hour prints as 3600.
    incident.grouping = IncidentGrouping{std::chrono::hours(1), IncidentGrouping::ByTime};
    EXPECT_EQ(render(incident), "ReportIncidentEvent, a.exe(7), 12, 0b8c5f2e-6f7a-4b4e-9c1d-2a3b4c5d6e7f, \"R\", "
                                "GroupByTime, 3600\n");

    ActionTakenEvent nothing(kNoon, 5, 1, TakenAction{}, 0);
    std::ostringstream out;
    // Timestamps are switched on to show that an action with nothing in it leaves no trace at all.
    // A timestamp written before the writer knew there was no line would remain in the stream.
    SequenceStreamWriter timed(out, {true, false, false, false});
    EXPECT_FALSE(timed.consume(nothing));
    EXPECT_EQ(out.str(), "");
    ActionTakenEvent submitted(kNoon, 5, 1, TakenAction{SandvaultSubmission{}}, 2);
    EXPECT_EQ(render(submitted), "ActionTakenEvent, 5, 1, SubmitToSandvault, 2\n");
}

// Uses the first two flags, which put the time before the class name and the process key after the
// process.
TEST(SequenceStreamWriterTest, TimestampsAndProcessKeys)
{
    const auto proc = process(u"a.exe", 7, 0xbeef);
    ProcessEvent ended(proc, kNoon);
    ended.type = 2;
    EXPECT_EQ(render(ended, {true, true, false, false}),
              "2024-05-01 12:00:00, ProcessEvent, ProcessTerminate, a.exe(7) 0xbeef\n");
    // One tick is a ten-millionth of a second, hence the seven decimals. A time on the full
    // second, as in the line before, has no fraction.
    ProcessEvent later(proc, kNoon + utils::Ticks(1));
    later.type = 2;
    EXPECT_EQ(render(later, {true, false, false, false}),
              "2024-05-01 12:00:00.0000001, ProcessEvent, ProcessTerminate, a.exe(7)\n");
    // Without an image path the name is empty and the pid alone identifies the process, as (9).
    const auto unnamed = process(u"", 9, 1);
    ProcessEvent anonymous(unnamed, kNoon);
    anonymous.type = 4;
    EXPECT_EQ(render(anonymous), "ProcessEvent, Process/DCEnd, (9)\n");
}

// An event class that has no line makes consume return false, and the stream stays untouched.
TEST(SequenceStreamWriterTest, ClassesWithoutALineWriteNothing)
{
    ShutdownEvent shutdown(kNoon, TriggeredRule{});
    std::ostringstream out;
    SequenceStreamWriter writer(out, {});
    EXPECT_FALSE(writer.consume(shutdown));
    EXPECT_EQ(out.str(), "");
}

TEST(SequenceStreamWriterTest, HeaderBlockComesOnceBeforeTheFirstLine)
{
    std::ostringstream out;
    SequenceStreamWriter writer(out, {true, false, true, false});
    // This event has no line of its own, so the output holds the header alone. Consuming it twice
    // shows that the header is tied to the first call and is not repeated.
    ShutdownEvent shutdown(kNoon, TriggeredRule{});
    writer.consume(shutdown);
    writer.consume(shutdown);
    std::vector<std::string> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The checks below index into the list, so the test has to stop here if the header is too
    // short.
    ASSERT_GT(lines.size(), 3U);
    EXPECT_EQ(lines.front(), "#BeginHeader");
    // Searching backwards from position 0 can match just at the start, which makes this a test for
    // a prefix. The Timestamp column is there because the first flag is set.
    EXPECT_EQ(lines[1].rfind("#Timestamp, ProcessEvent, [ProcessTerminate | Process/DCEnd | Process/Zombie]", 0), 0U)
        << lines[1];
    EXPECT_EQ(lines.back(), "#EndHeader");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "#BeginHeader"), 1);
    // The fourth flag is off in this writer, so the rule actions are not described. The second
    // writer turns it on and finds the same entry, there without the Timestamp column.
    EXPECT_EQ(out.str().find("#Timestamp, KillProcessEvent"), std::string::npos);

    std::ostringstream withActions;
    SequenceStreamWriter all(withActions, {false, false, true, true});
    all.consume(shutdown);
    EXPECT_NE(withActions.str().find("\n#KillProcessEvent, Process Name (PID), Rule ID"), std::string::npos);
    EXPECT_NE(withActions.str().find("\n#OpenProcess, Process Name (PID)"), std::string::npos);
}

// Follows one file from opening to reading back, then a second one whose name already has an
// extension.
TEST(SequenceWriterTest, OpensAddsTheExtensionAndClosesOnFlush)
{
    vqtest::TempDir dir("vq-seqwriter");
    vqtest::RecordingReporter reporting;
    const std::string uuid = "0b8c5f2e-6f7a-4b4e-9c1d-2a3b4c5d6e7f";
    SequenceWriter writer(reporting, {true, true, false, false});
    // The name is a bare UUID, and the file is later found under that name with .txt added.
    ASSERT_TRUE(writer.open(dir / uuid, true));
    ProcessEvent ended(process(u"a.exe", 7, 0x10), kNoon);
    ended.type = 2;
    EXPECT_TRUE(writer.consume(ended));
    // The file is read back after this call, which writes out what is still buffered and closes
    // it.
    writer.flush();
    // A dump file's lines end as text files of the dump's format do: a carriage return and a line feed.
    EXPECT_EQ(readFile(dir / (uuid + ".txt")),
              "2024-05-01 12:00:00, ProcessEvent, ProcessTerminate, a.exe(7) 0x10\r\n");
    // Masking the permissions with the group's read bit must give nothing: a dump is not readable
    // for the group of its owner.
    EXPECT_EQ(std::filesystem::status(dir / (uuid + ".txt")).permissions() & std::filesystem::perms::group_read,
              std::filesystem::perms::none);

    // A name with an extension is kept as it is. With the header off and no event consumed,
    // flushing leaves an empty file, and the check for existence tells that apart from no file.
    SequenceWriter kept(reporting, {});
    ASSERT_TRUE(kept.open(dir / "dump.log", true));
    kept.flush();
    EXPECT_TRUE(std::filesystem::exists(dir / "dump.log"));
    EXPECT_EQ(readFile(dir / "dump.log"), "");
}

// The writer does not create missing folders. Opening returns false and reports one error that
// names the full path, so the caller needs no message of its own.
TEST(SequenceWriterTest, AFolderThatDoesNotExistFailsWithTheLogLine)
{
    vqtest::TempDir dir("vq-seqwriter");
    vqtest::RecordingReporter reporting;
    SequenceWriter writer(reporting, {});
    const auto path = dir / "missing" / "x.txt";
    EXPECT_FALSE(writer.open(path, true));
    const auto lines = reporting.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_EQ(lines[0].first, Error);
    EXPECT_EQ(lines[0].second, "Cannot create \"" + path.string() + "\"");
}

}  // namespace
