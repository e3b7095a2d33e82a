/*
 * Checks the texts that events produce from numeric codes, and the table that shares script texts
 * between events. The DNS part renders a resolve event's replies in a quoted and a plain form and
 * translates record types and reply codes in both directions where that exists. The name tests
 * probe the code tables at known values and at values without a name, which give an empty text.
 * The script tests follow the number of holders and of table entries as events come and go.
 */
#include "common/utils/TextConversion.h"
#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BaseFileIoEvent.h"
#include "events/model/BaseUserActivityEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/DriverEvent.h"
#include "events/model/FileAttributeEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MalwareAlarmEvent.h"
#include "events/model/MetadataEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/RegistryEvent.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/USBMountEvent.h"
#include "events/model/WinServicesActivityEvent.h"

#include <gtest/gtest.h>

#include <thread>

using events::AmsiTriggerEvent;
using events::BaseFileIoEvent;
using events::BaseUserActivityEvent;
using events::BehavioralEvent;
using events::DllLoadEvent;
using events::DnsIpv4Answer;
using events::DnsNameAnswer;
using events::DnsReply;
using events::dnsReplyCodeText;
using events::DnsResolveEvent;
using events::dnsTypeFromName;
using events::dnsTypeName;
using events::DriverEvent;
using events::FileAttributeEvent;
using events::HttpEvent;
using events::InternedScriptText;
using events::MachineDataEvent;
using events::MalwareAlarmEvent;
using events::MetadataEvent;
using events::ProcessEvent;
using events::RegistryEvent;
using events::SystemApiCallEvent;
using events::TcpIpEvent;
using events::USBMountEvent;
using events::WinServicesActivityEvent;

namespace
{

const utils::TimePoint kDnsTime{utils::Ticks{10}};

TEST(DnsResolveEvent, RendersRepliesQuotedAndPlain)
{
    DnsResolveEvent event(nullptr, kDnsTime);
    // A reply code with a known text is rendered as an error, with the code in hexadecimal. A code
    // without a text, such as 12, leaves the result to the replies, and there are none yet.
    event.replyCode = 3;
    EXPECT_EQ(utils::toUtf8(event.repliesText(true)), "error: Non-Existent Domain (0x3)");
    event.replyCode = 12;
    EXPECT_EQ(utils::toUtf8(event.repliesText(false)), "");
    // As a signed 16-bit number 0xFFF0 is -16. It stays set below, where the replies are rendered
    // without an error text.
    event.replyCode = 0xFFF0;  // compared as signed
    EXPECT_EQ(utils::toUtf8(event.repliesText(false)), "");

    // ofType() picks the variant alternative that fits the record type; std::get throws if it is
    // not the one named here.
    auto a = DnsReply::ofType(1);
    std::get<DnsIpv4Answer>(a).address = {10, 0, 0, 1};
    auto cname = DnsReply::ofType(5);
    std::get<DnsNameAnswer>(cname).name = u"alias.example";
    auto txt = DnsReply::ofType(16);
    // Holds a quote and a backslash, the two characters that get a backslash in front in the
    // quoted form and stay as they are in the plain one.
    std::get<DnsNameAnswer>(txt).name = u"it's a\\b";
    auto aaaa = DnsReply::ofType(28);
    // The last four replies carry no data. An empty name leaves just the type, an unset IPv6
    // address prints as "::", and type 54, which has no name, appears as its number in decimal and
    // hexadecimal.
    event.replies = {a, cname, txt, DnsReply::ofType(99), aaaa, DnsReply::ofType(54), DnsReply::ofType(12)};

    EXPECT_EQ(utils::toUtf8(event.repliesText(true)),
              "'A 10.0.0.1'; 'CNAME alias.example'; 'TXT it\\'s a\\\\b'; 'SPF'; 'AAAA ::'; '54(0x36)'; 'PTR'");
    EXPECT_EQ(utils::toUtf8(event.repliesText(false)),
              "A 10.0.0.1; CNAME alias.example; TXT it's a\\b; SPF; AAAA ::; 54(0x36); PTR");
}

// An unnamed type prints as its number, so 110 becomes "110(0x6e)". The way back ignores case but
// needs the whole name: "cname" gives 5, while "CNAMEX" and an empty text give 0.
TEST(DnsTexts, TypeNamesAndReplyCodes)
{
    EXPECT_EQ(utils::toUtf8(dnsTypeName(32769)), "DLV");
    EXPECT_EQ(utils::toUtf8(dnsTypeName(65)), "HTTPS");
    EXPECT_EQ(utils::toUtf8(dnsTypeName(110)), "110(0x6e)");
    EXPECT_EQ(dnsTypeFromName(u"cname"), 5u);
    EXPECT_EQ(dnsTypeFromName(u"Nsec3Param"), 51u);
    EXPECT_EQ(dnsTypeFromName(u"CNAMEX"), 0u);
    EXPECT_EQ(dnsTypeFromName(u""), 0u);
    EXPECT_EQ(utils::toUtf8(dnsReplyCodeText(23)), "error: Bad/missing Server Cookie (0x17)");
    EXPECT_EQ(utils::toUtf8(dnsReplyCodeText(16)), "error: Bad OPT Version (0x10)");
    EXPECT_EQ(utils::toUtf8(dnsReplyCodeText(15)), "");
    // Type 33 selects the alternative at index 3, and the reply still knows its own type number.
    EXPECT_EQ(DnsReply::ofType(33).index(), 3u);
    EXPECT_EQ(DnsReply::ofType(33).type(), 33u);
}

// Pairs of neighbouring codes, such as 9 and 10 or 3 and 4, check that a lookup just past a named
// code gives an empty text instead of reading on.
TEST(EventNames, TablesOfCodes)
{
    EXPECT_EQ(BehavioralEvent::behaviorTypeName(9), "BlobDetection");
    EXPECT_EQ(BehavioralEvent::behaviorTypeName(10), "");
    EXPECT_EQ(BaseUserActivityEvent::activityTypeName(6), "UserRemovedFromGroup");
    EXPECT_EQ(BaseUserActivityEvent::activityTypeName(9), "");
    EXPECT_EQ(BaseUserActivityEvent::activityTypeName(0), "");
    EXPECT_EQ(MachineDataEvent::osFamilyName(3), "Any");
    EXPECT_EQ(MachineDataEvent::osFamilyName(4), "");
}

// Events with equal script text hold one common entry. Two events and a clone make three holders
// but add a single entry, and the entry disappears with the last of them.
TEST(InternedScriptText, EqualTextsShareOneEntryUntilTheLastHolderGoes)
{
    const std::u16string script = u"Write-Host 'interned'";
    const auto before = InternedScriptText::tableSize();
    {
        AmsiTriggerEvent first(nullptr, kDnsTime, u"powershell", u"a.ps1", script, utils::UniqueModuleIdentifier{});
        // Passes a separate copy of the string, so equal data addresses below show that the
        // sharing goes by content.
        AmsiTriggerEvent second(nullptr, kDnsTime, u"powershell", u"b.ps1", std::u16string(script),
                                utils::UniqueModuleIdentifier{});
        EXPECT_EQ(first.scriptContent.text().data(), second.scriptContent.text().data());
        EXPECT_EQ(first.scriptContent.useCount(), 2);
        EXPECT_EQ(InternedScriptText::tableSize(), before + 1);

        auto clone = first.clone();
        EXPECT_EQ(first.scriptContent.useCount(), 3);
    }
    EXPECT_EQ(InternedScriptText::tableSize(), before);

    // Interning the text again after its entry is gone starts a new entry with one holder.
    AmsiTriggerEvent again(nullptr, kDnsTime, u"", u"", script, utils::UniqueModuleIdentifier{});
    EXPECT_EQ(again.scriptContent.useCount(), 1);
    EXPECT_EQ(again.scriptContent.text(), script);
    EXPECT_EQ(InternedScriptText::tableSize(), before + 1);
}

// Four threads take and drop the same two texts 2000 times each. An entry's last holder may thus
// go while another thread asks for the same text, and in the end the table must be back at its
// former size.
TEST(InternedScriptText, ConcurrentInternAndReleaseLeaveNoEntryBehind)
{
    const auto before = InternedScriptText::tableSize();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back([] {
            for (int i = 0; i < 2000; ++i)
            {
                auto text = InternedScriptText::intern(i % 2 ? u"one" : u"two");
                auto copy = text;
                // A failed assertion only leaves this thread's function; the join below still
                // takes place.
                ASSERT_EQ(copy.text(), i % 2 ? u"one" : u"two");
            }
        });
    }
    for (auto& thread : threads)
    {
        thread.join();
    }
    EXPECT_EQ(InternedScriptText::tableSize(), before);
}

}  // namespace

namespace
{

// The table is filled before the loop compares anything, and it keeps views. The name functions
// must therefore return text that outlives the call, such as literals.
TEST(EventNames, AgentCodesOfEventClasses)
{
    struct Case
    {
        std::string_view name;
        std::string_view expected;
    };
    const Case cases[] = {
        {ProcessEvent::typeName(40), "Process/PosixExec"},
        {ProcessEvent::typeName(7), ""},
        {BaseFileIoEvent::typeName(255), "FileIoCreateNewFile"},
        {BaseFileIoEvent::typeName(74), ""},
        {RegistryEvent::typeName(38), "RegRenameKey"},
        {RegistryEvent::typeName(35), ""},
        {TcpIpEvent::typeName(18), "TcpIpCopy"},
        {HttpEvent::protocolName(2), "HttpsRequest"},
        {DllLoadEvent::typeName(2), "Imported (DC)"},
        {DriverEvent::typeName(1), "Unload"},
        {MetadataEvent::pathSourceName(3), "DISPLAY_NAME"},
        {MalwareAlarmEvent::pathSourceName(7), ""},
        {FileAttributeEvent::modeBitName(64), "Executable"},
        {SystemApiCallEvent::typeName(0x5556), "SocketFilterAttached"},
        {SystemApiCallEvent::typeName(13), ""},
        {WinServicesActivityEvent::activityTypeName(1), "Start"},
        {USBMountEvent::typeName(1), "DeviceDisconnected"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.name, c.expected);
    }
}

}  // namespace
