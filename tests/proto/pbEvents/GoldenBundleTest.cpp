#include <cstdint>
#include <sstream>
#include <string>

#include <google/protobuf/arena.h>
#include <gtest/gtest.h>

#include "proto/pbEvents/pbEvents.pb.h"

// Older agents still send the deprecated fields; the tests read them on purpose.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace
{

// Bundles encoded by hand from the protobuf wire rules (tag = field << 3 | wire type; varints little
// endian in 7-bit groups; negative int32/int64 as ten-byte varints; sfixed64 as 8 bytes little
// endian), so that they witness the agents' encoding rather than our own encoder.
std::string hex(const char* text)
{
    std::string out;
    std::istringstream in(text);
    std::string byte;
    while (in >> byte)
        out.push_back(static_cast<char>(std::stoi(byte, nullptr, 16)));
    return out;
}

// Path and string tables, the three kinds of state, a target with a wide pid, the end marker and an
// Event that carries only the retired number 5.
const char* const kContainerBundle =
    "0A 04 08 05 10 01 "                                      // pathEntries {parentId 5, stringId 1}
    "0A 04 08 40 10 02 "                                      // pathEntries {parentId 64, stringId 2}
    "12 08 5C 57 69 6E 64 6F 77 73 "                          // strings "\Windows"
    "12 0C 5C 6E 6F 74 65 70 61 64 2E 65 78 65 "              // strings "\notepad.exe"
    "1A 09 0A 07 1A 05 08 01 10 E7 07 "                       // timestamp {timestamp {seconds 1, nanos 999}}
    "1A 0D 12 0B 08 64 11 FF FF FF FF FF FF FF FF "           // processId {pid 100, processUniqueIdentifier -1}
    "1A 16 FA 02 13 "                                         // openProcessRecord (case 47)
    "08 FF FF 7F "                                            //   processAccessRights 0x1FFFFF
    "10 E4 80 80 80 10 "                                      //   targetProcessPid 0x100000064
    "19 07 00 00 00 00 00 00 00 "                             //   targetProcessUniqueIdentifier 7
    "1A 03 D0 05 01 "                                         // eventTypeMax 1 (case 90)
    "1A 02 2A 00 "                                            // reserved number 5, empty
    "28 D2 09 "                                               // buildNumber 1234
    "40 01 "                                                  // useProcessUniqueIdentifier true
    "4A 10 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F";  // bundleUuid

TEST(GoldenBundleTest, ContainerAndStateRecords)
{
    pbEvents::EventLog bundle;
    ASSERT_TRUE(bundle.ParseFromString(hex(kContainerBundle)));

    ASSERT_EQ(bundle.pathentries_size(), 2);
    EXPECT_EQ(bundle.pathentries(0).parentid(), 5u);
    EXPECT_EQ(bundle.pathentries(1).parentid(), 64u);
    EXPECT_EQ(bundle.pathentries(1).stringid(), 2u);
    ASSERT_EQ(bundle.strings_size(), 2);
    EXPECT_EQ(bundle.strings(0), "\\Windows");
    EXPECT_EQ(bundle.strings(1), "\\notepad.exe");
    EXPECT_FALSE(bundle.has_minpathid());
    EXPECT_EQ(bundle.buildnumber(), 1234);
    EXPECT_TRUE(bundle.has_useprocessuniqueidentifier());
    EXPECT_TRUE(bundle.useprocessuniqueidentifier());
    EXPECT_EQ(bundle.bundleuuid(), hex("00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F"));
    EXPECT_FALSE(bundle.has_eventsevaluatedwith());
    EXPECT_FALSE(bundle.has_databaseid());

    ASSERT_EQ(bundle.events_size(), 5);
    const pbEvents::Event& time = bundle.events(0);
    ASSERT_EQ(time.eventType_case(), pbEvents::Event::kTimestamp);
    EXPECT_FALSE(time.timestamp().has_value());
    EXPECT_EQ(time.timestamp().timestamp().seconds(), 1);
    EXPECT_EQ(time.timestamp().timestamp().nanos(), 999);

    ASSERT_EQ(bundle.events(1).eventType_case(), pbEvents::Event::kProcessId);
    EXPECT_EQ(bundle.events(1).processid().pid(), 100u);
    EXPECT_EQ(bundle.events(1).processid().processuniqueidentifier(), -1);

    ASSERT_EQ(bundle.events(2).eventType_case(), pbEvents::Event::kOpenProcessRecord);
    const pbEvents::OpenProcessRecord& open = bundle.events(2).openprocessrecord();
    EXPECT_EQ(open.processaccessrights(), 0x1FFFFF);
    EXPECT_EQ(open.targetprocesspid(), std::int64_t{0x100000064});
    EXPECT_EQ(open.targetprocessuniqueidentifier(), 7);

    EXPECT_EQ(bundle.events(3).eventType_case(), pbEvents::Event::kEventTypeMax);
    EXPECT_EQ(bundle.events(3).eventtypemax(), 1);
    // A retired number decodes without error and leaves the union empty.
    EXPECT_EQ(bundle.events(4).eventType_case(), pbEvents::Event::EVENTTYPE_NOT_SET);
}

TEST(GoldenBundleTest, ProcessRecordWithDeprecatedFileTimeAndNegativeIdentifier)
{
    const char* const body =
        "1A 4B 1A 49 "                          // events {process (case 3), 73 bytes}
        "08 E1 21 "                             // pid 4321
        "10 41 "                                // pathId 65
        "20 05 "                                // flags System|Compromised
        "40 03 "                                // cmdLineId 3
        "5A 09 09 00 C0 89 76 45 3C DA 01 "     // startedAt {value 133485408000000000}
        "88 01 FE FF FF FF FF FF FF FF FF 01 "  // processUniqueIdentifier -2 (int64 varint)
        "A2 01 16 0A 14 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 "  // umid {sha1}
        "D2 01 06 08 04 10 01 18 05 "  // userInfo {userSidId 4, sidNameUse 1, userNameId 5}
        "D8 01 E7 07 "                 // logonId 999
        "C0 01 01";                    // realStop true
    pbEvents::EventLog bundle;
    ASSERT_TRUE(bundle.ParseFromString(hex(body)));
    ASSERT_EQ(bundle.events_size(), 1);
    ASSERT_EQ(bundle.events(0).eventType_case(), pbEvents::Event::kProcess);
    const pbEvents::ProcessRecord& process = bundle.events(0).process();
    EXPECT_EQ(process.pid(), 4321u);
    EXPECT_EQ(process.pathid(), 65u);
    EXPECT_EQ(process.flags(), pbEvents::ProcessRecord::System | pbEvents::ProcessRecord::Compromised);
    EXPECT_EQ(process.cmdlineid(), 3u);
    EXPECT_FALSE(process.startedat().has_timestamp());
    EXPECT_FALSE(process.startedat().has_isnormal());
    EXPECT_EQ(process.startedat().value(), 133'485'408'000'000'000);
    EXPECT_EQ(process.processuniqueidentifier(), -2);
    EXPECT_EQ(process.umid().sha1(), std::string(20, '\x11'));
    EXPECT_FALSE(process.umid().has_sha256());
    EXPECT_FALSE(process.has_sha1());
    EXPECT_EQ(process.userinfo().usersidid(), 4u);
    EXPECT_EQ(process.userinfo().sidnameuse(), 1u);
    EXPECT_EQ(process.userinfo().usernameid(), 5u);
    EXPECT_FALSE(process.userinfo().has_userprincipalnameid());
    EXPECT_EQ(process.logonid(), 999u);
    EXPECT_TRUE(process.realstop());
    EXPECT_FALSE(process.has_stoppedat());
    EXPECT_FALSE(process.has_parentid());
}

TEST(GoldenBundleTest, MetadataOneofNegativeInt32AndRepeatedScalarsInBothEncodings)
{
    const char* const body = "1A 40 22 3E "  // events {metadata (case 4), 62 bytes}
                             "08 46 "        // pathId 70
                             "22 20 AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB "
                             "AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB AB "  // sha256
                             "F8 01 FF FF FF FF FF FF FF FF FF 01 "              // fileOrigin -1 (field 31)
                             "D2 01 0B "                                         // machoMetadata (field 26)
                             "08 01 "                                            //   isMachoProtected true
                             "12 07 18 07 18 07 1A 01 08";  //   signature info: signerCnId 7, 7, then packed [8]
    pbEvents::EventLog bundle;
    ASSERT_TRUE(bundle.ParseFromString(hex(body)));
    const pbEvents::MetadataRecord& metadata = bundle.events(0).metadata();
    EXPECT_EQ(metadata.pathid(), 70u);
    EXPECT_FALSE(metadata.has_sha1());
    EXPECT_EQ(metadata.sha256(), std::string(32, '\xAB'));
    EXPECT_EQ(metadata.fileorigin(), -1);
    ASSERT_EQ(metadata.moduleTypeMedatada_case(), pbEvents::MetadataRecord::kMachoMetadata);
    EXPECT_TRUE(metadata.machometadata().ismachoprotected());
    const auto& signerIds = metadata.machometadata().machofilesignatureinfo().signercnid();
    ASSERT_EQ(signerIds.size(), 3);
    EXPECT_EQ(signerIds[0], 7u);
    EXPECT_EQ(signerIds[1], 7u);
    EXPECT_EQ(signerIds[2], 8u);
    EXPECT_FALSE(metadata.machometadata().machofilesignatureinfo().has_userid());
}

TEST(GoldenBundleTest, NestedRepeatedRepliesNegativeInt64AndFullWidthUnsigned)
{
    const char* const body =
        "1A 2B B2 02 28 "                                   // dnsRecord (case 38), 40 bytes
        "08 07 10 00 "                                      //   requestId 7, replyCode 0
        "1A 0A 08 01 1A 06 12 04 5D B8 D8 22 "              //   reply {A, ipReply {addressV4 93.184.216.34}}
        "1A 16 08 1C 1A 12 1A 10 20 01 0D B8 00 00 00 00 "  //   reply {AAAA, ipReply {addressV6 2001:db8::1}}
        "00 00 00 00 00 00 00 01 "
        "1A 13 62 11 08 24 10 46 18 08 "                    // registry (case 12): opcode 36, pathId 70, valueSize 8
        "28 FB FF FF FF FF FF FF FF FF 01 "                 //   intValue -5
        "1A 14 8A 02 11 08 03 "                             // exploitDetectedAlarm (case 33): severity 3
        "10 FF FF FF FF 0F "                                //   targetProcessPid 0xFFFFFFFF
        "19 FF FF FF FF FF FF FF FF "                       //   targetProcessUniqueIdentifier -1
        "1A 23 9A 01 20 08 02 "                             // machineData (case 19): osFamilyId 2
        "3A 1C 0A 0A 08 80 A2 88 99 C3 A8 15 10 00 "        //   interface {mac {value 0x554433221100, eui64 false}
        "12 0E 0A 05 08 C0 D1 86 50 12 05 08 FF FF FF 07";  //     ipv4 {addr 0x0A01A8C0, mask 0x00FFFFFF}}
    pbEvents::EventLog bundle;
    ASSERT_TRUE(bundle.ParseFromString(hex(body)));
    ASSERT_EQ(bundle.events_size(), 4);

    const pbEvents::DnsRecord& dns = bundle.events(0).dnsrecord();
    EXPECT_EQ(dns.requestid(), 7u);
    EXPECT_TRUE(dns.has_replycode());
    ASSERT_EQ(dns.reply_size(), 2);
    EXPECT_EQ(dns.reply(0).replytype(), 1u);
    ASSERT_EQ(dns.reply(0).ipreply().address_case(), pbEvents::DnsRecord_IpDnsReply::kAddressV4);
    EXPECT_EQ(dns.reply(0).ipreply().addressv4(), hex("5D B8 D8 22"));
    EXPECT_EQ(dns.reply(1).replytype(), 28u);
    ASSERT_EQ(dns.reply(1).ipreply().address_case(), pbEvents::DnsRecord_IpDnsReply::kAddressV6);
    EXPECT_EQ(dns.reply(1).ipreply().addressv6(), hex("20 01 0D B8 00 00 00 00 00 00 00 00 00 00 00 01"));
    EXPECT_FALSE(dns.reply(1).has_stringreply());

    const pbEvents::RegistryRecord& registry = bundle.events(1).registry();
    EXPECT_EQ(registry.opcode(), 36u);
    EXPECT_EQ(registry.valuesize(), 8u);
    ASSERT_EQ(registry.value_case(), pbEvents::RegistryRecord::kIntValue);
    EXPECT_EQ(registry.intvalue(), -5);

    const pbEvents::ExploitDetectedAlarmRecord& exploit = bundle.events(2).exploitdetectedalarm();
    EXPECT_EQ(exploit.severity(), 3);
    EXPECT_EQ(exploit.targetprocesspid(), 0xFFFFFFFFu);
    EXPECT_EQ(exploit.targetprocessuniqueidentifier(), -1);

    const pbEvents::MachineDataRecord& machine = bundle.events(3).machinedata();
    EXPECT_EQ(machine.osfamilyid(), 2u);
    EXPECT_FALSE(machine.has_osarchitectureid());
    ASSERT_EQ(machine.interfacesdata_size(), 1);
    const auto& network = machine.interfacesdata(0);
    EXPECT_EQ(network.macaddress().value(), 0x554433221100u);
    EXPECT_TRUE(network.macaddress().has_eui64());
    EXPECT_FALSE(network.macaddress().eui64());
    ASSERT_EQ(network.ipv4addresses_size(), 1);
    EXPECT_EQ(network.ipv4addresses(0).address().addr(), 0x0A01A8C0u);
    EXPECT_EQ(network.ipv4addresses(0).mask().addr(), 0x00FFFFFFu);
}

TEST(GoldenBundleTest, DeprecatedTimeAndCasesBeyondTheSchema)
{
    const char* const body = "1A 0B 0A 09 09 00 80 3E D5 DE B1 9D 01 "  // timestamp {value 116444736000000000}
                             "1A 03 D8 05 01";                          // field 91 of Event: a newer agent's record
    pbEvents::EventLog bundle;
    ASSERT_TRUE(bundle.ParseFromString(hex(body)));
    ASSERT_EQ(bundle.events_size(), 2);
    EXPECT_EQ(bundle.events(0).timestamp().value(), 116'444'736'000'000'000);
    EXPECT_FALSE(bundle.events(0).timestamp().isnormal());
    EXPECT_EQ(bundle.events(1).eventType_case(), pbEvents::Event::EVENTTYPE_NOT_SET);
}

TEST(GoldenBundleTest, MissingRequiredFieldAnywhereFailsTheWholeBundle)
{
    struct Case
    {
        const char* name;
        const char* body;
        bool decodes;
    };
    const Case cases[] = {
        {"kill process with a complete cloud rule",
         "1A 2D E2 03 2A 0A 28 08 09 1A 24 "
         "0A 10 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 "
         "12 10 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02 02",
         true},
        {"cloud rule without ruleDefinitionUuid",
         "1A 1B E2 03 18 0A 16 08 09 1A 12 0A 10 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01 01", false},
        {"report incident grouped by 300 s", "1A 0A BA 04 07 12 05 12 03 08 AC 02", true},
        {"group by time without duration", "1A 07 BA 04 04 12 02 12 00", false},
        {"truncated body", "1A 0A BA 04 07 12 05 12 03 08 AC", false},
        {"empty body is an empty bundle", "", true},
    };
    for (const Case& c : cases)
    {
        const std::string body = hex(c.body);
        pbEvents::EventLog bundle;
        EXPECT_EQ(bundle.ParseFromString(body), c.decodes) << c.name;
        google::protobuf::Arena arena;
        auto* onArena = google::protobuf::Arena::CreateMessage<pbEvents::EventLog>(&arena);
        EXPECT_EQ(onArena->ParseFromString(body), c.decodes) << c.name;
    }

    // The failing bundles above are well-formed apart from the required field: only the strict check
    // refuses them.
    pbEvents::EventLog partial;
    ASSERT_TRUE(partial.ParsePartialFromString(hex("1A 07 BA 04 04 12 02 12 00")));
    EXPECT_FALSE(partial.IsInitialized());

    pbEvents::EventLog grouped;
    ASSERT_TRUE(grouped.ParseFromString(hex("1A 0A BA 04 07 12 05 12 03 08 AC 02")));
    const pbEvents::ActionParameterRecord& parameter = grouped.events(0).reportincidentrecord().actionparameter();
    ASSERT_EQ(parameter.parameter_case(), pbEvents::ActionParameterRecord::kGroupByTimeRecord);
    EXPECT_EQ(parameter.groupbytimerecord().duration(), 300u);
}

TEST(GoldenBundleTest, ArenaDecodeGivesTheSameMessage)
{
    google::protobuf::Arena arena;
    auto* bundle = google::protobuf::Arena::CreateMessage<pbEvents::EventLog>(&arena);
    ASSERT_TRUE(bundle->ParseFromString(hex(kContainerBundle)));
    pbEvents::EventLog onHeap;
    ASSERT_TRUE(onHeap.ParseFromString(hex(kContainerBundle)));
    EXPECT_EQ(bundle->SerializeAsString(), onHeap.SerializeAsString());
    EXPECT_EQ(bundle->GetArena(), &arena);
}

}  // namespace
