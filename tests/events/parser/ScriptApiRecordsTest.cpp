#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "events/model/AmsiTriggerEvent.h"
#include "events/model/BehavioralEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/SystemApiCallEvent.h"
#include "events/parser/ScriptApiRecords.h"
#include "events/schema/AmsiContentDecoder.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"

// Named, so that the helpers of the test files of one unity batch stay apart.
namespace script_api_records_test
{
namespace
{

using events::AmsiTriggerEvent;
using events::BehavioralEvent;
using events::SystemApiCallEvent;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

constexpr std::int64_t kBundleTime = 1'700'000'000;
constexpr std::int64_t kTicksPerSecond = 10'000'000;

// A key of the tests' own; the real one is configuration shared with the agents.
const std::string kTestKey = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNO";
// Encoded with Python: each UTF-16 code unit XOR ord(key[i % 51]), big-endian bytes, base64.b64encode.
const char* const kEncodedMimikatz = "AHkAXwBEAFwAXwBQABsAegBRAFQACAAJAAIAEAAfAEYASgAsABwABwAbAC8AHwALAAsAAw==";
const char16_t* const kMimikatz = u"Invoke-Mimikatz -DumpCreds";

// A parsing set-up with the content key configured and a bundle whose process 100 is current.
struct ScriptBundle
{
    ScriptBundle()
    {
        parsing.parser.setScriptContentDecoder(&decoder);
        const std::uint32_t image = bundle.addPath(1, "\\powershell.exe");
        bundle.timestamp(kBundleTime).process(100, image, kBundleTime - 60).pid(100);
    }

    bundle::AmsiContentDecoder decoder{kTestKey};
    BundleBuilder bundle;
    BundleParsing parsing;
};

TEST(ScriptApiRecordsTest, AmsiRecordBecomesAnEventWithItsScriptNamesAndHashes)
{
    ScriptBundle s;
    const std::uint32_t encoded = s.bundle.addString(kEncodedMimikatz);
    const std::uint32_t plain = s.bundle.addString("Write-Host 'ignored'");
    const std::uint32_t app = s.bundle.addString("PowerShell_C:\\Windows\\powershell.exe_10.0.19041.1");
    const std::uint32_t name = s.bundle.addString("C:\\Users\\admin\\run.ps1");
    s.bundle
        .record([&](pbEvents::Event& e) {
            pbEvents::AmsiTriggerRecord& r = *e.mutable_amsitriggerrecord();
            r.set_encodedcontentid(encoded);
            r.set_scriptcontentid(plain);
            r.set_scriptappnameid(app);
            r.set_scriptnameid(name);
            r.set_scriptsha1(BundleBuilder::sha1Of(7));
            r.set_scriptsha256(BundleBuilder::sha256Of(7));
        })
        .record([&](pbEvents::Event& e) {
            pbEvents::AmsiTriggerRecord& r = *e.mutable_amsitriggerrecord();
            r.set_scriptcontentid(plain);
            // Hashes of another width are treated as absent.
            r.set_scriptsha1(BundleBuilder::sha1Of(7).substr(0, 19));
            r.set_scriptsha256(BundleBuilder::sha256Of(7) + "x");
        });

    ASSERT_TRUE(s.parsing.run(s.bundle.bytes()));

    const auto amsi = s.parsing.secondPass.ofType<AmsiTriggerEvent>();
    ASSERT_EQ(amsi.size(), 2u);
    const AmsiTriggerEvent& full = *amsi[0];
    ASSERT_TRUE(full.process);
    EXPECT_EQ(full.process->pid, 100u);
    EXPECT_EQ(full.timestamp.time_since_epoch().count(), kBundleTime * kTicksPerSecond);
    EXPECT_EQ(full.scriptContent.text(), kMimikatz) << "the encoded content wins over the plain one";
    EXPECT_EQ(full.scriptApplication, u"PowerShell_C:\\Windows\\powershell.exe_10.0.19041.1");
    EXPECT_EQ(full.scriptName, u"C:\\Users\\admin\\run.ps1");
    ASSERT_TRUE(full.scriptHash.sha1);
    EXPECT_EQ(std::string(full.scriptHash.sha1->begin(), full.scriptHash.sha1->end()), BundleBuilder::sha1Of(7));
    ASSERT_TRUE(full.scriptHash.sha256);
    EXPECT_EQ(std::string(full.scriptHash.sha256->begin(), full.scriptHash.sha256->end()), BundleBuilder::sha256Of(7));

    const AmsiTriggerEvent& bare = *amsi[1];
    EXPECT_EQ(bare.scriptContent.text(), u"Write-Host 'ignored'");
    EXPECT_EQ(bare.scriptApplication, u"");
    EXPECT_EQ(bare.scriptName, u"");
    EXPECT_TRUE(bare.scriptHash.empty());
}

TEST(ScriptApiRecordsTest, EqualScriptsShareOneStoredText)
{
    ScriptBundle s;
    const std::uint32_t encoded = s.bundle.addString(kEncodedMimikatz);
    const std::uint32_t plain = s.bundle.addString("Invoke-Mimikatz -DumpCreds");
    s.bundle.record([&](pbEvents::Event& e) { e.mutable_amsitriggerrecord()->set_encodedcontentid(encoded); })
        .record([&](pbEvents::Event& e) { e.mutable_amsitriggerrecord()->set_scriptcontentid(plain); });

    ASSERT_TRUE(s.parsing.run(s.bundle.bytes()));

    const auto amsi = s.parsing.secondPass.ofType<AmsiTriggerEvent>();
    ASSERT_EQ(amsi.size(), 2u);
    EXPECT_EQ(amsi[0]->scriptContent.text().data(), amsi[1]->scriptContent.text().data());
}

TEST(ScriptApiRecordsTest, AmsiRecordsThatCannotBeReadAreRefused)
{
    struct Case
    {
        const char* name;
        std::optional<std::string> encoded;  // the text of encodedContentId
        bool configureKey;
        std::string line;  // empty: the record is read
    };
    const Case cases[] = {
        {"a character outside the alphabet", "AHkA*wBEAFwA", true,
         "invalid encoded script content, event type AmsiTriggerRecord(44), build number (0)."},
        // 24 bits: the first code unit takes 16, the second would need a fifth character.
        {"four characters end inside a code unit", "AHkA", true, "invalid encoded script content"},
        {"three characters give one code unit", "AHE=", true, ""},
        {"no content key configured", kEncodedMimikatz, false, "invalid encoded script content"},
        {"neither content field", std::nullopt, true,
         "invalid AmsiTriggerRecord, event type AmsiTriggerRecord(44), build number (0)."},
    };
    for (const Case& c : cases)
    {
        ScriptBundle s;
        if (!c.configureKey)
            s.parsing.parser.setScriptContentDecoder(nullptr);
        const std::uint32_t encoded = c.encoded ? s.bundle.addString(*c.encoded) : 0;
        s.bundle.record([&](pbEvents::Event& e) {
            pbEvents::AmsiTriggerRecord& r = *e.mutable_amsitriggerrecord();
            if (c.encoded)
                r.set_encodedcontentid(encoded);
            else
                r.set_scriptnameid(encoded);
        });
        ASSERT_TRUE(s.parsing.run(s.bundle.bytes())) << c.name;
        const auto amsi = s.parsing.secondPass.ofType<AmsiTriggerEvent>();
        if (c.line.empty())
        {
            ASSERT_EQ(amsi.size(), 1u) << c.name;
            EXPECT_EQ(amsi[0]->scriptContent.text(), u"A") << c.name;
        }
        else
        {
            EXPECT_TRUE(amsi.empty()) << c.name;
            EXPECT_TRUE(s.parsing.reporter.contains(c.line)) << c.name;
        }
    }
}

// Without a current process an AMSI record is dropped before its fields are judged.
TEST(ScriptApiRecordsTest, RecordsWithoutTheirProcessProduceNothing)
{
    ScriptBundle s;
    s.bundle.pid(55)
        .record([](pbEvents::Event& e) { e.mutable_amsitriggerrecord(); })
        .record([](pbEvents::Event& e) { e.mutable_systemapicallrecord()->set_type(1); })
        .record([](pbEvents::Event& e) { e.mutable_behavioraleventrecord()->set_type(9); });

    ASSERT_TRUE(s.parsing.run(s.bundle.bytes()));

    EXPECT_TRUE(s.parsing.secondPass.ofType<AmsiTriggerEvent>().empty());
    EXPECT_TRUE(s.parsing.secondPass.ofType<SystemApiCallEvent>().empty());
    EXPECT_TRUE(s.parsing.secondPass.ofType<BehavioralEvent>().empty());
    EXPECT_TRUE(s.parsing.reporter.contains("an invalid pid (55) was found."));
    EXPECT_FALSE(s.parsing.reporter.contains("invalid AmsiTriggerRecord"));
}

TEST(ScriptApiRecordsTest, ApiCallAndBehaviourRecordsKeepTheirTypes)
{
    ScriptBundle s;
    s.bundle.record([](pbEvents::Event& e) { e.mutable_systemapicallrecord()->set_type(65536 + 3); })
        .record([](pbEvents::Event& e) { e.mutable_systemapicallrecord()->set_type(21845); })
        .record([](pbEvents::Event& e) { e.mutable_systemapicallrecord(); })
        .record([](pbEvents::Event& e) { e.mutable_behavioraleventrecord()->set_type(9); })
        .record([](pbEvents::Event& e) { e.mutable_behavioraleventrecord()->set_type(0xFFFFFFFF); })
        .record([](pbEvents::Event& e) { e.mutable_behavioraleventrecord(); });

    ASSERT_TRUE(s.parsing.run(s.bundle.bytes()));

    const auto calls = s.parsing.secondPass.ofType<SystemApiCallEvent>();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0]->type, 3) << "only the low 16 bits name the call";
    EXPECT_EQ(calls[1]->type, 21845);
    ASSERT_TRUE(calls[0]->process);
    EXPECT_EQ(calls[0]->process->pid, 100u);
    EXPECT_EQ(calls[0]->timestamp.time_since_epoch().count(), kBundleTime * kTicksPerSecond);
    EXPECT_TRUE(s.parsing.reporter.contains(
        "invalid SystemApiCallRecord, event type SystemApiCallRecord(69), build number (0)."));

    const auto behaviours = s.parsing.secondPass.ofType<BehavioralEvent>();
    ASSERT_EQ(behaviours.size(), 2u);
    EXPECT_EQ(behaviours[0]->behaviorType, 9u);
    EXPECT_EQ(behaviours[1]->behaviorType, 0xFFFFFFFFu);
    ASSERT_TRUE(behaviours[0]->process);
    EXPECT_TRUE(s.parsing.reporter.contains(
        "invalid BehavioralEventRecord, event type BehavioralEventRecord(73), build number (0)."));
}

// The code-unit rule, checked against texts whose bits were counted by hand: n digits carry 6n bits,
// and a text is whole when fewer than 6 bits are left after its last complete code unit.
TEST(ScriptApiRecordsTest, EncodedContentMustHoldWholeCodeUnits)
{
    const bundle::AmsiContentDecoder decoder(kTestKey);
    struct Case
    {
        std::u16string encoded;
        std::optional<std::u16string> content;
    };
    const Case cases[] = {
        {u"", u""},
        {u"AHE=", u"A"},  // 3 digits, 18 bits: one unit, 2 spare bits dropped
        {u"AHE", u"A"},
        {u"AHE==", u"A"},
        {u"A", std::nullopt},                                   // 6 bits
        {u"AH", std::nullopt},                                  // 12 bits
        {u"AHkA", std::nullopt},                                // 24 bits: the second unit needs a fifth digit
        {u"AHkAXw", u"In"},                                     // 36 bits: two units, 4 spare bits
        {u"AHkAXwBE", std::u16string(kMimikatz).substr(0, 3)},  // 48 bits: three units
        {u"AHkAXwB", std::nullopt},                             // 42 bits
        {u"AH*", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(events::decodeScriptContent(decoder, c.encoded), c.content)
            << std::string(c.encoded.begin(), c.encoded.end());
}

}  // namespace
}  // namespace script_api_records_test
