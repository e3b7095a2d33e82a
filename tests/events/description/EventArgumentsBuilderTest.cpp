/*
 * Pins down the argument lists that the builder makes for each kind of event, and the JSON form in
 * which a single argument is written. An argument is a plain text, a reference to a process or a
 * reference to a module, and a description is split into several arguments wherever a reference
 * has to stand between pieces of text. Most tests fill in an event, pass it through described()
 * and compare the whole list, so order, spacing and the split are all part of what is checked.
 * Events are often changed and described again, to show what a single field adds.
 */
#include "events/description/EventArgumentsBuilder.h"
#include "events/description/EventArgumentWriter.h"

#include <gtest/gtest.h>

#include "common/serialization/JsonSerializer.h"
#include "events/model/EventSamples.h"

using events::AmsiTriggerEvent;
using events::BitsJobAddFileEvent;
using events::CodeInjectionEvent;
using events::ComHandlerClassId;
using events::describeProcess;
using events::DllLoadEvent;
using events::DriverEvent;
using events::EventArgument;
using events::EventArguments;
using events::EventArgumentsBuilder;
using events::FileAttributeEvent;
using events::FileTarget;
using events::formatLogonIds;
using events::makeProcessArgument;
using events::ModuleArgument;
using events::ModuleDropEvent;
using events::OpenProcessEvent;
using events::PnPDeviceInfo;
using events::PnPHardwareInfo;
using events::PrefixedPath;
using events::ProcessArgument;
using events::ProcessInfo;
using events::ProcessInfoPtr;
using events::RegistryEvent;
using events::RegistryValue;
using events::ScheduledTaskDetails;
using events::TcpIpEvent;
using events::TcpIpProtocolIdentifiedEvent;
using events::USBMountEvent;
using events::UserInfo;
using events::UserRemoteLogonActivityEvent;
using events::WinScheduledTaskEvent;
using events::WinServicesActivityEvent;
using events::WinVirtualDiskMountedEvent;
using events::WmiExecutionEvent;
using events::WmiPersistenceEvent;
using events::WmiQueryEvent;
using events::writeEventArgument;

// Readable failure output for the two reference kinds.
void PrintTo(const ProcessArgument& argument, std::ostream* out)
{
    *out << "process{" << argument.label << ", " << argument.processId << "}";
}

// The three origin flags print as adjacent digits, so id 31 with URL and clipboard origin reads
// module{31, 101, ...}.
void PrintTo(const ModuleArgument& argument, std::ostream* out)
{
    *out << "module{" << argument.moduleId << ", " << argument.hasUrlOrigin << argument.hasEmailOrigin
         << argument.hasRdpclipOrigin << ", " << argument.label << "}";
}

namespace
{

using eventsamples::kTime;

// An empty command line is the default, since the tests that expect only a file name and pid do
// not depend on it.
ProcessInfoPtr process(const char16_t* path, std::uint32_t pid, std::int64_t id, const char16_t* commandLine = u"")
{
    auto info = std::make_shared<ProcessInfo>();
    info->imagePath = PrefixedPath::fromFullPath(path, PrefixedPath::Windows);
    info->pid = pid;
    info->uniqueIdentifier = id;
    info->commandLine = commandLine;
    return info;
}

FileTarget target(const char16_t* path)
{
    return FileTarget(PrefixedPath::fromFullPath(path, PrefixedPath::Windows));
}

utils::IpAddress ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, std::uint16_t port)
{
    utils::IpAddress address;
    address.address = utils::IpV4Bytes{a, b, c, d};
    address.port = port;
    return address;
}

// Uses a new builder for each call, so nothing carries over between descriptions. The template
// keeps the event's static type, which selects the matching describe overload.
template <typename E>
EventArguments described(const E& event)
{
    EventArgumentsBuilder builder;
    builder.describe(event);
    return builder.takeArguments();
}

// Each value is copied into a std::string, so an element is a text argument and the caller's
// pointers need not outlive the call.
EventArguments texts(std::initializer_list<const char*> values)
{
    EventArguments list;
    for (const char* value : values)
        list.emplace_back(std::string(value));
    return list;
}

TEST(EventArgumentsBuilderTest, ProcessPieces)
{
    const auto cmd = process(u"C:\\Windows\\System32\\CMD.EXE", 4242, 77, u"/c dir");
    // Paths are kept lower-cased, and so is the label.
    EXPECT_EQ(makeProcessArgument(cmd), EventArgument(ProcessArgument{"cmd.exe(4242)", 77}));
    // Without a process there is no id to refer to, so the argument becomes a plain text instead
    // of a reference.
    EXPECT_EQ(makeProcessArgument(nullptr), EventArgument(std::string("Unknown")));
    EXPECT_EQ(describeProcess(cmd), u"c:\\windows\\system32\\cmd.exe /c dir");
    // With no command line the path stands alone, without a trailing space.
    EXPECT_EQ(describeProcess(process(u"C:\\a.exe", 1, 1)), u"c:\\a.exe");
    EXPECT_EQ(describeProcess(nullptr), u"Unknown");
    // Logon ids are written in upper-case hex without padding, and the linked id joins the same
    // brackets only when present.
    EXPECT_EQ(formatLogonIds(0x3E7, std::nullopt), u" (0x3E7)");
    EXPECT_EQ(formatLogonIds(0x3E7, 0x1A2B), u" (0x3E7, 0x1A2B)");

    EventArgumentsBuilder builder;
    // An empty text still counts as an argument and keeps its place in the list.
    builder.appendText(u"");
    // A lone surrogate becomes U+FFFD, which is EF BF BD in UTF-8.
    builder.appendText(u"a\xD800");  // ill-formed UTF-16 is replaced, not rejected
    EXPECT_EQ(builder.takeArguments(), texts({"", "a\xEF\xBF\xBD"}));
    // Taking the arguments leaves the builder empty, so a second take returns nothing.
    EXPECT_TRUE(builder.takeArguments().empty());
}

TEST(EventArgumentsBuilderTest, ProcessAccessAndInjection)
{
    const auto target = process(u"C:\\Windows\\lsass.exe", 600, 9);
    // The acting process is null in these events: the arguments cover only what was acted on, so
    // it is not needed.
    OpenProcessEvent open(nullptr, kTime);
    open.targetProcess = target;
    // Rights are padded to eight lower-case hex digits, so 0x1FFFFF becomes 0x001fffff. The second
    // value has the top bit set and must not come out as negative.
    const struct
    {
        std::uint32_t rights;
        const char* text;
    } rights[] = {{0x1FFFFF, " with 0x001fffff access rights"}, {0x80000000, " with 0x80000000 access rights"}};
    for (const auto& r : rights)
    {
        open.accessRights = r.rights;
        EXPECT_EQ(described(open), (EventArguments{ProcessArgument{"lsass.exe(600)", 9}, std::string(r.text)}));
    }

    CodeInjectionEvent injection(nullptr, kTime);
    // Type -1 has a name of its own, while 3 has none and leaves the brackets empty. The target is
    // never set, so each list begins with "Unknown".
    const struct
    {
        std::int32_t type;
        const char* text;
    } injections[] = {{-1, " (Unknown)"}, {0, " (CreateRemoteThread)"}, {2, " (ApcQueue)"}, {3, " ()"}};
    for (const auto& i : injections)
    {
        injection.codeInjectionType = i.type;
        EXPECT_EQ(described(injection), (EventArguments{std::string("Unknown"), std::string(i.text)}));
    }
}

TEST(EventArgumentsBuilderTest, RegistryValues)
{
    RegistryEvent event(nullptr, kTime);
    event.registryKey = FileTarget(PrefixedPath(0, u"HKLM\\Software\\Run"));
    // With no value set, the key is the entire description and no brackets follow.
    EXPECT_EQ(described(event), texts({"hklm\\software\\run"}));

    // Integers are shown as unsigned 64-bit hex without padding, so -1 gives sixteen f digits and
    // 0x1A gives 0x1a. Data that is neither a string nor an integer is described by its size
    // alone.
    const struct
    {
        RegistryValue::Data value;
        const char* suffix;
    } cases[] = {
        {std::u16string(u"calc.exe"), " (Str:calc.exe)"},
        {std::int64_t{-1}, " (Int:0xffffffffffffffff)"},
        {std::int64_t{0x1A}, " (Int:0x1a)"},
        {std::monostate{}, " (Size:12)"},
        {std::vector<std::uint8_t>{1, 2}, " (Size:12)"},  // the size the agent sent, not the bytes kept
    };
    for (const auto& c : cases)
    {
        // The size is 12 in every case, yet the string and integer forms do not show it.
        event.registryValue = RegistryValue{12, c.value};
        // The joined string is a temporary that lives to the end of the statement, and texts() has
        // copied it by then.
        EXPECT_EQ(described(event), texts({(std::string("hklm\\software\\run") + c.suffix).c_str()}));
    }
}

TEST(EventArgumentsBuilderTest, NetworkEndpoints)
{
    TcpIpEvent tcp(nullptr, kTime, 12, u"");
    EXPECT_TRUE(described(tcp).empty());  // no address
    tcp.address = ipv4(10, 0, 0, 1, 443);
    EXPECT_EQ(described(tcp), texts({"10.0.0.1:443"}));
    // The host name is an addition in brackets and does not replace the address.
    tcp.hostName = u"example.org";
    EXPECT_EQ(described(tcp), texts({"10.0.0.1:443 (example.org)"}));

    // The direction is optional and has three outcomes: unset adds no word, true adds "inbound"
    // and false adds "outbound". As with the plain connection, no address means no arguments.
    TcpIpProtocolIdentifiedEvent identified(nullptr, kTime, u"", u"smb", std::nullopt);
    EXPECT_TRUE(described(identified).empty());
    identified.address = ipv4(192, 168, 1, 2, 445);
    EXPECT_EQ(described(identified), texts({"smb://192.168.1.2:445"}));
    identified.inbound = true;
    EXPECT_EQ(described(identified), texts({"inbound smb://192.168.1.2:445"}));
    identified.inbound = false;
    identified.hostName = u"fs1";
    EXPECT_EQ(described(identified), texts({"outbound smb://192.168.1.2:445 (fs1)"}));
}

TEST(EventArgumentsBuilderTest, ModulesAndFiles)
{
    DllLoadEvent dll(nullptr, kTime, 3, target(u"C:\\Temp\\x.dll"), utils::UniqueModuleIdentifier{}, false);
    dll.moduleId = 31;
    // Bit 0x1 is the URL origin, 0x2 email and 0x4 the clipboard, so 0x5 sets the first and third
    // flags.
    dll.moduleOrigins = 0x5 | 0x80;  // URL and clipboard; other bits ignored
    EXPECT_EQ(described(dll), (EventArguments{ModuleArgument{31, true, false, true, "c:\\temp\\x.dll"}}));

    // No module id is set here, and the reference is still made, with id 0.
    ModuleDropEvent drop(nullptr, kTime, utils::UniqueModuleIdentifier{});
    drop.targetPath = target(u"C:\\d.exe");
    drop.moduleOrigins = 0x2;
    EXPECT_EQ(described(drop), (EventArguments{ModuleArgument{0, false, true, false, "c:\\d.exe"}}));

    DriverEvent driver(nullptr, kTime);
    driver.driverPath = FileTarget(PrefixedPath(0, u"/lib/modules/x.ko"));
    driver.moduleId = 4;
    EXPECT_EQ(described(driver), (EventArguments{ModuleArgument{4, false, false, false, "/lib/modules/x.ko"}}));

    FileAttributeEvent attributes(nullptr, kTime);
    attributes.targetFile = FileTarget(PrefixedPath(0, u"/usr/bin/su"));
    // 0x41 is 0x40 plus 0x01, which gives Executable and SUID. Names come out from the lowest bit
    // up, whatever the number of bits set.
    attributes.mode = 0x41;
    EXPECT_EQ(described(attributes), texts({"/usr/bin/su [SUID, Executable]"}));
    // This bit has no name, so the brackets stay but are empty.
    attributes.mode = 0x80;
    EXPECT_EQ(described(attributes), texts({"/usr/bin/su []"}));
    // Sets the seven named bits at once, which fixes the full order of the names.
    attributes.mode = 0x7F;
    EXPECT_EQ(described(attributes),
              texts({"/usr/bin/su [SUID, SGID, Sticky, Immutable, AppendOnly, Undeletable, Executable]"}));

    WinVirtualDiskMountedEvent vhd(nullptr, kTime);
    vhd.vhdFile = FileTarget(PrefixedPath(0, u"D:\\disk.vhd"));
    EXPECT_EQ(described(vhd), texts({"(\"d:\\disk.vhd\")"}));

    // The constructor takes the local file first and the remote one second, while the text names
    // the remote source first.
    BitsJobAddFileEvent bits(nullptr, kTime, UserInfo{}, u"job", 1, FileTarget(PrefixedPath(0, u"C:\\local.bin")),
                             FileTarget(PrefixedPath(0, u"http://host/remote.bin")));
    EXPECT_EQ(described(bits), texts({"http://host/remote.bin was copied to c:\\local.bin"}));
}

TEST(EventArgumentsBuilderTest, ServicesAndTasks)
{
    const auto svchost = process(u"C:\\Windows\\svchost.exe", 812, 5);
    // The activity type, here 1, selects the wording. The text stops before the process so that
    // the process can follow as a reference.
    WinServicesActivityEvent started(nullptr, kTime, 1, u"Spooler", 16, 2, FileTarget{},
                                     utils::UniqueModuleIdentifier{}, svchost);
    EXPECT_EQ(described(started),
              (EventArguments{std::string("\"Spooler\" started as "), ProcessArgument{"svchost.exe(812)", 5}}));

    // Type 0 places the module between two texts, and the closing bracket becomes an argument of
    // its own.
    WinServicesActivityEvent installed(nullptr, kTime, 0, u"Evil", 16, 2, FileTarget(PrefixedPath(0, u"C:\\evil.sys")),
                                       utils::UniqueModuleIdentifier{}, nullptr);
    installed.moduleId = 8;
    EXPECT_EQ(described(installed),
              (EventArguments{std::string("\"Evil\" installed ("),
                              ModuleArgument{8, false, false, false, "c:\\evil.sys"}, std::string(")")}));
    // A type without wording, such as 2, gives an empty list rather than a partial sentence.
    WinServicesActivityEvent other(nullptr, kTime, 2, u"X", 16, 2, FileTarget{}, utils::UniqueModuleIdentifier{},
                                   nullptr);
    EXPECT_TRUE(described(other).empty());

    WinScheduledTaskEvent task(nullptr, kTime);
    task.taskName = u"\\Updater";
    // A COM handler action names no module file, so the description ends after the task name.
    task.action = ComHandlerClassId{};
    EXPECT_EQ(described(task), texts({"task \"\\Updater\" added"}));
    ScheduledTaskDetails details;
    details.modulePath = FileTarget(PrefixedPath(0, u"C:\\up.exe"));
    details.moduleId = 3;
    // With module details the same task gains three arguments: an opening bracket, the module
    // reference and a closing bracket.
    task.action = details;
    EXPECT_EQ(described(task),
              (EventArguments{std::string("task \"\\Updater\" added"), std::string(" ("),
                              ModuleArgument{3, false, false, false, "c:\\up.exe"}, std::string(")")}));
}

TEST(EventArgumentsBuilderTest, UsbDevices)
{
    PnPDeviceInfo device;
    device.deviceName = u"usb mass storage \u00e9";
    device.className = u"DiskDrive";
    USBMountEvent plain(nullptr, kTime, 0, device);
    EXPECT_EQ(described(plain),
              texts({"PnP device \"USB MASS STORAGE \xC3\xA9\" (Class: \"DISKDRIVE\"", ") has been connected"}));

    // Hardware ids are padded to at least four hex digits and never cut: 0x46d becomes 0x046d, and
    // 0x12345 keeps all five.
    device.hardwareInfo = PnPHardwareInfo{0x46d, 0x12345};
    device.bluetoothId = u"00:11:22:33:44:55";
    // The action decides the last word: 0 above reads as connected, 7 as disconnected.
    USBMountEvent full(nullptr, kTime, 7, device);
    EXPECT_EQ(described(full), texts({"PnP device \"USB MASS STORAGE \xC3\xA9\" (Class: \"DISKDRIVE\"",
                                      ", VendorId: 0x046d, ProductId: 0x12345",
                                      ", Bluetooth Address: 00:11:22:33:44:55", ") has been disconnected"}));
}

TEST(EventArgumentsBuilderTest, RemoteLogons)
{
    // The address wins over the host name, which is used only when there is no address. Without a
    // user the host stands alone, without brackets, and with neither there is still one empty
    // text. In the last row the address is present but has no text, so "bob" appears alone and the
    // host name is not used instead. Logon ids form a second argument.
    const struct
    {
        const char16_t* user;
        std::optional<utils::IpAddress> address;
        std::optional<std::u16string> hostname;
        std::optional<std::uint64_t> logonId;
        std::optional<std::uint64_t> linked;
        EventArguments expected;
    } cases[] = {
        {u"alice", ipv4(10, 1, 2, 3, 3389), u"ignored", 0x3E7, std::nullopt,
         texts({"alice (10.1.2.3:3389)", " (0x3E7)"})},
        {u"alice", std::nullopt, u"ws7", 0x3E7, 0x1A2B, texts({"alice (ws7)", " (0x3E7, 0x1A2B)"})},
        {u"", std::nullopt, u"ws7", std::nullopt, std::nullopt, texts({"ws7"})},
        {u"", std::nullopt, std::nullopt, std::nullopt, std::nullopt, texts({""})},
        {u"bob", utils::IpAddress{}, u"ws7", std::nullopt, std::nullopt, texts({"bob"})},  // address with no text
    };
    for (const auto& c : cases)
    {
        UserRemoteLogonActivityEvent event(nullptr, kTime, 1);
        event.userName = c.user;
        event.address = c.address;
        event.hostname = c.hostname;
        event.logonId = c.logonId;
        event.linkedLogonId = c.linked;
        EXPECT_EQ(described(event), c.expected);
    }
}

TEST(EventArgumentsBuilderTest, AmsiScriptsAreCutAtFiveThousandUnits)
{
    // Exactly at the limit, the script must stay whole and get no dots.
    const std::u16string exact(5000, u'a');
    AmsiTriggerEvent whole(nullptr, kTime, u"ps", u"n", exact, utils::UniqueModuleIdentifier{});
    EXPECT_EQ(described(whole), texts({std::string(5000, 'a').c_str()}));
    AmsiTriggerEvent cut(nullptr, kTime, u"ps", u"n", exact + u"bc", utils::UniqueModuleIdentifier{});
    // The dots come on top of the limit: 5002 units become 5000 plus three dots.
    EXPECT_EQ(described(cut), texts({(std::string(5000, 'a') + "...").c_str()}));
}

TEST(EventArgumentsBuilderTest, WmiActivity)
{
    WmiPersistenceEvent persistence(nullptr, kTime);
    persistence.filterQuery = u"SELECT * FROM __InstanceCreationEvent";
    persistence.handler = u"cmd /c x";
    // With no triggering user, the sentence still ends properly, with "nobody".
    EXPECT_EQ(described(persistence),
              texts({"on \"SELECT * FROM __InstanceCreationEvent\" invoke \"cmd /c x\". Set by nobody"}));
    persistence.triggeringUser = UserInfo{u"CORP\\admin", u"", u"", 1};
    EXPECT_EQ(described(persistence),
              texts({"on \"SELECT * FROM __InstanceCreationEvent\" invoke \"cmd /c x\". Set by CORP\\admin"}));

    const auto client = process(u"C:\\wmic.exe", 10, 100);
    const auto target = process(u"C:\\calc.exe", 20, 200);
    const ProcessArgument clientArg{"wmic.exe(10)", 100};
    const ProcessArgument targetArg{"calc.exe(20)", 200};
    // The call is the class, a dot, the method and then the command line in quotes.
    const std::string call = "Win32_Process.Create \"calc\"";

    WmiExecutionEvent execution(nullptr, kTime);
    execution.className = u"Win32_Process";
    execution.methodName = u"Create";
    execution.commandLine = u"calc";
    execution.local = true;
    execution.targetProcess = target;
    // With no client, the target comes first and the linking text changes to " invoked through: ".
    EXPECT_EQ(described(execution), (EventArguments{targetArg, std::string(" invoked through: "), call}));
    execution.clientProcess = client;
    EXPECT_EQ(described(execution),
              (EventArguments{clientArg, std::string(" invoked "), targetArg, std::string(" through: "), call}));
    // For a remote call the machine name follows the client as "@ws1.corp". With no target, the
    // linking text is just " invoked " and the call follows directly.
    execution.local = false;
    execution.clientMachineFQDN = u"ws1.corp";
    execution.targetProcess = nullptr;
    EXPECT_EQ(described(execution),
              (EventArguments{clientArg, std::string("@ws1.corp"), std::string(" invoked "), call}));

    // There is no client process here, so the remote machine name takes its place, without the
    // "@".
    WmiQueryEvent query(nullptr, kTime);
    query.query = u"SELECT * FROM Win32_Process";
    query.clientMachineFQDN = u"ws1.corp";
    EXPECT_EQ(described(query), texts({"ws1.corp", " invoked ", "query \"SELECT * FROM Win32_Process\""}));
    query.local = true;  // a local client's machine is not named
    EXPECT_EQ(described(query), texts({"query \"SELECT * FROM Win32_Process\""}));
}

TEST(EventArgumentWriterTest, JsonForms)
{
    utils::JsonSerializer serializer(true);
    serializer.beginArray();
    // Covers the three kinds of argument, with a quote to escape, a backslash to double and a
    // negative process id that must keep its sign.
    const EventArguments arguments = {std::string("say \"hi\""), ProcessArgument{"cmd.exe(4)", -5},
                                      ModuleArgument{9, true, false, true, "c:\\x.dll"}};
    for (const auto& argument : arguments)
    {
        // Has to come before each value, as the serializer needs it to separate the array's
        // elements.
        serializer.nextElement();
        writeEventArgument(serializer, argument);
    }
    serializer.endArray();
    // Texts become bare JSON strings and references become objects, with the label first even
    // though it is the module's last field. The raw strings need the delimiter j because the
    // expected text itself contains a bracket followed by a quote.
    EXPECT_EQ(
        serializer.takeText(),
        R"j(["say \"hi\"",{"label": "cmd.exe(4)","processId": -5},)j"
        R"j({"label": "c:\\x.dll","moduleId": 9,"hasUrlOrigin": true,"hasEmailOrigin": false,"hasRdpclipOrigin": true}])j");
}

}  // namespace
