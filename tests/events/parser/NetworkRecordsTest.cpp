/*
 * Checks how network records for TCP, HTTP, identified protocols, outbound traffic and DNS become
 * events, and which error lines the refused ones leave. Each test uses withProcess to set a time
 * and a current process, appends records through callbacks that fill one protobuf event, runs
 * BundleParsing and compares events and Error lines. The process has to be set up before the
 * network records, because a record without a current process is dropped. TCP records are expected
 * in both passes, so a refused one is reported twice, while the other kinds are reported once.
 */
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/reporting/IReporting.h"
#include "common/utils/IpAddress.h"
#include "events/model/DnsReply.h"
#include "events/model/DnsResolveEvent.h"
#include "events/model/HttpEvent.h"
#include "events/model/OutboundTrafficEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/TcpIpProtocolIdentifiedEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// Unity builds merge the test files of this folder: their helpers keep to a namespace of their own.
namespace network_records_test
{

using vqtest::BundleBuilder;
using vqtest::BundleParsing;

// Event timestamps count ticks of 100 nanoseconds, while the bundle is given whole seconds, so the
// expected values are multiplied by this.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kBundleSeconds = 1'700'000'000;
constexpr std::uint32_t kPid = 200;

// The explicit length is needed because the literal contains zero bytes; without it the string
// would end after its first byte.
const std::string kV4Address("\x0A\x00\x00\x01", 4);  // 10.0.0.1
// 2001:db8::1 in network byte order, again with its length given because of the zero bytes.
const std::string kV6Address("\x20\x01\x0d\xb8\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x01", 16);

// Adds the image path first, since the process record refers to it by id, and ends with the pid
// record that makes this process current for whatever follows. Returning the same builder lets a
// test chain its own records directly after it.
BundleBuilder& withProcess(BundleBuilder& bundle)
{
    const std::uint32_t image = bundle.addPath(1, "\\browser.exe");
    return bundle.timestamp(kBundleSeconds).process(kPid, image, kBundleSeconds - 10).pid(kPid);
}

// Copies the first N bytes. The text must hold at least N of them, since operator[] does no bounds
// check. N cannot be deduced from the argument, so callers name it, as in bytesOf<16>(kV6Address).
template <std::size_t N>
std::array<std::uint8_t, N> bytesOf(const std::string& text)
{
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = static_cast<std::uint8_t>(text[i]);
    return out;
}

// Each TCP record must yield two neighbouring events in each pass: a reference to the executable
// of the current process, then the connection itself.
TEST(NetworkRecordsTest, TcpRecordsTieTheExecutableInBothPassesThenGiveTheConnection)
{
    BundleBuilder bundle;
    const std::uint32_t host = bundle.addString("example.org");
    withProcess(bundle)
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_tcpv4();
            r->set_opcode(12);
            r->set_address(kV4Address + "extra");  // only the first four bytes are the address
            // 0x10000 + 443 is 65979; keeping its low 16 bits gives 443, the port expected in the
            // printed address below.
            r->set_port(0x10000 + 443);            // only the low 16 bits are the port
            r->set_hostnameid(host);
        })
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_tcpv6();
            r->set_opcode(18);
            r->set_address(kV6Address);
            r->set_port(80);
            // Id 0 stands for no host name: the event gets an empty name and nothing is reported.
            r->set_hostnameid(0);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));

    for (const auto* pass : {&parsing.firstPass, &parsing.secondPass})
    {
        // Each pass begins with the process record's own reference.
        const std::size_t offset = 1;
        // One reference from the process record plus two events for each of the two connections
        // makes five in all.
        ASSERT_EQ(pass->size(), offset + 4);
        // Visits indices 1 and 3, where the references stand; the connections are then at 2 and 4.
        for (std::size_t i : {offset, offset + 2})
        {
            const auto* referenced = dynamic_cast<const events::ReferencedModuleEvent*>(&pass->at(i));
            ASSERT_NE(referenced, nullptr) << i;
            EXPECT_EQ(referenced->process->pid, kPid);
            ASSERT_TRUE(referenced->moduleIdentifier.sha1);
            // The builder seeds the process's image hash with its pid, so the reference can be
            // traced back to the process record.
            EXPECT_EQ(*referenced->moduleIdentifier.sha1, bytesOf<20>(BundleBuilder::sha1Of(kPid)));
            EXPECT_NE(dynamic_cast<const events::TcpIpEvent*>(&pass->at(i + 1)), nullptr) << i;
        }
    }

    const auto connections = parsing.secondPass.ofType<events::TcpIpEvent>();
    ASSERT_EQ(connections.size(), 2u);
    EXPECT_EQ(connections[0]->type, 12);
    EXPECT_EQ(connections[0]->address.toString(true), std::optional<std::string>("10.0.0.1:443"));
    EXPECT_EQ(connections[0]->hostName, u"example.org");
    EXPECT_EQ(connections[0]->process->pid, kPid);
    // The event takes its time from the timestamp record at the head of the bundle, converted from
    // seconds to ticks.
    EXPECT_EQ(connections[0]->timestamp.time_since_epoch().count(), kBundleSeconds * kTicksPerSecond);
    EXPECT_EQ(connections[1]->type, 18);
    EXPECT_EQ(connections[1]->address.toString(true), std::optional<std::string>("[2001:db8::1]:80"));
    EXPECT_EQ(connections[1]->hostName, u"");
    EXPECT_TRUE(parsing.linesAt(ReportingLevel::Error).empty());
}

// Runs a table of records, each with at most one thing wrong, so that an error line points at a
// single cause.
TEST(NetworkRecordsTest, TcpRecordsWithMissingFieldsShortAddressesOrOtherOpcodesAreRefused)
{
    using Fill = std::function<void(pbEvents::Event&)>;
    // A nullopt argument leaves the protobuf field unset, which is not the same as setting it to
    // zero: the parser refuses a record for the field's absence.
    const auto v4 = [](std::optional<std::uint32_t> opcode, std::optional<std::string> address,
                       std::optional<std::uint32_t> port) -> Fill {
        return [=](pbEvents::Event& e) {
            auto* r = e.mutable_tcpv4();
            if (opcode)
                r->set_opcode(*opcode);
            if (address)
                r->set_address(*address);
            if (port)
                r->set_port(*port);
        };
    };
    // One row of the table: a callback that fills the record and the outcome expected from parsing
    // it.
    struct Case
    {
        // Appended to the checks in the loop, since a failing line number alone would not tell
        // which row failed.
        const char* name;
        Fill fill;
        // Compared as a prefix, so a row may leave out the tail of the line, such as the build
        // number.
        std::string expected;  // empty: accepted
    };
    const std::string invalidV4 = "invalid TcpV4Record, event type TcpV4Record(9), build number (0).";
    // Opcodes 10 and 18 are accepted while their outer neighbours 9 and 19 are refused, which
    // fixes both ends of the range. Similarly, the address rows are one byte short of the 4 and 16
    // needed.
    const Case cases[] = {
        {"opcode 10", v4(10, kV4Address, 1), ""},
        {"opcode 18", v4(18, kV4Address, 1), ""},
        {"opcode 9", v4(9, kV4Address, 1), "an invalid opcode (9) was found, event type TcpV4Record(9)"},
        {"opcode 19", v4(19, kV4Address, 1), "an invalid opcode (19) was found, event type TcpV4Record(9)"},
        {"no opcode", v4(std::nullopt, kV4Address, 1), invalidV4},
        {"no address", v4(12, std::nullopt, 1), invalidV4},
        {"no port", v4(12, kV4Address, std::nullopt), invalidV4},
        {"three-byte address", v4(12, kV4Address.substr(0, 3), 1), invalidV4},
        {"fifteen-byte IPv6 address",
         [](pbEvents::Event& e) {
             auto* r = e.mutable_tcpv6();
             r->set_opcode(12);
             r->set_address(kV6Address.substr(0, 15));
             r->set_port(1);
         },
         "invalid TcpV6Record, event type TcpV6Record(10)"},
    };
    for (const Case& c : cases)
    {
        // A fresh bundle and a fresh parser for each row keep the event and error counts of one
        // case out of the next.
        BundleBuilder bundle;
        withProcess(bundle).record(c.fill);
        BundleParsing parsing;
        ASSERT_TRUE(parsing.run(bundle.bytes())) << c.name;
        const auto errors = parsing.linesAt(ReportingLevel::Error);
        if (c.expected.empty())
        {
            EXPECT_EQ(parsing.secondPass.ofType<events::TcpIpEvent>().size(), 1u) << c.name;
            EXPECT_TRUE(errors.empty()) << c.name;
            continue;
        }
        EXPECT_TRUE(parsing.secondPass.ofType<events::TcpIpEvent>().empty()) << c.name;
        // Only the process record's own reference: a refused record ties nothing.
        EXPECT_EQ(parsing.secondPass.ofType<events::ReferencedModuleEvent>().size(), 1u) << c.name;
        // Once per pass: TCP records are read in both.
        ASSERT_EQ(errors.size(), 2u) << c.name;
        // rfind with position 0 can match only at the start, so a result of 0 means that the line
        // begins with the expected text.
        EXPECT_EQ(errors[0].rfind(c.expected, 0), 0u) << c.name << ": " << errors[0];
    }
}

// An invalid process id record takes away the current process set by withProcess. The TCP, HTTP,
// traffic and DNS records after it must then vanish silently, leaving just the complaint about the
// process id.
TEST(NetworkRecordsTest, RecordsAfterAnInvalidProcessIdAreDroppedWithoutAFurtherReport)
{
    BundleBuilder bundle;
    const std::uint32_t text = bundle.addString("x");
    withProcess(bundle)
        .record([](pbEvents::Event& e) { e.mutable_processid(); })  // no pid: clears the current process
        .record([](pbEvents::Event& e) {
            // This record and the three after it have all the fields they need, so the missing
            // process is the only thing that can stop them.
            auto* r = e.mutable_tcpv4();
            r->set_opcode(12);
            r->set_address(kV4Address);
            r->set_port(1);
        })
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_httpv4();
            r->set_opcode(0);
            r->set_address(kV4Address);
            r->set_port(1);
            r->set_urlid(text);
            r->set_protocol(1);
            r->set_status(200);
        })
        .record([](pbEvents::Event& e) {
            e.mutable_outboundtraffic()->set_timeinterval(1);
            e.mutable_outboundtraffic()->set_datasize(1);
        })
        .record([&](pbEvents::Event& e) {
            e.mutable_dnsrecord()->set_requestid(text);
            e.mutable_dnsrecord()->set_replycode(0);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    EXPECT_TRUE(parsing.secondPass.ofType<events::TcpIpEvent>().empty());
    EXPECT_TRUE(parsing.secondPass.ofType<events::HttpEvent>().empty());
    EXPECT_TRUE(parsing.secondPass.ofType<events::OutboundTrafficEvent>().empty());
    EXPECT_TRUE(parsing.secondPass.ofType<events::DnsResolveEvent>().empty());
    // Checks what each line says, not how many there are. A line from one of the four network
    // records would start differently and fail here.
    for (const std::string& line : parsing.linesAt(ReportingLevel::Error))
        EXPECT_EQ(line.rfind("invalid SetPidRecord", 0), 0u) << line;
}

// Two good records, one with a refused opcode and one without protocol and host name. The good
// ones differ only in whether the direction was sent.
TEST(NetworkRecordsTest, ProtocolIdentificationKeepsNamesAndDirection)
{
    BundleBuilder bundle;
    const std::uint32_t tls = bundle.addString("TLS");
    const std::uint32_t host = bundle.addString("mail.example.org");
    const auto identified = [&](std::uint32_t opcode, std::optional<bool> inbound) {
        // Copies the string ids and both arguments into the callback, which is used after this
        // call has returned.
        return [=](pbEvents::Event& e) {
            auto* r = e.mutable_tcpipprotocolidentifiedv6();
            r->set_opcode(opcode);
            r->set_protocolid(tls);
            r->set_address(kV6Address);
            r->set_port(993);
            r->set_hostnameid(host);
            if (inbound)
                r->set_isinbound(*inbound);
        };
    };
    withProcess(bundle)
        .record(identified(0, true))
        .record(identified(0, std::nullopt))
        .record(identified(1, false))
        .record([&](pbEvents::Event& e) {
            // Has opcode, address and port but neither a protocol id nor a host name id, so it is
            // refused as invalid.
            auto* r = e.mutable_tcpipprotocolidentifiedv4();
            r->set_opcode(0);
            r->set_address(kV4Address);
            r->set_port(1);
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto events = parsing.secondPass.ofType<events::TcpIpProtocolIdentifiedEvent>();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->protocol, u"TLS");
    EXPECT_EQ(events[0]->hostName, u"mail.example.org");
    EXPECT_EQ(events[0]->inbound, std::optional<bool>(true));
    EXPECT_EQ(events[0]->address.toString(true), std::optional<std::string>("[2001:db8::1]:993"));
    // A direction that was not sent stays unknown; it must not turn into false, which would claim
    // an outbound connection.
    EXPECT_EQ(events[1]->inbound, std::nullopt);
    const std::vector<std::string> expected = {
        "an invalid opcode (1) was found, event type TcpIpProtocolIdentifiedV6Record(56), build number (0).",
        "invalid TcpIpProtocolIdentifiedV4Record, event type TcpIpProtocolIdentifiedV4Record(55), build number (0).",
    };
    // Compares the complete lines in record order. Each appears once, so these records are not
    // reported in both passes as TCP records are.
    EXPECT_EQ(parsing.linesAt(ReportingLevel::Error), expected);
}

// Pairs accepted records with ones missing a single number, and uses values wider than 32 bits to
// show that the byte counts are not cut down.
TEST(NetworkRecordsTest, HttpAndOutboundTrafficTakeTheirNumbers)
{
    BundleBuilder bundle;
    const std::uint32_t url = bundle.addString("https://example.org/a?b=c");
    // The flag decides whether the status is written; the record without it is the one refused
    // below.
    const auto http = [&](bool withStatus) {
        return [=](pbEvents::Event& e) {
            auto* r = e.mutable_httpv6();
            r->set_opcode(0);
            r->set_address(kV6Address);
            r->set_port(8443);
            r->set_urlid(url);
            r->set_protocol(2);
            if (withStatus)
                r->set_status(404);
        };
    };
    withProcess(bundle)
        .record(http(true))
        .record(http(false))
        .record([](pbEvents::Event& e) {
            e.mutable_outboundtraffic()->set_timeinterval(60);
            // 1 << 40 has no bits among its low 32, so a byte count narrowed on the way would
            // arrive as 0.
            e.mutable_outboundtraffic()->set_datasize(std::uint64_t{1} << 40);
        })
        .record([](pbEvents::Event& e) {
            e.mutable_outboundtraffic()->set_timeinterval(60);
            e.mutable_outboundtraffic()->set_datasize(5);
            // The total is optional. Here it is 25769803776, again beyond 32 bits, while the
            // record before leaves it out and must read as 0.
            e.mutable_outboundtraffic()->set_sentbytessumtotal(std::uint64_t{3} << 33);
        })
        .record([](pbEvents::Event& e) { e.mutable_outboundtraffic()->set_datasize(5); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto requests = parsing.secondPass.ofType<events::HttpEvent>();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]->protocol, 2);
    EXPECT_EQ(requests[0]->url, u"https://example.org/a?b=c");
    EXPECT_EQ(requests[0]->status, 404u);
    EXPECT_EQ(requests[0]->address.toString(true), std::optional<std::string>("[2001:db8::1]:8443"));

    const auto traffic = parsing.secondPass.ofType<events::OutboundTrafficEvent>();
    ASSERT_EQ(traffic.size(), 2u);
    EXPECT_EQ(traffic[0]->duration, 60);
    EXPECT_EQ(traffic[0]->dataSize, std::uint64_t{1} << 40);
    EXPECT_EQ(traffic[0]->sentBytes, 0u);
    EXPECT_EQ(traffic[1]->sentBytes, std::uint64_t{3} << 33);
    // The second line belongs to the last traffic record, which has a size but no time interval.
    const std::vector<std::string> expected = {
        "invalid HttpV6Record, event type HttpV6Record(24), build number (0).",
        "invalid OutboundTrafficRecord, event type OutboundTrafficRecord(11), build number (0).",
    };
    EXPECT_EQ(parsing.linesAt(ReportingLevel::Error), expected);
}

// One DNS record with seven replies covers each answer form and the odd cases between them. The
// record is accepted as a whole: a reply with an unusable address or no name gets a blank value
// and is kept, so positions in the result match those in the record.
TEST(NetworkRecordsTest, DnsRepliesBecomeAnswersOfTheirType)
{
    BundleBuilder bundle;
    const std::uint32_t query = bundle.addString("www.example.org");
    const std::uint32_t alias = bundle.addString("edge.example.net");
    withProcess(bundle).record([&](pbEvents::Event& e) {
        auto* r = e.mutable_dnsrecord();
        r->set_requestid(query);
        r->set_replycode(0);
        auto* cname = r->add_reply();
        // The reply types are the standard DNS numbers: 5 is CNAME, 1 is A, 28 is AAAA, 6 is SOA
        // and 12 is PTR.
        cname->set_replytype(5);
        cname->mutable_stringreply()->set_replyid(alias);
        auto* a = r->add_reply();
        a->set_replytype(1);
        // The bytes of 192.0.2.7. The second is zero, so the length has to be passed here too.
        a->mutable_ipreply()->set_addressv4(std::string("\xC0\x00\x02\x07", 4));
        auto* aaaa = r->add_reply();
        aaaa->set_replytype(28);
        aaaa->mutable_ipreply()->set_addressv6(kV6Address);
        auto* aWithV6 = r->add_reply();  // an A answer holding an IPv6 address: the all-zero address
        aWithV6->set_replytype(1);
        aWithV6->mutable_ipreply()->set_addressv6(kV6Address);
        auto* shortA = r->add_reply();  // too short to read: the all-zero address
        shortA->set_replytype(1);
        shortA->mutable_ipreply()->set_addressv4(std::string("\xC0\x00", 2));
        auto* soa = r->add_reply();
        soa->set_replytype(6);
        // The string sent with an SOA reply does not make it a name answer: the type alone selects
        // the form, and this one ends up as DnsOtherAnswer.
        soa->mutable_stringreply()->set_replyid(alias);
        auto* ptrWithoutName = r->add_reply();
        // No string reply is attached, so the name answer is expected with an empty name instead
        // of a refusal.
        ptrWithoutName->set_replytype(12);
    });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    const auto lookups = parsing.secondPass.ofType<events::DnsResolveEvent>();
    ASSERT_EQ(lookups.size(), 1u);
    const events::DnsResolveEvent& lookup = *lookups[0];
    EXPECT_EQ(lookup.query, u"www.example.org");
    EXPECT_EQ(lookup.replyCode, 0);
    // Must hold before the indexed checks below, which would otherwise read past the end.
    ASSERT_EQ(lookup.replies.size(), 7u);
    const auto* cname = std::get_if<events::DnsNameAnswer>(&lookup.replies[0]);
    ASSERT_NE(cname, nullptr);
    EXPECT_EQ(cname->type, 5u);
    EXPECT_EQ(cname->name, u"edge.example.net");
    // Asserted first because std::get throws when the variant holds another alternative.
    ASSERT_TRUE(std::holds_alternative<events::DnsIpv4Answer>(lookup.replies[1]));
    EXPECT_EQ(std::get<events::DnsIpv4Answer>(lookup.replies[1]).address, (std::array<std::uint8_t, 4>{192, 0, 2, 7}));
    ASSERT_TRUE(std::holds_alternative<events::DnsIpv6Answer>(lookup.replies[2]));
    EXPECT_EQ(std::get<events::DnsIpv6Answer>(lookup.replies[2]).address, bytesOf<16>(kV6Address));
    // The type number decides the answer form, not the address that came with it, so the IPv6
    // bytes are ignored here.
    EXPECT_EQ(std::get<events::DnsIpv4Answer>(lookup.replies[3]).address, (std::array<std::uint8_t, 4>{}));
    EXPECT_EQ(std::get<events::DnsIpv4Answer>(lookup.replies[4]).address, (std::array<std::uint8_t, 4>{}));
    ASSERT_TRUE(std::holds_alternative<events::DnsOtherAnswer>(lookup.replies[5]));
    EXPECT_EQ(lookup.replies[5].type(), 6u);
    EXPECT_EQ(std::get<events::DnsNameAnswer>(lookup.replies[6]).name, u"");
    EXPECT_TRUE(parsing.linesAt(ReportingLevel::Error).empty());
}

// Unlike a reply with a missing address, a reply with no type makes the whole record fail,
// including its valid replies. The other two records each lack one required field, first the query
// and then the reply code.
TEST(NetworkRecordsTest, DnsRecordWithAnUntypedReplyOrWithoutItsQueryIsRefused)
{
    BundleBuilder bundle;
    const std::uint32_t query = bundle.addString("www.example.org");
    withProcess(bundle)
        .record([&](pbEvents::Event& e) {
            auto* r = e.mutable_dnsrecord();
            r->set_requestid(query);
            r->set_replycode(0);
            // A well-formed reply ahead of the bad ones shows that replies already read do not
            // save the record.
            r->add_reply()->set_replytype(1);
            r->add_reply();  // no type
            r->add_reply();  // no type either: the record is already refused
        })
        .record([&](pbEvents::Event& e) { e.mutable_dnsrecord()->set_replycode(3); })
        .record([&](pbEvents::Event& e) { e.mutable_dnsrecord()->set_requestid(query); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    EXPECT_TRUE(parsing.secondPass.ofType<events::DnsResolveEvent>().empty());
    // Three refused records give three lines. The first names DnsReply and appears once despite
    // two untyped replies, so reading stops at the first of them and no DnsRecord line is added
    // for that record.
    const std::vector<std::string> expected = {
        "invalid DnsReply, event type DnsRecord(38), build number (0).",
        "invalid DnsRecord, event type DnsRecord(38), build number (0).",
        "invalid DnsRecord, event type DnsRecord(38), build number (0).",
    };
    EXPECT_EQ(parsing.linesAt(ReportingLevel::Error), expected);
}

}  // namespace network_records_test
