/*
 * Checks how the parser turns metadata and machine data records into events, down to missing,
 * legacy and malformed fields. MetadataRun and MachineDataRun build a bundle with one record,
 * parse it in their constructors and gather the resulting first-pass events, so a test passes a
 * callback that fills the record and then reads the outcome. The callback also gets the builder,
 * because texts are sent as ids that addString hands out. The gathered pointers refer to events
 * held by the run's own parsing member, so a run must stay alive while they are read. Refused
 * records leave ok true and log an error; a time that cannot be converted makes the whole parse
 * fail.
 */
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/reporting/IReporting.h"
#include "db/access/ModuleMetadata.h"
#include "events/model/MachineDataEvent.h"
#include "events/model/MetadataEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// Old agents still send the deprecated fields (legacy origin, version parts, file times); so do the tests.
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

// Unity builds merge the test files of this folder: their helpers keep to a namespace of their own.
namespace metadata_records_test
{

using vqtest::BundleBuilder;
using vqtest::BundleParsing;

// Parsed times are compared in ticks of 100 nanoseconds, of which a second has ten million.
constexpr std::int64_t kTicksPerSecond = 10'000'000;
constexpr std::int64_t kBundleSeconds = 1'700'000'000;
constexpr std::uint32_t kUnknownPathId = BundleBuilder::kDefaultMinPathId + 500;

// Turns the first N bytes of a string into an array, for digests of different widths. The text
// must have at least N bytes, as nothing checks its length; longer text is cut off.
template <std::size_t N>
std::array<std::uint8_t, N> bytesOf(const std::string& text)
{
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i)
        out[i] = static_cast<std::uint8_t>(text[i]);
    return out;
}

// Gives the raw tick count since 1970, so that a time can be compared with seconds *
// kTicksPerSecond.
std::int64_t ticksOf(utils::TimePoint time)
{
    return time.time_since_epoch().count();
}

// The first-pass metadata events of a bundle that holds one MetadataRecord filled by `fill`.
struct MetadataRun
{
    // Starts from a record that is valid by itself, with a known path and a SHA-1, so a test
    // states just what differs.
    explicit MetadataRun(const std::function<void(BundleBuilder&, pbEvents::MetadataRecord&)>& fill)
    {
        const std::uint32_t path = bundle.addPath(1, "\\Program Files\\App\\app.exe");
        bundle.timestamp(kBundleSeconds).record([&](pbEvents::Event& e) {
            auto* r = e.mutable_metadata();
            r->set_pathid(path);
            r->set_sha1(BundleBuilder::sha1Of(1));
            // Runs after the defaults are set, so a case can clear or replace the path and the
            // hash.
            fill(bundle, *r);
        });
        // Stored instead of asserted: the fatal gtest macros return from the function and cannot
        // be used in a constructor, and one test expects the parse to fail.
        ok = parsing.run(bundle.bytes());
        for (const auto* event : parsing.firstPass.ofType<events::MetadataEvent>())
            events.push_back(event);
    }

    // at() throws when no event came out, which gtest reports as a failure of the test instead of
    // reading past the end.
    const da::ModuleMetadata& metadata() const { return *events.at(0)->metadata; }

    BundleBuilder bundle;
    BundleParsing parsing;
    bool ok = false;
    // Points to events held by parsing and owns nothing.
    std::vector<const events::MetadataEvent*> events;
};

// Sends nearly every field with a distinct value, so that a mix-up between two fields shows up in
// the checks.
TEST(MetadataRecordsTest, MetadataRecordFillsEveryItemItCarries)
{
    MetadataRun run([](BundleBuilder& b, pbEvents::MetadataRecord& r) {
        r.set_sha256(BundleBuilder::sha256Of(1));
        // An MD5 has 16 bytes, so a 20-byte SHA-1 text is cut to that width to stand in for one.
        r.set_md5(BundleBuilder::sha1Of(5).substr(0, 16));
        // The low 32 bits of this size are all zero: a parser that kept 32 bits would report 0.
        r.set_filesize(std::uint64_t{5} << 32);
        r.set_fileorigin(-2);
        r.set_processsignernameid(b.addString("Example Software Ltd"));
        r.set_processsigntype(1);
        r.set_packernameid(b.addString("UPX"));
        r.set_sfxnameid(b.addString("7z"));
        r.set_whitelisttype(4);
        r.set_moduleflags(0x100);
        r.set_originemailsender(b.addString("a@example.org"));
        r.set_originemailsubject(b.addString("invoice"));
        r.mutable_originemailreceivedat()->mutable_timestamp()->set_seconds(kBundleSeconds - 3600);
        r.set_originemailreceived(1);  // the legacy field yields to the new one
        // Only the SHA-256 is set, so the parsed parent must come out without a SHA-1.
        r.mutable_originparentumid()->set_sha256(BundleBuilder::sha256Of(9));
        r.mutable_lastnearmissreport()->mutable_timestamp()->set_seconds(kBundleSeconds - 60);
        r.set_foreskscore(93);
        r.set_certsha1(BundleBuilder::sha1Of(3));
        r.set_pathsourcefield(2);
        auto* pe = r.mutable_pemetadata();
        pe->set_emulationstatus(7);
        pe->mutable_fileversioninfo()->set_companynameid(b.addString("Example"));
        // Id 0 is sent on purpose, while the file description is never set: the first must give an
        // empty text and the second no text at all.
        pe->mutable_fileversioninfo()->set_productversionid(0);
    });
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_TRUE(run.parsing.secondPass.ofType<events::MetadataEvent>().empty()) << "metadata is a first-pass record";
    const events::MetadataEvent& event = *run.events[0];
    // The bundle has no process record; metadata describes a file and does not need one.
    EXPECT_FALSE(event.process);
    // The record has no time of its own here, so the event shows the time of the bundle.
    EXPECT_EQ(ticksOf(event.timestamp), kBundleSeconds * kTicksPerSecond);
    EXPECT_EQ(event.filePath.path.relativePath(), u"program files\\app\\app.exe");
    EXPECT_EQ(event.pathSourceField, 2);

    const da::ModuleMetadata& m = run.metadata();
    EXPECT_EQ(m.identifier, utils::UniqueModuleIdentifier(bytesOf<20>(BundleBuilder::sha1Of(1)),
                                                          bytesOf<32>(BundleBuilder::sha256Of(1))));
    EXPECT_EQ(m.md5, bytesOf<16>(BundleBuilder::sha1Of(5)));
    EXPECT_EQ(m.fileSize, std::uint64_t{5} << 32);
    EXPECT_EQ(m.fileOrigin, -2);
    EXPECT_EQ(m.signerName, u"Example Software Ltd");
    EXPECT_EQ(m.signatureType, 80) << "the agent's type 1 is a valid signature";
    EXPECT_EQ(m.packerName, u"UPX");
    EXPECT_EQ(m.sfxName, u"7z");
    EXPECT_EQ(m.whitelistType, 4u);
    EXPECT_EQ(m.moduleFlags, 0x100u);
    EXPECT_EQ(m.originEmailSender, u"a@example.org");
    // The receiver was not sent. An e-mail text that is missing reads as empty, whereas a missing
    // signer name stays unset, as the next test shows.
    EXPECT_EQ(m.originEmailReceiver, u"");
    EXPECT_EQ(m.originEmailSubject, u"invoice");
    ASSERT_TRUE(m.originEmailReceivedAt);
    // An hour before the bundle, taken from the new field. Had the legacy value 1 won, this would
    // be one second after 1970.
    EXPECT_EQ(ticksOf(*m.originEmailReceivedAt), (kBundleSeconds - 3600) * kTicksPerSecond);
    EXPECT_EQ(m.originParent, utils::UniqueModuleIdentifier(std::nullopt, bytesOf<32>(BundleBuilder::sha256Of(9))));
    ASSERT_TRUE(m.lastNearMissReport);
    EXPECT_EQ(ticksOf(*m.lastNearMissReport), (kBundleSeconds - 60) * kTicksPerSecond);
    EXPECT_EQ(m.foreskScore, 93u);
    EXPECT_EQ(m.certSha1, bytesOf<20>(BundleBuilder::sha1Of(3)));
    // get_if returns null when the variant holds another kind of metadata, hence the fatal check
    // before the fields are read.
    const auto* pe = std::get_if<da::PEMetadata>(&m.moduleTypeMetadata);
    ASSERT_NE(pe, nullptr);
    EXPECT_EQ(pe->emulationStatus, 7u);
    EXPECT_EQ(pe->fileVersionInfo.companyName, u"Example");
    EXPECT_EQ(pe->fileVersionInfo.productVersion, u"") << "a present id 0 is an empty text";
    EXPECT_FALSE(pe->fileVersionInfo.fileDescription);
    EXPECT_TRUE(run.parsing.linesAt(ReportingLevel::Error).empty());
}

// An item that is unusable is left out without refusing the record: the event still comes out with
// whatever is sound.
TEST(MetadataRecordsTest, MetadataRecordLeavesOutWhatItLacksOrCannotHold)
{
    MetadataRun run([](BundleBuilder&, pbEvents::MetadataRecord& r) {
        r.set_fileorigin(3);                       // positive origins are no origins
        r.set_originemailreceived(1'700'000'000);  // legacy seconds
        // No umid is set for the parent, so this legacy hash has to be used for it.
        r.set_originparentsha1(BundleBuilder::sha1Of(4));
        r.set_md5("short");  // a digest of another width is no digest
        // With 21 bytes this is one too long. Together with the short MD5 it shows that both
        // directions are dropped, and that a long digest is not cut to fit.
        r.set_certsha1(BundleBuilder::sha1Of(3) + "x");
    });
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.events.size(), 1u);
    const da::ModuleMetadata& m = run.metadata();
    EXPECT_FALSE(m.fileOrigin);
    ASSERT_TRUE(m.originEmailReceivedAt);
    // The legacy seconds in ticks: 1,700,000,000 * 10,000,000.
    EXPECT_EQ(ticksOf(*m.originEmailReceivedAt), 17'000'000'000'000'000);
    EXPECT_EQ(m.originParent, utils::UniqueModuleIdentifier(bytesOf<20>(BundleBuilder::sha1Of(4)), std::nullopt));
    EXPECT_FALSE(m.md5);
    EXPECT_FALSE(m.certSha1);
    EXPECT_EQ(m.originEmailSender, u"");
    EXPECT_EQ(m.originEmailReceiver, u"");
    EXPECT_EQ(m.originEmailSubject, u"");
    EXPECT_FALSE(m.signerName);
    EXPECT_FALSE(m.lastNearMissReport);
    // With neither PE nor Mach-O data sent, the variant stays at its empty alternative.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(m.moduleTypeMetadata));
    EXPECT_EQ(run.events[0]->pathSourceField, 1) << "a path unless the agent says otherwise";
}

// Signature information is kept when it names a signer, even without a user id, and is left out
// when it has neither. The Mach-O metadata around it exists in both cases.
TEST(MetadataRecordsTest, MachoSignatureInformationNeedsAUserOrASigner)
{
    MetadataRun withSigners([](BundleBuilder& b, pbEvents::MetadataRecord& r) {
        auto* macho = r.mutable_machometadata();
        macho->set_ismachoprotected(true);
        macho->set_signatureid(b.addString("com.example.app"));
        macho->mutable_machofilesignatureinfo()->add_signercnid(b.addString("Developer ID Application: Example"));
        macho->mutable_machofilesignatureinfo()->add_signercnid(b.addString("Example Root CA"));
    });
    ASSERT_TRUE(withSigners.ok);
    const auto* macho = std::get_if<da::MachoMetadata>(&withSigners.metadata().moduleTypeMetadata);
    ASSERT_NE(macho, nullptr);
    EXPECT_EQ(macho->isMachoProtected, true);
    EXPECT_EQ(macho->signature, u"com.example.app");
    ASSERT_TRUE(macho->fileSignatureInfo);
    EXPECT_FALSE(macho->fileSignatureInfo->userId);
    // The names are kept as a set, so their order in the record is lost and a repeated name would
    // count once.
    EXPECT_EQ(macho->fileSignatureInfo->signerCommonNames,
              (std::set<std::u16string>{u"Developer ID Application: Example", u"Example Root CA"}));

    MetadataRun empty([](BundleBuilder&, pbEvents::MetadataRecord& r) {
        // Calling the mutable accessors is enough to make both messages present, though nothing is
        // set in them.
        r.mutable_machometadata()->mutable_machofilesignatureinfo();
    });
    ASSERT_TRUE(empty.ok);
    const auto* bare = std::get_if<da::MachoMetadata>(&empty.metadata().moduleTypeMetadata);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->fileSignatureInfo);
    EXPECT_FALSE(bare->isMachoProtected);
}

// A record needs a path that can be found and at least one hash of the right width. The first case
// shows that a SHA-256 alone is enough.
TEST(MetadataRecordsTest, MetadataRecordWithoutAUsableHashOrKnownPathIsRefused)
{
    using Fill = std::function<void(BundleBuilder&, pbEvents::MetadataRecord&)>;
    struct Case
    {
        const char* name;
        Fill fill;
        std::string expected;  // empty: accepted
    };
    const std::string invalid = "invalid MetadataRecord, event type MetadataRecord(4), build number (0).";
    // The callbacks undo the defaults that MetadataRun sets. The short SHA-1 has 19 of its 20
    // bytes and counts as no hash, so it gets the same error as sending neither.
    const Case cases[] = {
        {"sha256 alone", [](auto&, auto& r) { r.clear_sha1(), r.set_sha256(BundleBuilder::sha256Of(2)); }, ""},
        {"neither hash", [](auto&, auto& r) { r.clear_sha1(); }, invalid},
        {"only a short sha1", [](auto&, auto& r) { r.set_sha1(BundleBuilder::sha1Of(1).substr(0, 19)); }, invalid},
        {"no path", [](auto&, auto& r) { r.clear_pathid(); }, invalid},
        {"unknown path", [](auto&, auto& r) { r.set_pathid(kUnknownPathId); },
         "an unknown path id was found, event type MetadataRecord(4), build number (0)."},
    };
    for (const Case& c : cases)
    {
        MetadataRun run(c.fill);
        ASSERT_TRUE(run.ok) << c.name;
        // An accepted record gives one event and a refused one gives none; run.ok is true either
        // way.
        EXPECT_EQ(run.events.size(), c.expected.empty() ? 1u : 0u) << c.name;
        const auto errors = run.parsing.linesAt(ReportingLevel::Error);
        if (c.expected.empty())
            EXPECT_TRUE(errors.empty()) << c.name;
        else
            EXPECT_EQ(errors, std::vector<std::string>{c.expected}) << c.name;
    }
}

// A refused record is merely skipped, but a time that cannot be converted stops the parse of the
// whole bundle, so ok is false here.
TEST(MetadataRecordsTest, NearMissReportBefore1970FailsTheBundle)
{
    MetadataRun run([](BundleBuilder&, pbEvents::MetadataRecord& r) {
        r.mutable_lastnearmissreport()->set_value(116444736000000000 - 1);  // a file time one tick before 1970
    });
    EXPECT_FALSE(run.ok);
    EXPECT_TRUE(run.parsing.reporter.contains("Given timestamp couldn't be parsed"));
}

// A bundle with one MachineDataRecord, walked as the pipeline does.
struct MachineDataRun
{
    // Sets no defaults, unlike MetadataRun: the record holds just what the callback puts in. An
    // empty record would therefore be a case of its own.
    explicit MachineDataRun(const std::function<void(BundleBuilder&, pbEvents::MachineDataRecord&)>& fill)
    {
        bundle.timestamp(kBundleSeconds).record([&](pbEvents::Event& e) { fill(bundle, *e.mutable_machinedata()); });
        ok = parsing.run(bundle.bytes());
        for (const auto* event : parsing.firstPass.ofType<events::MachineDataEvent>())
            events.push_back(event);
    }

    BundleBuilder bundle;
    BundleParsing parsing;
    bool ok = false;
    std::vector<const events::MachineDataEvent*> events;
};

// Adds one complete interface with a MAC address, an IPv4 address with its mask and an IPv6
// address. The refusal cases start from it and remove single parts, so it must stay valid by
// itself.
void addInterface(pbEvents::MachineDataRecord& r)
{
    auto* nic = r.add_interfacesdata();
    nic->mutable_macaddress()->set_value(0x0000'5E00'5301);
    // Has to be sent even when false: a MAC address without this flag is refused.
    nic->mutable_macaddress()->set_eui64(false);
    auto* v4 = nic->add_ipv4addresses();
    v4->mutable_address()->set_addr(0x0100'000A);  // 10.0.0.1 as the agent's OS packs it
    // Packed like the address, lowest byte first: the bytes FF FF FF 00 are the mask
    // 255.255.255.0.
    v4->mutable_mask()->set_addr(0x00FF'FFFF);
    auto* v6 = nic->add_ipv6addresses();
    // The two halves of 2001:db8::1, each as a 64-bit number with its first byte on top.
    v6->mutable_address()->set_high(0x2001'0DB8'0000'0000);
    v6->mutable_address()->set_low(1);
}

// Checks the event and also a side effect: after the record is read, the parser itself knows the
// family of the operating system.
TEST(MetadataRecordsTest, MachineDataDescribesTheComputerAndTellsTheBundleItsFamily)
{
    MachineDataRun run([](BundleBuilder& b, pbEvents::MachineDataRecord& r) {
        r.set_osfamilyid(2);
        r.set_osarchitectureid(1);
        r.set_osversionid(b.addString("6.1.0"));
        r.set_osnameid(b.addString("Debian GNU/Linux 12"));
        r.set_osisserver(true);
        addInterface(r);
        // Too large for 16 bits, which is the width of a version part in the event: 70000 - 65536
        // = 4464.
        r.mutable_endpointversion()->set_major(70000);
        r.mutable_endpointversion()->set_minor(2);
        r.mutable_endpointversion()->set_build(345);
        r.set_hipsversionuser(11);
        r.set_hipsversionkernel(12);
        r.mutable_hipsfirstseen()->mutable_timestamp()->set_seconds(kBundleSeconds - 86400);
        r.set_scannerversion(3);
    });
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.events.size(), 1u);
    EXPECT_TRUE(run.parsing.secondPass.ofType<events::MachineDataEvent>().empty()) << "a first-pass record";
    const events::MachineDataEvent& event = *run.events[0];
    EXPECT_FALSE(event.process);
    ASSERT_TRUE(event.machineInfo);
    const events::MachineInfo& info = *event.machineInfo;
    EXPECT_EQ(info.osFamily, 2u);
    EXPECT_EQ(info.osArchitecture, 1u);
    EXPECT_EQ(info.osVersion, "6.1.0");
    EXPECT_EQ(info.osName, "Debian GNU/Linux 12");
    EXPECT_TRUE(info.isServer);
    ASSERT_EQ(info.interfaces.size(), 1u);
    EXPECT_EQ(info.interfaces[0].macAddress, (events::MacAddress{0x0000'5E00'5301, false}));
    // The IPv4 address and mask are passed on exactly as packed, without swapping bytes.
    EXPECT_EQ(info.interfaces[0].ipv4Addresses,
              (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0x0100'000A, 0x00FF'FFFF}}));
    // Fatal, since the next check indexes the first address.
    ASSERT_EQ(info.interfaces[0].ipv6Addresses.size(), 1u);
    // The two halves come out as 16 bytes in network order, high half first, so the 1 of the low
    // half ends up in the last byte.
    EXPECT_EQ(info.interfaces[0].ipv6Addresses[0],
              (std::array<std::uint8_t, 16>{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(event.endpointVersion, (std::array<std::uint16_t, 4>{4464, 2, 345, 0})) << "the low 16 bits";
    EXPECT_EQ(event.hipsVersionUser, 11u);
    EXPECT_EQ(event.hipsVersionKernel, 12u);
    EXPECT_EQ(ticksOf(event.hipsFirstSeen), (kBundleSeconds - 86400) * kTicksPerSecond);
    EXPECT_EQ(event.scannerVersion, 3u);
    // Asked of the parser and not of the event.
    EXPECT_EQ(run.parsing.parser.operatingSystemFamily(), std::optional<std::uint32_t>(2));
    EXPECT_TRUE(run.parsing.linesAt(ReportingLevel::Error).empty());
}

// Two runs show the fallbacks: first a family with legacy version parts and no name, then a record
// without any family.
TEST(MetadataRecordsTest, MachineDataFallsBackToTheLegacyVersionAndTheFamilyName)
{
    MachineDataRun run([](BundleBuilder&, pbEvents::MachineDataRecord& r) {
        r.set_osfamilyid(3);
        r.set_osversionpart0_deprecated(10);
        r.set_osversionpart1_deprecated(0);
        r.set_osversionpart2_deprecated(2);
        r.set_osversionpart3_deprecated(1);
        r.set_hipsversionkernel(12);  // without the user-mode version no HIPS data counts
    });
    ASSERT_TRUE(run.ok);
    ASSERT_EQ(run.events.size(), 1u);
    const events::MachineDataEvent& event = *run.events[0];
    ASSERT_TRUE(event.machineInfo);
    EXPECT_EQ(event.machineInfo->osVersion, "10.0.2.1");
    // No name id was sent, so the name is derived from family 3.
    EXPECT_EQ(event.machineInfo->osName, "Any");
    EXPECT_FALSE(event.machineInfo->isServer);
    EXPECT_EQ(event.hipsVersionUser, 0u);
    EXPECT_EQ(event.hipsVersionKernel, 0u);
    // With the HIPS data ignored, the first-seen time stays at tick 0 and does not take the
    // record's time.
    EXPECT_EQ(ticksOf(event.hipsFirstSeen), 0);

    // The family decides whether there is machine information at all; the scanner version and the
    // HIPS data are kept without it.
    MachineDataRun withoutFamily([](BundleBuilder&, pbEvents::MachineDataRecord& r) {
        r.set_scannerversion(8);
        r.set_hipsversionuser(1);  // without its first-seen time the record's own time stands in
    });
    ASSERT_TRUE(withoutFamily.ok);
    ASSERT_EQ(withoutFamily.events.size(), 1u);
    EXPECT_FALSE(withoutFamily.events[0]->machineInfo);
    EXPECT_EQ(withoutFamily.events[0]->scannerVersion, 8u);
    EXPECT_EQ(ticksOf(withoutFamily.events[0]->hipsFirstSeen), kBundleSeconds * kTicksPerSecond);
    EXPECT_EQ(withoutFamily.parsing.parser.operatingSystemFamily(), std::nullopt);
}

// One unsound part refuses the whole record: no event comes out and exactly one error is logged,
// naming that part.
TEST(MetadataRecordsTest, MachineDataWithUnsupportedOrMalformedPartsIsRefused)
{
    using Fill = std::function<void(pbEvents::MachineDataRecord&)>;
    struct Case
    {
        const char* name;
        Fill fill;
        std::string expected;
        // Whether the parser still learned the family from the refused record, which depends on
        // how far it got before the error.
        bool familyKept;
    };
    // Family 0 is valid, so the error of a case comes from the part it damages. Call it first in a
    // case: it creates interface 0, which mutable_interfacesdata(0) needs.
    const auto withFamily = [](pbEvents::MachineDataRecord& r) {
        r.set_osfamilyid(0);
        addInterface(r);
    };
    // The texts are compared exactly, including the space before the comma in the architecture
    // message. The interface cases expect no family although family 0 was sent, so the parser
    // records it only after the interfaces have been read.
    const Case cases[] = {
        {"family 4", [](auto& r) { r.set_osfamilyid(4); },
         "Obtained 'ID of OS family' is not supported. Obtained: 4, Max supported: 3", false},
        {"architecture 2", [](auto& r) { r.set_osfamilyid(0), r.set_osarchitectureid(2); },
         "Obtained 'ID of OS architecture' is not supported. Obtained: 2 , Max supported: 1", false},
        {"interface without a MAC address", [&](auto& r) { withFamily(r), r.add_interfacesdata(); },
         "invalid InterfaceData in MachineDataRecord", false},
        {"MAC address without eui64",
         [&](auto& r) { withFamily(r), r.add_interfacesdata()->mutable_macaddress()->set_value(1); },
         "invalid MacAddress in MachineDataRecord", false},
        {"IPv4 address without its mask",
         [&](auto& r) { withFamily(r), r.mutable_interfacesdata(0)->mutable_ipv4addresses(0)->clear_mask(); },
         "invalid IPv4Address in MachineDataRecord", false},
        {"IPv4 mask without its value",
         [&](auto& r) {
             // The mask message remains present and just its number is cleared, so a check for the
             // presence of the mask alone would let this record pass.
             withFamily(r), r.mutable_interfacesdata(0)->mutable_ipv4addresses(0)->mutable_mask()->clear_addr();
         },
         "invalid IPv4Address in MachineDataRecord", false},
        {"IPv6 address without its low half",
         [&](auto& r) {
             withFamily(r), r.mutable_interfacesdata(0)->mutable_ipv6addresses(0)->mutable_address()->clear_low();
         },
         "invalid IPv6Address in MachineDataRecord", false},
        {"IPv6 entry without an address",
         [&](auto& r) { withFamily(r), r.mutable_interfacesdata(0)->add_ipv6addresses(); },
         "invalid IPv6Address in MachineDataRecord", false},
        // The family was sound before the version was looked at.
        {"endpoint version without build",
         [&](auto& r) {
             // Major and minor are set and build is not, so an incomplete version is refused
             // rather than filled up with 0.
             withFamily(r);
             r.mutable_endpointversion()->set_major(1);
             r.mutable_endpointversion()->set_minor(2);
         },
         "invalid EndpointVersion in MachineDataRecord", true},
    };
    for (const Case& c : cases)
    {
        // Adapts the callback: these cases send no texts and have no use for the builder.
        MachineDataRun run([&](BundleBuilder&, pbEvents::MachineDataRecord& r) { c.fill(r); });
        ASSERT_TRUE(run.ok) << c.name;
        EXPECT_TRUE(run.events.empty()) << c.name;
        const auto errors = run.parsing.linesAt(ReportingLevel::Error);
        ASSERT_EQ(errors.size(), 1u) << c.name;
        EXPECT_EQ(errors[0], c.expected + ", event type MachineDataRecord(19), build number (0).") << c.name;
        // Checked after the refusal, as the family outlives the record that brought it.
        EXPECT_EQ(run.parsing.parser.operatingSystemFamily().has_value(), c.familyKept) << c.name;
    }
}

}  // namespace metadata_records_test
