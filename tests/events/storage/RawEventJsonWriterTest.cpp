/*
 * Checks the exact bytes that RawEventJsonWriter appends for each event. The table from
 * eventCases() pairs an event maker with the expected line and feeds two tests: one compares the
 * bytes, the other has Python parse and rewrite them. header() and line() build the part the lines
 * share, and render() cuts out what a single event added to the writer's growing text. The
 * remaining tests cover process objects, whose descriptive members a writer remembers from the
 * first event on, so there the order of events given to one writer matters.
 */
#include "events/storage/RawEventJsonWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/BitsJobAddFileEvent.h"
#include "events/model/BlockedAddressAlarmEvent.h"
#include "events/model/CodeInjectionEvent.h"
#include "events/model/CryptoBlockerDetectionAlarmEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/ExploitDetectedAlarmEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/FileIoCreateEvent.h"
#include "events/model/FileIoInfoEvent.h"
#include "events/model/FileIoReadWriteEvent.h"
#include "events/model/FileRenameEvent.h"
#include "events/model/FirewallDetectionAlarmEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RegistryEvent.h"
#include "events/model/RepunetEvent.h"
#include "events/model/RuleActivatedAlarmEvent.h"
#include "events/model/RuleDescription.h"
#include "events/model/RuleHitCount.h"
#include "events/model/ScriptExecutedEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/UserInGroupManagementActivityEvent.h"
#include "events/model/UserLogonActivityEvent.h"
#include "events/model/UserManagementActivityEvent.h"
#include "events/model/UserRemoteLogonActivityEvent.h"
#include "events/model/VolumeShadowCopyDeleteEvent.h"
#include "events/model/WinScheduledTaskEvent.h"
#include "events/model/WinServicesActivityEvent.h"
#include "events/model/WinVirtualDiskMountedEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "events/model/WmiPersistenceEvent.h"
#include "events/model/WmiQueryEvent.h"
#include "tests/support/TempDir.h"

using namespace events;

namespace
{

const utils::TimePoint kTime{utils::Ticks(std::int64_t{1714557600} * utils::kTicksPerSecond)};  // 2024-05-01 10:00 UTC
const char* const kComputerUuid = "11111111-2222-3333-4444-555555555555";

// Name and UUID are repeated as literal text in header() and in the three timestamp cases, so a
// change here must be made there too.
utils::MachineKey computer()
{
    return utils::MachineKey(u"HOST-1", utils::parseUuid(std::string_view(kComputerUuid)));
}

// The members every line starts with, for an event of that name and process object.
std::string header(const std::string& eventName, const std::string& process = R"("Empty process info")")
{
    // The object is left open. What follows brings its own leading comma, and the caller adds the
    // closing brace and line end. The layout has no space after a comma and one after a colon.
    return R"({"timestamp": "2024-05-01T10:00:00Z","eventName": ")" + eventName +
           R"(","computer": {"name": "HOST-1","uuid": "11111111-2222-3333-4444-555555555555"},"processInfo": )" +
           process;
}

// For events without a process. The members text either starts with a comma or is empty, which
// gives a line made of the header alone.
std::string line(const std::string& eventName, const std::string& members)
{
    return header(eventName) + members + "}\r\n";
}

// The writer keeps appending to one text, so the length before the call marks where this event's
// output begins. accept() must return true even for events that write nothing, in which case the
// result is empty.
std::string render(RawEventJsonWriter& writer, const BaseEvent& event)
{
    const std::size_t before = writer.text().size();
    EXPECT_TRUE(event.accept(writer));
    return writer.text().substr(before);
}

// Leaves the SHA-256 unset, so that the expected lines can show it as null beside a filled SHA-1.
utils::UniqueModuleIdentifier sha1Only(std::uint8_t fill)
{
    utils::UniqueModuleIdentifier id;
    id.sha1.emplace();
    id.sha1->fill(fill);
    return id;
}

// A port of 0 stands for no port, and the writer then leaves the member out.
utils::IpAddress ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port)
{
    utils::IpAddress address;
    address.address = utils::IpV4Bytes{a, b, c, d};
    address.port = port;
    return address;
}

boost::uuids::uuid uuidOf(const char* text)
{
    return utils::parseUuid(std::string_view(text));
}

// Python's json module reads every line back; re-written with the compact separators it must give
// the same bytes, which shows both that each line is JSON and that the layout is the compact one.
std::vector<std::string> rewrittenByPython(const std::string& text)
{
    vqtest::TempDir dir("vq-rawjson");
    const auto file = dir / "lines.jsonl";
    // Binary mode keeps CR LF as it is. The unnamed stream is destroyed at the end of this
    // statement, which flushes and closes the file before Python opens it.
    std::ofstream(file, std::ios::binary) << text;
    // The script splits at CR LF and insists that the text ends with one. It writes each parsed
    // line back with a plain line feed, which can't be mistaken for content because line breaks
    // inside strings are escaped. Key order survives the round trip, and ensure_ascii=False keeps
    // non-ASCII characters as UTF-8.
    const std::string command = "/usr/bin/python3 -c \"import json, sys\n"
                                "data = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
                                "parts = data.split('\\r\\n')\n"
                                "assert parts[-1] == '', 'the text must end with CR LF'\n"
                                "for part in parts[:-1]:\n"
                                "    sys.stdout.buffer.write(json.dumps(json.loads(part), separators=(',', ': '), "
                                "ensure_ascii=False).encode('utf-8') + b'\\n')\n"
                                "\" '" +
                                file.string() + "'";
    // If the shell can't be started the result is empty, which makes the callers' comparisons
    // fail.
    std::vector<std::string> lines;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return lines;
    std::string output;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    // A failed assertion or a line that is not JSON ends Python with a non-zero status, which is
    // caught here even if some lines were already written.
    EXPECT_EQ(::pclose(pipe), 0) << output;
    std::size_t start = 0;
    // Takes the pieces that end in a line feed and drops the line feed itself.
    for (std::size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(output.substr(start, end - start));
    return lines;
}

struct Case
{
    const char* what;
    // A maker rather than a finished event, so that every test gets fresh objects.
    std::function<std::shared_ptr<BaseEvent>()> make;
    std::string expected;  // the whole line, or empty for a class the export leaves out
};

// A maker of an event of class E, at kTime and without a process, with one member set: the cases whose
// event differs from the default in that member alone.
template <typename E, typename Member, typename Value>
std::function<std::shared_ptr<BaseEvent>()> withMember(Member member, Value value)
{
    // Member pointer and value are captured by copy, because the maker runs long after
    // withMember() has returned.
    return [member, value] {
        auto e = std::make_shared<E>(nullptr, kTime);
        auto& target = (*e).*member;
        // The cast to the member's own type lets a plain number fill a narrower or enum member,
        // and a text literal fill a string.
        target = static_cast<std::remove_reference_t<decltype(target)>>(value);
        return e;
    };
}

// Builds the table anew on each call. Unset members matter as much as set ones here: some are
// written with an empty or zero value, others are left out, and the expected text fixes which.
std::vector<Case> eventCases()
{
    std::vector<Case> cases;
    auto add = [&](const char* what, std::function<std::shared_ptr<BaseEvent>()> make, std::string expected) {
        cases.push_back({what, std::move(make), std::move(expected)});
    };

    // Without a process, processInfo is a plain text instead of an object.
    add("process event", withMember<ProcessEvent>(&ProcessEvent::type, 40),
        line("ProcessEvent", R"(,"eventType": "Process/PosixExec")"));
    // A type number with no name gives an empty eventType. The member itself stays, so readers can
    // rely on its presence.
    add("type missing from its table", withMember<ProcessEvent>(&ProcessEvent::type, 99),
        line("ProcessEvent", R"(,"eventType": "")"));
    // A missing target process is written with the same text as a missing acting process, and the
    // rights appear in decimal.
    add("open process with an unknown target", withMember<OpenProcessEvent>(&OpenProcessEvent::accessRights, 4096),
        line("OpenProcess", R"(,"targetProcess": "Empty process info","accessRights": 4096)"));
    add(
        "registry value without data",
        [] {
            // The value exists but holds no data. Size and type are then left out, and the value
            // is the quoted text "null", not JSON's null. The key of path kind 0 comes out in
            // lower case.
            auto e = std::make_shared<RegistryEvent>(nullptr, kTime);
            e->type = 36;
            e->registryKey = FileTarget(PrefixedPath(0, u"HKLM\\Software\\Run"));
            e->registryValue = RegistryValue{4, std::monostate{}};
            return e;
        },
        line("RegistryEvent",
             R"(,"eventType": "RegSetValue","registryKey": "hklm\\software\\run","registryValue": {"value": "null"})"));
    add(
        "binary registry value",
        [] {
            auto e = std::make_shared<RegistryEvent>(nullptr, kTime);
            e->type = 32;
            // Binary data is written as two upper-case hex digits per byte, with the leading zero
            // kept: 0x0A, 0xFF give "0AFF".
            e->registryValue = RegistryValue{2, std::vector<std::uint8_t>{0x0A, 0xFF}};
            return e;
        },
        line(
            "RegistryEvent",
            R"(,"eventType": "RegCreateKey","registryKey": "","registryValue": {"valueSize": 2,"type": "binary","value": "0AFF"})"));
    add(
        "text registry value",
        [] {
            auto e = std::make_shared<RegistryEvent>(nullptr, kTime);
            e->type = 37;
            // The size is reported as recorded, 10, and not worked out from the three characters.
            // The quote inside the text must be escaped.
            e->registryValue = RegistryValue{10, std::u16string(u"a\"b")};
            return e;
        },
        line(
            "RegistryEvent",
            R"(,"eventType": "RegDeleteValue","registryKey": "","registryValue": {"valueSize": 10,"type": "string","value": "a\"b"})"));
    add(
        "numeric registry value",
        [] {
            auto e = std::make_shared<RegistryEvent>(nullptr, kTime);
            e->type = 33;
            // Numbers are written unquoted and keep their sign.
            e->registryValue = RegistryValue{8, std::int64_t{-5}};
            return e;
        },
        line(
            "RegistryEvent",
            R"(,"eventType": "RegOpenKey","registryKey": "","registryValue": {"valueSize": 8,"type": "numeric","value": -5})"));
    // With no value at all the registryValue member is missing, unlike a value without data, which
    // still gets an object.
    add("registry event without a value", withMember<RegistryEvent>(&RegistryEvent::type, 34),
        line("RegistryEvent", R"(,"eventType": "RegDeleteKey","registryKey": "")"));
    add(
        "file create with a prefixed path",
        [] {
            auto e = std::make_shared<FileIoCreateEvent>(nullptr, kTime);
            e->type = 64;
            // Kind 2 is shown with the prefix %WINDIR% and in lower case, so "Temp\A.txt" becomes
            // "%WINDIR%\temp\a.txt".
            e->targetFile = FileTarget(PrefixedPath(2, u"Temp\\A.txt"));
            return e;
        },
        line("FileIoCreateEvent", R"(,"eventType": "FileIoCreate","targetFilePath": "%WINDIR%\\temp\\a.txt")"));
    add(
        "file info",
        [] {
            auto e = std::make_shared<FileIoInfoEvent>(nullptr, kTime);
            e->type = 70;
            // Kind 256 has no prefix, and its case is kept: "/tmp/X" stays as it is.
            e->targetFile = FileTarget(PrefixedPath(256, u"/tmp/X"));
            return e;
        },
        line("FileIoInfoEvent", R"(,"eventType": "FileIoDelete","targetFilePath": "/tmp/X")"));
    // An unset path is written as an empty string and not left out.
    add("file read", withMember<FileIoReadWriteEvent>(&FileIoReadWriteEvent::type, 1),
        line("FileIoReadWriteEvent", R"(,"eventType": "FileIoOpen","targetFilePath": "")"));
    add(
        "rename with only a SHA-1",
        [] {
            auto e = std::make_shared<FileRenameEvent>(nullptr, kTime);
            e->type = 71;
            e->targetFile = FileTarget(PrefixedPath(256, u"/a"));
            e->newFile = FileTarget(PrefixedPath(256, u"/b"));
            // 20 bytes of 0xAB give 40 upper-case hex digits. The hash that is not set still
            // appears, as null.
            e->fileHash = sha1Only(0xAB);
            return e;
        },
        line(
            "FileRenameEvent",
            R"(,"eventType": "FileIoRename","originFileName": "/a","targetFileName": "/b","fileHash": {"sha1": "ABABABABABABABABABABABABABABABABABABABAB","sha256": null})"));
    add(
        "TCP with port 0",
        [] {
            auto e = std::make_shared<TcpIpEvent>(nullptr, kTime, 12, u"example.org");
            // Port 0 leads to an address object without a port member.
            e->address = ipv4(10, 0, 0, 1, 0);
            return e;
        },
        line(
            "TcpIpEvent",
            R"(,"eventType": "TcpIpConnect","address": {"family": "IPv4","address": "10.0.0.1"},"hostName": "example.org")"));
    add(
        "TCP over IPv6 with a port",
        [] {
            auto e = std::make_shared<TcpIpEvent>(nullptr, kTime, 15, u"");
            utils::IpV6Bytes bytes{};
            // Fifteen zero bytes and a final 1 must come out in the shortened form "::1".
            bytes[15] = 1;
            e->address.address = bytes;
            e->address.port = 443;
            return e;
        },
        line(
            "TcpIpEvent",
            R"(,"eventType": "TcpIpAccept","address": {"family": "IPv6","address": "::1","port": 443},"hostName": "")"));
    // An address that was never set gives an empty object, so the member is there in every TCP
    // line.
    add(
        "TCP without an address", [] { return std::make_shared<TcpIpEvent>(nullptr, kTime, 13, u"h"); },
        line("TcpIpEvent", R"(,"eventType": "TcpIpDisconnect","address": {},"hostName": "h")"));
    add(
        "protocol identified, outbound",
        [] {
            // The last argument is the inbound flag: false gives "outbound". The port is written
            // here because it is not 0.
            auto e = std::make_shared<TcpIpProtocolIdentifiedEvent>(nullptr, kTime, u"h", u"SSH", false);
            e->address = ipv4(192, 168, 1, 2, 22);
            return e;
        },
        line(
            "TcpIpProtocolIdentifiedEvent",
            R"(,"protocol": "SSH","direction": "outbound","address": {"family": "IPv4","address": "192.168.1.2","port": 22},"hostName": "h")"));
    // The inbound flag has three states, and the unset one must give an empty direction rather
    // than count as outbound.
    add(
        "protocol identified, direction unknown",
        [] { return std::make_shared<TcpIpProtocolIdentifiedEvent>(nullptr, kTime, u"", u"RDP", std::nullopt); },
        line("TcpIpProtocolIdentifiedEvent", R"(,"protocol": "RDP","direction": "","address": {},"hostName": "")"));
    add(
        "protocol identified, inbound",
        [] { return std::make_shared<TcpIpProtocolIdentifiedEvent>(nullptr, kTime, u"", u"SMB", true); },
        line("TcpIpProtocolIdentifiedEvent",
             R"(,"protocol": "SMB","direction": "inbound","address": {},"hostName": "")"));
    add(
        "HTTPS request",
        [] {
            auto e = std::make_shared<HttpEvent>(nullptr, kTime);
            // Protocol 2 selects the event type "HttpsRequest". It has no member of its own in the
            // line.
            e->protocol = 2;
            e->url = u"https://example.org/a?b=c";
            e->status = 404;
            return e;
        },
        line("HttpEvent",
             R"(,"eventType": "HttpsRequest","address": {},"url": "https://example.org/a?b=c","status": 404)"));
    add(
        "outbound traffic",
        [] {
            auto e = std::make_shared<OutboundTrafficEvent>(nullptr, kTime);
            // The largest unsigned 64-bit value must be written digit for digit. Going through a
            // double would round it, and a signed type would turn it negative.
            e->dataSize = 18446744073709551615ull;
            // The duration is signed, so a negative one is passed through unchanged.
            e->duration = -7;
            e->sentBytes = 3;
            return e;
        },
        line("OutboundTrafficEvent", R"(,"dataSize": 18446744073709551615,"duration": -7,"sentBytes": 3)"));
    // No members are added after processInfo, so the closing brace follows it directly.
    add(
        "machine data: the header alone", [] { return std::make_shared<MachineDataEvent>(kTime); },
        line("MachineDataEvent", ""));
    // The module's metadata and reputation stay out of the export: their lines are the header alone.
    add(
        "module metadata: the header alone",
        [] { return std::make_shared<MetadataEvent>(kTime, nullptr, FileTarget(PrefixedPath(1, u"a.dll")), 3); },
        line("MetadataEvent", ""));
    add(
        "module reputation: the header alone",
        [] { return std::make_shared<RepunetEvent>(kTime, sha1Only(0x11), nullptr); }, line("RepunetEvent", ""));
    add(
        "rule alarm with partial cloud data",
        [] {
            auto e = std::make_shared<RuleActivatedAlarmEvent>(nullptr, kTime);
            auto rule = rules::makeRuleDescription(u"Suspicious shell", 55);
            rule->category = u"Execution";
            rule->ruleGuid = uuidOf("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");
            e->description = rule;
            e->processSignType = events::ModuleSignType::Trusted;
            e->processSignerName = u"Signer";
            // Just two of the cloud members are set. The others must be written as null, so that
            // "unknown" can be told from 0. The volume of 5000000000 doesn't fit in 32 bits.
            cloudutils::CloudData cloud;
            cloud.reputation = 7;
            cloud.volume = 5000000000ull;
            e->cloudData = cloud;
            return e;
        },
        line(
            "RuleActivatedAlarmEvent",
            R"(,"ruleName": "Suspicious shell","ruleGuid": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee","category": "Execution","processSignType": 90,"processSignerName": "Signer","cloudData": {"age": null,"reputation": 7,"status": null,"volume": 5000000000,"absoluteAgeTimestamp": null})"));
    // Without a rule record the name and category are empty and the GUID is all zeros. Sign type,
    // signer name and cloud data are not set either, and these members are left out altogether.
    add(
        "rule alarm without a rule record", [] { return std::make_shared<RuleActivatedAlarmEvent>(nullptr, kTime); },
        line("RuleActivatedAlarmEvent",
             R"(,"ruleName": "","ruleGuid": "00000000-0000-0000-0000-000000000000","category": "")"));
    add(
        "malware found, path source URL",
        [] {
            auto e = std::make_shared<MalwareAlarmEvent>(nullptr, kTime);
            e->alarmType = AlarmType::MalwareFoundOnDisk;
            e->severityScore = 85;
            e->alarmUuid = uuidOf("01234567-89ab-cdef-0123-456789abcdef");
            // The scanner's enum values are exported as numbers, so no name table is involved for
            // them.
            e->detectionTriggerPoint = static_cast<vq::ScannerDetectionTriggerPoint>(3);
            e->scannerAction = static_cast<vq::ScannerAction>(2);
            e->deferred = true;
            e->malwareType = static_cast<vq::ScannerDetectedType>(1);
            e->malwareName = u"Win32/Test";
            e->malwarePath = FileTarget(PrefixedPath(256, u"/x"));
            // Path source 2 is translated to the text "URL".
            e->pathSourceField = 2;
            e->scannerId = 9;
            e->uri = u"file:///x";
            return e;
        },
        line(
            "MalwareAlarmEvent",
            R"(,"eventType": "MalwareFoundOnDisk","severityScore": 85,"uuid": "01234567-89ab-cdef-0123-456789abcdef","detectionTriggerPoint": 3,"scannerAction": 2,"deferred": true,"malwareType": 1,"malwareName": "Win32/Test","malwarePath": "/x","pathSourceField": "URL","scannerId": 9,"malwareHash": {"sha1": null,"sha256": null},"URI": "file:///x")"));
    add(
        "malware with a path source outside the table",
        [] {
            auto e = std::make_shared<MalwareAlarmEvent>(nullptr, kTime);
            e->alarmType = AlarmType::MalwareFoundInMemory;
            // An unknown path source drops the member completely. That differs from an unknown
            // event type, which leaves an empty text.
            e->pathSourceField = 7;
            return e;
        },
        line(
            "MalwareAlarmEvent",
            R"(,"eventType": "MalwareFoundInMemory","severityScore": 0,"uuid": "00000000-0000-0000-0000-000000000000","detectionTriggerPoint": 0,"scannerAction": 0,"deferred": false,"malwareType": 0,"malwareName": "","malwarePath": "","scannerId": 0,"malwareHash": {"sha1": null,"sha256": null},"URI": "")"));
    // The alarm type comes from the event class, as nothing here sets it. A UUID that was not set
    // is written as zeros.
    add("exploit", withMember<ExploitDetectedAlarmEvent>(&ExploitDetectedAlarmEvent::severityScore, 55),
        line(
            "ExploitDetectedAlarmEvent",
            R"(,"eventType": "ExploitDetected","severityScore": 55,"uuid": "00000000-0000-0000-0000-000000000000","targetProcess": "Empty process info")"));
    add(
        "firewall detection with MAC addresses",
        [] {
            auto e = std::make_shared<FirewallDetectionAlarmEvent>(nullptr, kTime);
            e->severityScore = 20;
            e->eventID = 5;
            e->protocol = 6;
            e->flags = 3;
            e->threatName = u"Port scan";
            e->source = ipv4(10, 1, 1, 1, 80);
            // The lowest byte of the number is the first byte of the address: 0x665544332211 is
            // written as 11-22-33-44-55-66.
            e->sourceMAC = MacAddress{0x665544332211ull, false};
            // With the flag set the address has eight bytes instead of six, so 77 and 88 from the
            // top of the number are written as well.
            e->ARPDetectionMAC = MacAddress{0x8877665544332211ull, true};
            return e;
        },
        line(
            "FirewallDetectionAlarmEvent",
            R"(,"eventType": "FirewallDetection","severityScore": 20,"uuid": "00000000-0000-0000-0000-000000000000","eventID": 5,"protocol": 6,"flags": 3,"threatName": "Port scan","source": {"family": "IPv4","address": "10.1.1.1","port": 80},"sourceMAC": "11-22-33-44-55-66","destination": {},"ARPDetectionMAC": "11-22-33-44-55-66-77-88")"));
    // The address was not set and shows as an empty object, while the URL and referrer are plain
    // strings.
    add(
        "blocked address",
        [] {
            auto e = std::make_shared<BlockedAddressAlarmEvent>(nullptr, kTime);
            e->severityScore = 55;
            e->URL = u"http://bad.example/";
            e->status = 2;
            e->referrer = u"r";
            return e;
        },
        line(
            "BlockedAddressAlarmEvent",
            R"(,"eventType": "BlockedAddress","severityScore": 55,"uuid": "00000000-0000-0000-0000-000000000000","address": {},"URL": "http://bad.example/","status": 2,"referrer": "r")"));
    // The process member of this alarm is called victimProcess, and it falls back to the same text
    // as the others when there is none.
    add(
        "ransomware shield",
        [] {
            auto e = std::make_shared<CryptoBlockerDetectionAlarmEvent>(nullptr, kTime);
            e->severityScore = 85;
            e->threatName = u"Filecoder";
            return e;
        },
        line(
            "CryptoBlockerDetectionAlarmEvent",
            R"(,"eventType": "CryptoBlockerDetection","severityScore": 85,"uuid": "00000000-0000-0000-0000-000000000000","victimProcess": "Empty process info","threatName": "Filecoder")"));
    add(
        "module load",
        [] {
            // Type 3 is "Loaded". An identifier without hashes still gives a dllHash object with
            // two nulls, and the final true becomes fakeHash.
            return std::make_shared<DllLoadEvent>(nullptr, kTime, 3, FileTarget(PrefixedPath(256, u"/lib/x.so")),
                                                  utils::UniqueModuleIdentifier(), true);
        },
        line(
            "DllLoadEvent",
            R"(,"eventType": "Loaded","dllPath": "/lib/x.so","dllHash": {"sha1": null,"sha256": null},"fakeHash": true)"));
    add(
        "origin URL with an all-zero SHA-1",
        [] {
            auto e = std::make_shared<OriginUrlEvent>(kTime);
            // A SHA-1 made of zeros is treated like a missing one and written as null, not as
            // forty zeros.
            e->executableHash = sha1Only(0);
            e->url = u"https://example.org/x.exe";
            return e;
        },
        line("OriginUrlEvent",
             R"(,"executableHash": {"sha1": null,"sha256": null},"URL": "https://example.org/x.exe")"));
    // The identifier holds no hashes, so targetHash still appears with both members null.
    add(
        "module drop",
        [] {
            auto e = std::make_shared<ModuleDropEvent>(nullptr, kTime, utils::UniqueModuleIdentifier());
            e->targetPath = FileTarget(PrefixedPath(256, u"/tmp/d"));
            return e;
        },
        line("ModuleDropEvent", R"(,"targetHash": {"sha1": null,"sha256": null},"targetPath": "/tmp/d")"));
    add(
        "DNS without answers",
        [] {
            auto e = std::make_shared<DnsResolveEvent>(nullptr, kTime);
            e->query = u"example.org";
            // The reply code is written even when there are no answers, while the replies member
            // is then left out.
            e->replyCode = 3;
            return e;
        },
        line("DnsResolveEvent", R"(,"query": "example.org","replyCode": 3)"));
    add(
        "DNS with an answer",
        [] {
            auto e = std::make_shared<DnsResolveEvent>(nullptr, kTime);
            e->query = u"example.org";
            // ofType(1) yields the IPv4 alternative. std::get would throw here if it yielded
            // another one, so the case also fixes that mapping.
            auto a = DnsReply::ofType(1);
            std::get<DnsIpv4Answer>(a).address = {10, 0, 0, 1};
            e->replies = {a};
            return e;
        },
        line("DnsResolveEvent", R"(,"query": "example.org","replyCode": 0,"replies": "'A 10.0.0.1'")"));
    // Both the affected user and the one who acted are written in full. Nobody is set as the
    // acting user, so those texts are empty and the name use is 0.
    add(
        "user management",
        [] {
            auto e = std::make_shared<UserManagementActivityEvent>(nullptr, kTime, 7);
            e->userName = u"bob";
            e->userSID = u"S-1-5-21-1";
            e->userSIDNameUse = 1;
            return e;
        },
        line(
            "UserManagementActivityEvent",
            R"(,"eventType": "UserCreated","userName": "bob","userPrincipalName": "","userSID": "S-1-5-21-1","userSIDNameUse": 1,"doneByUserName": "","doneByUserPrincipalName": "","doneByUserSID": "","doneByUserSIDNameUse": 0)"));
    add(
        "logon with a logon id of 999",
        [] {
            auto e = std::make_shared<UserLogonActivityEvent>(nullptr, kTime, 1);
            e->logonType = UserLogonActivityEvent::LogonType{2};
            e->authenticationPackageName = u"Negotiate";
            e->logonProcessName = u"User32";
            e->elevatedToken = false;
            // Logon ids are written as text in upper-case hex with a 0x prefix: 999 is 0x3E7.
            e->logonId = 999;
            return e;
        },
        line(
            "UserLogonActivityEvent",
            R"(,"eventType": "UserLogin","userName": "","userPrincipalName": "","userSID": "","userSIDNameUse": 0,"doneByUserName": "","doneByUserPrincipalName": "","doneByUserSID": "","doneByUserSIDNameUse": 0,"logonType": 2,"authenticationPackageName": "Negotiate","logonProcessName": "User32","elevatedToken": false,"logonId": "0x3E7")"));
    add(
        "remote logon",
        [] {
            // elevatedToken and logonId are not set this time and are left out, in contrast to the
            // previous case, where they are false and 999. A false flag is therefore written and
            // an unset one is not.
            auto e = std::make_shared<UserRemoteLogonActivityEvent>(nullptr, kTime, 1);
            e->logonType = UserLogonActivityEvent::LogonType{10};
            e->hostname = u"ws-7";
            e->address = ipv4(10, 0, 0, 9, 0);
            e->linkedLogonId = 0xABCDEFull;
            return e;
        },
        line(
            "UserRemoteLogonActivityEvent",
            R"(,"eventType": "UserLogin","userName": "","userPrincipalName": "","userSID": "","userSIDNameUse": 0,"doneByUserName": "","doneByUserPrincipalName": "","doneByUserSID": "","doneByUserSIDNameUse": 0,"logonType": 10,"authenticationPackageName": "","logonProcessName": "","hostname": "ws-7","address": {"family": "IPv4","address": "10.0.0.9"},"linkedLogonId": "0xABCDEF")"));
    // The group members follow the eight user members shared with the other account events, and
    // these stay in place although they are empty.
    add(
        "user added to a group",
        [] {
            auto e = std::make_shared<UserInGroupManagementActivityEvent>(nullptr, kTime, 5);
            e->groupName = u"Administrators";
            e->groupSID = u"S-1-5-32-544";
            e->groupSIDNameUse = 4;
            return e;
        },
        line(
            "UserInGroupManagementActivityEvent",
            R"(,"eventType": "UserAddedToGroup","userName": "","userPrincipalName": "","userSID": "","userSIDNameUse": 0,"doneByUserName": "","doneByUserPrincipalName": "","doneByUserSID": "","doneByUserSIDNameUse": 0,"groupName": "Administrators","groupSID": "S-1-5-32-544","groupSIDNameUse": 4)"));
    add(
        "script scan with line breaks and a non-ASCII name",
        [] {
            // The arguments are application, script name and content, but the line writes them the
            // other way round.
            return std::make_shared<AmsiTriggerEvent>(nullptr, kTime, u"powershell", u"caf\u00e9.ps1",
                                                      u"Write-Host 1\r\n\tExit", utils::UniqueModuleIdentifier());
        },
        line("AmsiTriggerEvent", ","
                                 R"("ScriptContent": "Write-Host 1\r\n\tExit","ScriptName": "caf)"
                                 "\xC3\xA9"
                                 R"(.ps1","ScriptApplication": "powershell")"));
    add(
        "WMI persistence with its user",
        [] {
            auto e = std::make_shared<WmiPersistenceEvent>(nullptr, kTime);
            // An attached user becomes an object with its own four members. The names differ from
            // the account events: sid and sidNameUse instead of userSID and userSIDNameUse.
            e->triggeringUser = UserInfo{u"alice", u"alice@corp", u"S-1-5-21-2", 1};
            e->filterName = u"f";
            e->handler = u"h";
            return e;
        },
        line(
            "WmiPersistenceEvent",
            R"(,"triggeringUser": {"userName": "alice","userPrincipalName": "alice@corp","sid": "S-1-5-21-2","sidNameUse": 1},"filterName": "f","filterQuery": "","consumerName": "","handler": "h")"));
    // This event refers to two more processes besides its own, and each gets the placeholder text
    // when it is missing.
    add(
        "WMI execution",
        [] {
            auto e = std::make_shared<WmiExecutionEvent>(nullptr, kTime);
            e->className = u"Win32_Process";
            e->methodName = u"Create";
            e->local = true;
            return e;
        },
        line(
            "WmiExecutionEvent",
            R"(,"className": "Win32_Process","methodName": "Create","commandLine": "","local": true,"clientMachineFQDN": "","clientProcess": "Empty process info","targetProcess": "Empty process info")"));
    // The value is kept as a pointer to the literal, which lives for the whole program, and
    // becomes a string when the maker runs.
    add("WMI query", withMember<WmiQueryEvent>(&WmiQueryEvent::query, u"SELECT * FROM Win32_Process"),
        line(
            "WmiQueryEvent",
            R"(,"query": "SELECT * FROM Win32_Process","local": false,"clientMachineFQDN": "","clientProcess": "Empty process info")"));
    // The target process is the one member this event adds, so a line without a target still has
    // it.
    add(
        "code injection", [] { return std::make_shared<CodeInjectionEvent>(nullptr, kTime); },
        line("CodeInjectionEvent", R"(,"targetProcess": "Empty process info")"));
    add(
        "driver path without its location prefix",
        [] {
            auto e = std::make_shared<DriverEvent>(nullptr, kTime);
            e->type = 1;
            // Kind 1 belongs to %SYSTEM%, but a driver path is written without that prefix. The
            // next case uses the same path and does get it, so the choice depends on the event
            // class.
            e->driverPath = FileTarget(PrefixedPath(1, u"drivers\\x.sys"));
            return e;
        },
        line(
            "DriverEvent",
            R"(,"eventType": "Unload","driverPath": "drivers\\x.sys","moduleHash": {"sha1": null,"sha256": null},"fakeHash": false)"));
    add(
        "file attributes of the same file with its prefix",
        [] {
            auto e = std::make_shared<FileAttributeEvent>(nullptr, kTime);
            e->targetFile = FileTarget(PrefixedPath(1, u"drivers\\x.sys"));
            // The mode is written as a decimal number and not in octal.
            e->mode = 65;
            return e;
        },
        line("FileAttributeEvent", R"(,"targetFilePath": "%SYSTEM%\\drivers\\x.sys","mode": 65)"));
    // 21845 is 0x5555 in decimal.
    add("system API call 0x5555", withMember<SystemApiCallEvent>(&SystemApiCallEvent::type, 21845),
        line("SystemApiCallEvent", R"(,"eventType": "RawSocketCreated")"));
    add("system API call outside the table", withMember<SystemApiCallEvent>(&SystemApiCallEvent::type, 13),
        line("SystemApiCallEvent", R"(,"eventType": "")"));
    // The exported event name differs from the class name: BehavioralEvent appears as
    // "MultipleFilesChanged", and the behaviour type decides eventType.
    add("behavioural", withMember<BehavioralEvent>(&BehavioralEvent::behaviorType, 9),
        line("MultipleFilesChanged", R"(,"eventType": "BlobDetection")"));
    add(
        "service with its module path text",
        [] {
            // The module path is written without the prefix of its kind, as for drivers. The
            // module's identifier is passed in but has no member in the line.
            return std::make_shared<WinServicesActivityEvent>(nullptr, kTime, 0, u"svc", 16, 2,
                                                              FileTarget(PrefixedPath(1, u"svc.exe")),
                                                              utils::UniqueModuleIdentifier(), nullptr);
        },
        line("WinServicesActivityEvent",
             R"(,"serviceName": "svc","serviceType": 16,"serviceLoadType": 2,"modulePath": "svc.exe")"));
    add(
        "scheduled task running a command",
        [] {
            auto e = std::make_shared<WinScheduledTaskEvent>(nullptr, kTime);
            e->taskLocation = u"\\";
            e->taskName = u"Updater";
            e->enabled = true;
            ScheduledTaskDetails details;
            details.modulePath = FileTarget(PrefixedPath(256, u"/usr/bin/up"));
            // In a task the hash is a bare string of hex digits, not the object with sha1 and
            // sha256 that other events use.
            details.moduleHash = sha1Only(0x01);
            details.argument = "--now \xFF";  // not UTF-8: repaired, so the line stays JSON
            // With module details as the action, path, hash, argument and working directory stand
            // directly beside the task's name inside the "action" object.
            e->action = details;
            return e;
        },
        line(
            "WinScheduledTaskEvent",
            R"(,"action": {"taskLocation": "\\","taskName": "Updater","enabled": true,"modulePath": "/usr/bin/up","moduleHash": "0101010101010101010101010101010101010101","argument": "--now )"
            "\xEF\xBF\xBD"
            R"(","workingDir": ""})"));
    add(
        "scheduled task with a COM handler",
        [] {
            auto e = std::make_shared<WinScheduledTaskEvent>(nullptr, kTime);
            // The bytes 0 to 15 make their order visible. They are written from first to last,
            // with none of the byte swapping that the first groups of a Windows GUID often get.
            ComHandlerClassId id{};
            for (std::size_t i = 0; i < id.size(); ++i)
                id[i] = static_cast<std::uint8_t>(i);
            e->action = id;
            return e;
        },
        line(
            "WinScheduledTaskEvent",
            R"(,"action": {"taskLocation": "","taskName": "","enabled": false,"action": "00010203-0405-0607-0809-0a0b0c0d0e0f"})"));
    add(
        "scheduled task whose action could not be read",
        [] {
            struct Unreadable
            {
                // Throwing from the conversion makes emplace() fail while it builds the new
                // alternative, after the old one has been destroyed.
                operator ScheduledTaskDetails() const { throw std::runtime_error("unreadable"); }
            };
            auto e = std::make_shared<WinScheduledTaskEvent>(nullptr, kTime);
            try
            {
                e->action.emplace<ScheduledTaskDetails>(Unreadable{});
            }
            catch (const std::runtime_error&)
            {
                // Leaves the action without either alternative, as a failed read of agent data can.
            }
            // The variant holds no value at this point, and visiting it would throw. The writer
            // must still finish the line, and it gives an id of zeros.
            return e;
        },
        line(
            "WinScheduledTaskEvent",
            R"(,"action": {"taskLocation": "","taskName": "","enabled": false,"action": "00000000-0000-0000-0000-000000000000"})"));
    // The value is a whole FileTarget, copied into the maker and from there into the event.
    add("virtual disk",
        withMember<WinVirtualDiskMountedEvent>(&WinVirtualDiskMountedEvent::vhdFile,
                                               FileTarget(PrefixedPath(256, u"/d.vhd"))),
        line("WinVirtualDiskMounted", R"(,"vhdFile": "/d.vhd")"));
    add(
        "background transfer",
        [] {
            // Local and remote names are both written without a prefix. Kind 2 would otherwise put
            // %WINDIR% before "a.bin".
            return std::make_shared<BitsJobAddFileEvent>(nullptr, kTime, UserInfo{u"u", u"", u"S-1", 1}, u"job", 2,
                                                         FileTarget(PrefixedPath(2, u"a.bin")),
                                                         FileTarget(PrefixedPath(0, u"http://x/a.bin")));
        },
        line(
            "BitsJobAddFileEvent",
            R"(,"jobOwner": {"userName": "u","userPrincipalName": "","sid": "S-1","sidNameUse": 1},"jobTitle": "job","fileCount": 2,"localName": "a.bin","remoteName": "http://x/a.bin")"));
    // The id is in the usual lower-case form with dashes, and the members that were not set are
    // empty strings.
    add(
        "shadow copy deletion",
        [] {
            auto e = std::make_shared<VolumeShadowCopyDeleteEvent>(nullptr, kTime);
            e->shadowId = uuidOf("00000000-0000-0000-0000-0000000000ff");
            e->providerName = u"p";
            return e;
        },
        line(
            "VolumeShadowCopyDeleteEvent",
            R"(,"shadowId": "00000000-0000-0000-0000-0000000000ff","snapshotDeviceObject": "","originalVolumeName": "","originatingMachine": "","serviceMachine": "","providerName": "p")"));
    add(
        "device without identifiers or interfaces",
        [] {
            PnPDeviceInfo device;
            device.deviceName = u"Stick";
            device.className = u"USB";
            // Hardware identifiers and the Bluetooth id are left out when unknown, but the list of
            // interfaces is always there, here as an empty array.
            return std::make_shared<USBMountEvent>(nullptr, kTime, 0, device);
        },
        line("USBMountEvent",
             R"(,"eventType": "DeviceConnected","deviceName": "Stick","className": "USB","interfaces": [])"));
    add(
        "device with identifiers and interfaces",
        [] {
            PnPDeviceInfo device;
            // The identifiers are written in decimal: 0x1234 is 4660 and 0x5678 is 22136.
            device.hardwareInfo = PnPHardwareInfo{0x1234, 0x5678};
            device.bluetoothId = u"bt";
            device.interfaces = {{u"i1", u"p1"}, {u"i2", u"p2"}};
            return std::make_shared<USBMountEvent>(nullptr, kTime, 1, device);
        },
        line(
            "USBMountEvent",
            R"(,"eventType": "DeviceDisconnected","deviceName": "","className": "","hardwareInfo": {"vendorId": 4660,"productId": 22136},"bluetoothId": "bt","interfaces": [{"name": "i1","path": "p1"},{"name": "i2","path": "p2"}])"));
    add(
        "time before 1970",
        [] {
            // One tick before 1970 is the closest time outside the range. The timestamp becomes
            // null, without quotes, and the rest of the line is unaffected. line() can't be used
            // because it has the fixed timestamp built in.
            auto e = std::make_shared<ProcessEvent>(nullptr, utils::TimePoint(utils::Ticks(-1)));
            e->type = 1;
            return e;
        },
        R"({"timestamp": null,"eventName": "ProcessEvent","computer": {"name": "HOST-1","uuid": "11111111-2222-3333-4444-555555555555"},"processInfo": "Empty process info","eventType": "CreateProcess"})"
        "\r\n");
    add(
        "time after the year 3000",
        [] {
            // The first second of the year 3001, which is the first one that can no longer be
            // written.
            auto e = std::make_shared<ProcessEvent>(
                nullptr, utils::TimePoint(utils::Ticks(std::int64_t{32535216000} * utils::kTicksPerSecond)));
            e->type = 2;
            return e;
        },
        R"({"timestamp": null,"eventName": "ProcessEvent","computer": {"name": "HOST-1","uuid": "11111111-2222-3333-4444-555555555555"},"processInfo": "Empty process info","eventType": "ProcessTerminate"})"
        "\r\n");
    add(
        "last second of the year 3000",
        [] {
            // Together with the case above this fixes the upper limit to the second. The 9 extra
            // ticks are dropped and must not round the time up into the next year.
            auto e = std::make_shared<ProcessEvent>(
                nullptr, utils::TimePoint(utils::Ticks(std::int64_t{32535215999} * utils::kTicksPerSecond + 9)));
            e->type = 3;
            return e;
        },
        R"({"timestamp": "3000-12-31T23:59:59Z","eventName": "ProcessEvent","computer": {"name": "HOST-1","uuid": "11111111-2222-3333-4444-555555555555"},"processInfo": "Empty process info","eventType": "Process/DCStart"})"
        "\r\n");
    // The empty expectation means no bytes at all, not even a header. render() still requires
    // accept() to succeed for it.
    add(
        "script executed: nothing", [] { return std::make_shared<ScriptExecutedEvent>(kTime, TriggeredRule()); }, "");
    add(
        "kill process: nothing", [] { return std::make_shared<KillProcessEvent>(kTime, TriggeredRule()); }, "");
    add(
        "rule hit count: nothing", [] { return std::make_shared<RuleHitCount>(kTime); }, "");
    return cases;
}

// One writer takes all the cases in turn, so state left behind by one event would spoil the next
// line. The final comparison shows that the text is just the lines in order, with nothing between
// or after them.
TEST(RawEventJsonWriterTest, EveryEventClassGivesItsLine)
{
    RawEventJsonWriter writer(computer());
    std::string expectedText;
    for (const Case& c : eventCases())
    {
        const auto event = c.make();
        EXPECT_EQ(render(writer, *event), c.expected) << c.what;
        expectedText += c.expected;
    }
    EXPECT_EQ(writer.text(), expectedText);
}

TEST(RawEventJsonWriterTest, PythonReadsEveryLineInTheCompactLayout)
{
    RawEventJsonWriter writer(computer());
    std::vector<std::string> ours;
    for (const Case& c : eventCases())
    {
        std::string text = render(writer, *c.make());
        // Events that write nothing have no line for Python to return. For the others the final CR
        // LF is removed, since the rewritten lines come back without line ends.
        if (!text.empty())
            ours.push_back(text.substr(0, text.size() - 2));
    }
    EXPECT_EQ(rewrittenByPython(writer.text()), ours);
}

// A process of the hierarchy: image, identity, user, times.
ProcessInfoPtr makeProcess(std::int64_t id, std::uint32_t pid, std::u16string image)
{
    auto process = std::make_shared<ProcessInfo>();
    process->uniqueIdentifier = id;
    process->pid = pid;
    // Kind 256 keeps the path exactly as given, so the expected texts can repeat it.
    process->imagePath = PrefixedPath(256, std::move(image));
    process->startTime = kTime;
    return process;
}

// The parent appears as a nested object, but that object has no parentProcess of its own although
// the grandparent is known. This keeps the length of a line independent of the depth of the
// process tree.
TEST(RawEventJsonWriterTest, ProcessObjectWithItsParentOneLevelDeep)
{
    auto grandparent = makeProcess(1, 1, u"/sbin/init");
    auto parent = makeProcess(2, 100, u"/bin/bash");
    parent->parent = grandparent;
    // A stop adds the members stopTime and realStop to the process object. The child has no stop,
    // so its object doesn't have them.
    parent->stop = ProcessInfo::Stop{kTime + std::chrono::seconds(5), true};
    auto process = makeProcess(3, 200, u"/usr/bin/curl");
    process->parent = parent;
    process->isSystem = true;
    process->commandLine = u"curl \"https://example.org\"";
    process->imageIdentity = sha1Only(0xCD);
    process->imageIdentity.sha256.emplace();
    process->imageIdentity.sha256->fill(0xEF);
    process->owner = UserInfo{u"root", u"root@host", u"S-1-5-18", 1};
    process->workingDirectory = PrefixedPath(256, u"/root");
    // An empty path still gives a lnkPath member, just as for the parent, where it was never set.
    process->shortcutPath = PrefixedPath(256, u"");
    // Written in decimal, 12288. For the parent, which has neither an integrity level nor a logon
    // id, both members are missing.
    process->integrityLevel = 0x3000;
    process->logonId = 999;
    process->compromised = true;

    RawEventJsonWriter writer(computer());
    ProcessEvent event(process, kTime);
    event.type = 1;
    // imageName is the last part of the path, "curl" for "/usr/bin/curl". The parent object stands
    // at the end, after the members that can change.
    const std::string processObject =
        R"({"imageName": "curl","pid": 200,"systemProcess": true,"imagePath": "/usr/bin/curl","commandLine": "curl \"https://example.org\"","exeHash": {"sha1": "CDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCDCD","sha256": "EFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEF"},"sid": "S-1-5-18","username": "root","userPrincipalName": "root@host","sidNameUse": 1,"startTime": "2024-05-01T10:00:00Z","currentDirPath": "/root","integrityLevel": 12288,"lnkPath": "","logonId": "0x3E7","isCompromised": true,"parentProcess": {"imageName": "bash","pid": 100,"systemProcess": false,"imagePath": "/bin/bash","commandLine": "","exeHash": {"sha1": null,"sha256": null},"sid": "","username": "","userPrincipalName": "","sidNameUse": 0,"startTime": "2024-05-01T10:00:00Z","currentDirPath": "","lnkPath": "","isCompromised": false,"stopTime": "2024-05-01T10:00:05Z","realStop": true}})";
    const std::string expected = header("ProcessEvent", processObject) + R"(,"eventType": "CreateProcess"})" + "\r\n";
    EXPECT_EQ(render(writer, event), expected);

    // The parent's own line shows the grandparent, and Python reads both lines.
    ProcessEvent parentEvent(parent, kTime);
    parentEvent.type = 2;
    // The parent was already written once inside the child. As the subject of its own event it
    // must now show its parent, so the nested form can't simply be reused.
    const std::string parentLine = render(writer, parentEvent);
    EXPECT_NE(parentLine.find(R"("parentProcess": {"imageName": "init","pid": 1,)"), std::string::npos) << parentLine;
    // Two lines coming back mean that the nested objects are closed properly in both.
    EXPECT_EQ(rewrittenByPython(writer.text()).size(), 2U);
}

TEST(RawEventJsonWriterTest, StaticProcessMembersAreFixedAtFirstSightWhileTheRestStaysCurrent)
{
    auto process = makeProcess(42, 7, u"/bin/sh");
    process->commandLine = u"sh -c first";
    RawEventJsonWriter writer(computer());

    ProcessEvent first(process, kTime);
    first.type = 1;
    // This call makes the writer remember the process, so it must come before the changes below.
    const std::string firstLine = render(writer, first);

    // Later knowledge of the process: a new command line and owner do not show, the compromised mark and
    // the stop do.
    process->commandLine = u"sh -c second";
    process->owner.userName = u"mallory";
    process->compromised = true;
    process->stop = ProcessInfo::Stop{kTime, false};
    // Refers to the same process object as the first event, now changed.
    ProcessEvent second(process, kTime);
    second.type = 2;
    const std::string secondLine = render(writer, second);

    // Ends without a closing brace. The members that follow, the compromised mark and the stop,
    // are read anew for every event and close the object.
    const std::string staticPart =
        R"({"imageName": "sh","pid": 7,"systemProcess": false,"imagePath": "/bin/sh","commandLine": "sh -c first","exeHash": {"sha1": null,"sha256": null},"sid": "","username": "","userPrincipalName": "","sidNameUse": 0,"startTime": "2024-05-01T10:00:00Z","currentDirPath": "","lnkPath": "")";
    EXPECT_EQ(firstLine, header("ProcessEvent", staticPart + R"(,"isCompromised": false})") +
                             R"(,"eventType": "CreateProcess"})" + "\r\n");
    EXPECT_EQ(secondLine,
              header("ProcessEvent",
                     staticPart + R"(,"isCompromised": true,"stopTime": "2024-05-01T10:00:00Z","realStop": false})") +
                  R"(,"eventType": "ProcessTerminate"})" + "\r\n");

    // A fresh writer describes the process as it is now.
    RawEventJsonWriter fresh(computer());
    // What is remembered belongs to one writer, so another one starts from the present state and
    // shows the second command line.
    EXPECT_NE(render(fresh, second).find(R"("commandLine": "sh -c second")"), std::string::npos);
}

TEST(RawEventJsonWriterTest, ComputerNameIsEscapedAndTheObjectsStayBalanced)
{
    // A name with a quote and a line break cannot end the string or the line early.
    RawEventJsonWriter writer(utils::MachineKey(u"evil\"\r\n{", boost::uuids::uuid{}));
    auto target = makeProcess(5, 5, u"/x");
    OpenProcessEvent event(makeProcess(6, 6, u"/y"), kTime);
    event.targetProcess = target;
    render(writer, event);
    // The second pass takes the processes from what the writer remembers, and that text has to fit
    // into a line just as well as when it was first built.
    render(writer, event);
    const auto lines = rewrittenByPython(writer.text());
    // Stops here if a line is missing, because the next check reads the first element. A raw line
    // break in the name would have changed the number of lines.
    ASSERT_EQ(lines.size(), 2U);
    // The line break is still in its escaped form and the brace is ordinary text inside the
    // string.
    EXPECT_NE(lines[0].find(R"("name": "evil\"\r\n{")"), std::string::npos) << lines[0];
}

}  // namespace
