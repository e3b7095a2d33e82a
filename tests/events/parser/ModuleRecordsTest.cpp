/*
 * Builds small event bundles in memory, parses them and checks which module events each of the two
 * parser passes delivers and which refusals are reported. Every test fills a bundle builder with
 * records, hands its bytes to BundleParsing::run, then reads the collected events of firstPass and
 * secondPass and the reporter. Record order matters, because the timestamp and the current process
 * set by earlier records apply to those that follow. DLL loads and module drops are expected in
 * both passes, reputation in the first alone and origin URLs in the second alone, so the expected
 * refusal lists are doubled for the first group only.
 */
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/identifiers/UniqueModuleIdentifier.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/ModuleDropEvent.h"
#include "events/model/OpenProcessEvent.h"
#include "events/model/OriginUrlEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/ReferencedModuleEvent.h"
#include "events/model/RepunetEvent.h"
#include "proto/pbEvents/pbEvents.pb.h"
#include "support/BundleBuilder.h"
#include "support/BundleParsing.h"
#include "tests/events/parser/RecordFamilyBundle.h"

// The tests write the deprecated fields that older agents still send.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

namespace module_records_test
{

using record_family_testing::kBundleTime;
using record_family_testing::kOtherPid;
using record_family_testing::kPid;
using record_family_testing::kSecond;
using record_family_testing::kUnknownPathId;
using record_family_testing::kUnknownPid;
using record_family_testing::ProcessBundle;
using record_family_testing::refusals;
using record_family_testing::ticksOf;
using vqtest::BundleBuilder;
using vqtest::BundleParsing;

// The copy is bounded by the string, not by the array, so sha1Of must not return more bytes than
// the digest holds. The braces zero the digest first, so a shorter string would leave zero bytes
// at its end.
utils::UniqueModuleIdentifier::Sha1Digest sha1Digest(std::uint32_t seed)
{
    const std::string bytes = BundleBuilder::sha1Of(seed);
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// Works as sha1Digest does, with the same limit on the length of the seeded string. The same seed
// given to the builder and to this helper gives the value a parsed identifier is compared with.
utils::UniqueModuleIdentifier::Sha256Digest sha256Digest(std::uint32_t seed)
{
    const std::string bytes = BundleBuilder::sha256Of(seed);
    utils::UniqueModuleIdentifier::Sha256Digest digest{};
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// Covers a record with a full identifier and one with a bare SHA-1. The two are told apart by
// their position, so the loads must come out in record order.
TEST(ModuleRecordsTest, DllLoadNamesItsModuleToBothPassesBeforeItsEvent)
{
    ProcessBundle b;
    // Mixed case on purpose: the parsed path is expected in lower case and without its leading
    // backslash.
    const std::uint32_t dll = b.bundle.addPath(1, "\\Windows\\System32\\Kernel32.DLL");
    b.bundle
        .record([&](pbEvents::Event& e) {
            auto& d = *e.mutable_dllload();
            d.set_type(3);
            d.set_modulepathid(dll);
            // The bare hash uses seed 70 and the identifier seed 71, so the check on dllHash shows
            // that the identifier wins when a record has both.
            d.set_sha1(BundleBuilder::sha1Of(70));
            d.mutable_umid()->set_sha1(BundleBuilder::sha1Of(71));
            d.mutable_umid()->set_sha256(BundleBuilder::sha256Of(71));
            d.set_fakehash(true);
        })
        .record([&](pbEvents::Event& e) {
            auto& d = *e.mutable_dllload();
            d.set_type(1);
            d.set_modulepathid(dll);
            // With no identifier in the record, this bare SHA-1 becomes the module's identity,
            // with no SHA-256 beside it. The fake hash flag is left unset and must read as false.
            d.set_sha1(BundleBuilder::sha1Of(72));
        });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    for (const auto* pass : {&parsing.firstPass, &parsing.secondPass})
    {
        const auto loads = pass->ofType<events::DllLoadEvent>();
        ASSERT_EQ(loads.size(), 2u);
        // Each load follows the module reference of its own DLL.
        std::vector<const events::ReferencedModuleEvent*> references;
        // Walks the pass by index because ofType drops the events in between, and the point here
        // is which event stands directly before each load.
        for (std::size_t i = 0; i < pass->size(); ++i)
            if (dynamic_cast<const events::DllLoadEvent*>(&pass->at(i)))
            {
                // Guards the i - 1 below: the index is unsigned, so at zero it would wrap around
                // to a huge value.
                ASSERT_GT(i, 0u);
                const auto* reference = dynamic_cast<const events::ReferencedModuleEvent*>(&pass->at(i - 1));
                ASSERT_NE(reference, nullptr);
                references.push_back(reference);
            }
        ASSERT_EQ(references.size(), 2u);

        const events::DllLoadEvent& full = *loads[0];
        EXPECT_EQ(full.type, 3);
        EXPECT_EQ(full.dllPath.path.relativePath(), u"windows\\system32\\kernel32.dll");
        EXPECT_EQ(full.dllHash, utils::UniqueModuleIdentifier(sha1Digest(71), sha256Digest(71)));
        EXPECT_TRUE(full.fakeHash);
        ASSERT_TRUE(full.process);
        EXPECT_EQ(full.process->pid, kPid);
        EXPECT_EQ(ticksOf(full.timestamp), kBundleTime * kSecond);
        // The reference must agree with its load in hash, process and time, as it is what ties the
        // module to the process.
        EXPECT_EQ(references[0]->moduleIdentifier, full.dllHash);
        EXPECT_EQ(references[0]->process, full.process);
        EXPECT_EQ(references[0]->timestamp, full.timestamp);

        const events::DllLoadEvent& legacy = *loads[1];
        EXPECT_EQ(legacy.dllHash, utils::UniqueModuleIdentifier(sha1Digest(72), std::nullopt));
        EXPECT_FALSE(legacy.fakeHash);
        EXPECT_EQ(references[1]->moduleIdentifier, legacy.dllHash);
    }
    EXPECT_TRUE(refusals(parsing.reporter).empty());
}

// Five bad records give five messages in record order, and the whole list appears twice because
// each pass reports it again.
TEST(ModuleRecordsTest, DllLoadRefusals)
{
    const auto load = [](std::uint32_t pathId, std::string sha1) {
        return [pathId, sha1](pbEvents::Event& e) {
            e.mutable_dllload()->set_type(1);
            e.mutable_dllload()->set_modulepathid(pathId);
            e.mutable_dllload()->set_sha1(sha1);
        };
    };
    ProcessBundle b;
    // A bare hash of another width names no module: the record lacks its hash.
    b.bundle.record(load(b.image, BundleBuilder::sha1Of(1).substr(0, 19)));
    // A SHA-1 has 20 bytes, so these two records try 19 and 21, one on each side of the valid
    // width.
    b.bundle.record(load(b.image, BundleBuilder::sha1Of(1) + "x"));
    // An invalid SetProcessIdRecord leaves no current process; the path is looked at first.
    b.bundle.record([](pbEvents::Event& e) { e.mutable_processid(); });
    b.bundle.record(load(kUnknownPathId, BundleBuilder::sha1Of(1)));
    // Path and hash are valid here, so the missing process is the only reason left to refuse, and
    // the message says so.
    b.bundle.record(load(b.image, BundleBuilder::sha1Of(1)));

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    EXPECT_TRUE(parsing.secondPass.ofType<events::DllLoadEvent>().empty());
    EXPECT_TRUE(parsing.firstPass.ofType<events::DllLoadEvent>().empty());
    const std::vector<std::string> perPass = {"invalid DllLoadRecord", "invalid DllLoadRecord", "invalid SetPidRecord",
                                              "an unknown path id was found", "invalid DllLoadRecord: process info"};
    std::vector<std::string> bothPasses = perPass;
    // The range comes from perPass and not from bothPasses itself, since inserting a vector's own
    // elements by iterator is undefined behaviour.
    bothPasses.insert(bothPasses.end(), perPass.begin(), perPass.end());
    EXPECT_EQ(refusals(parsing.reporter), bothPasses);
}

// Three drops separate the steps: the first is complete, the second has an unknown path and the
// third a refused opcode. The second still yields a reference but no drop event, while the third
// yields neither.
TEST(ModuleRecordsTest, ModuleDropIsReferencedEvenWhenItsPathIsUnknown)
{
    const auto drop = [](std::uint32_t opcode, std::uint32_t pathId, std::uint32_t seed) {
        // Captures by value because the returned callable outlives this call's parameters.
        return [=](pbEvents::Event& e) {
            e.mutable_moduledrop()->set_opcode(opcode);
            e.mutable_moduledrop()->set_pathid(pathId);
            e.mutable_moduledrop()->mutable_umid()->set_sha256(BundleBuilder::sha256Of(seed));
        };
    };
    ProcessBundle b;
    const std::uint32_t target = b.bundle.addPath(1, "\\Temp\\payload.exe");
    b.bundle.record(drop(0, target, 1)).record(drop(0, kUnknownPathId, 2)).record(drop(1, target, 3));

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    for (const auto* pass : {&parsing.firstPass, &parsing.secondPass})
    {
        const auto drops = pass->ofType<events::ModuleDropEvent>();
        ASSERT_EQ(drops.size(), 1u);
        EXPECT_EQ(drops[0]->targetHash, utils::UniqueModuleIdentifier(std::nullopt, sha256Digest(1)));
        EXPECT_EQ(drops[0]->targetPath.path.relativePath(), u"temp\\payload.exe");
        EXPECT_EQ(drops[0]->process->pid, kPid);
        std::vector<utils::UniqueModuleIdentifier> referenced;
        for (const auto* reference : pass->ofType<events::ReferencedModuleEvent>())
            if (!reference->moduleIdentifier.sha1)  // the processes' own images carry a SHA-1
                referenced.push_back(reference->moduleIdentifier);
        // Seeds 1 and 2 appear and seed 3 does not: a bad opcode stops the record before its
        // module is referenced, a bad path only afterwards.
        EXPECT_EQ(referenced, (std::vector<utils::UniqueModuleIdentifier>{{std::nullopt, sha256Digest(1)},
                                                                          {std::nullopt, sha256Digest(2)}}));
    }
    const std::vector<std::string> perPass = {"an unknown path id was found", "an invalid opcode (1) was found"};
    std::vector<std::string> bothPasses = perPass;
    bothPasses.insert(bothPasses.end(), perPass.begin(), perPass.end());
    EXPECT_EQ(refusals(parsing.reporter), bothPasses);
}

// Uses a bare BundleBuilder without a process, so these records must be accepted with no current
// process and their events carry none.
TEST(ModuleRecordsTest, ReputationIsReadInTheFirstPassAndOriginInTheSecond)
{
    BundleBuilder bundle;
    const std::uint32_t url = bundle.addString("https://downloads.test/Setup.exe");
    bundle.timestamp(kBundleTime)
        .record([](pbEvents::Event& e) {
            e.mutable_repunet()->mutable_umid()->set_sha256(BundleBuilder::sha256Of(5));
            e.mutable_repunet()->set_reputation(9);
        })
        .record([](pbEvents::Event& e) {
            auto& r = *e.mutable_repunet();
            r.set_sha1(BundleBuilder::sha1Of(6));
            r.set_age(1);
            r.set_status(2);
            // 1 << 33 is 8589934592, which does not fit in 32 bits; a narrowed volume would read
            // as 0.
            r.set_volume(1ull << 33);
        })
        .record([](pbEvents::Event& e) { e.mutable_repunet()->set_reputation(1); })
        .record([&](pbEvents::Event& e) {
            e.mutable_originurl()->set_urlid(url);
            e.mutable_originurl()->set_sha1(BundleBuilder::sha1Of(7));
        })
        .record([&](pbEvents::Event& e) { e.mutable_originurl()->set_sha1(BundleBuilder::sha1Of(7)); });

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(bundle.bytes()));
    EXPECT_TRUE(parsing.secondPass.ofType<events::RepunetEvent>().empty());
    EXPECT_TRUE(parsing.firstPass.ofType<events::OriginUrlEvent>().empty());

    const auto reputations = parsing.firstPass.ofType<events::RepunetEvent>();
    ASSERT_EQ(reputations.size(), 2u);
    EXPECT_EQ(reputations[0]->moduleIdentifier, utils::UniqueModuleIdentifier(std::nullopt, sha256Digest(5)));
    ASSERT_TRUE(reputations[0]->cloudData);
    // The members are compared by position: age, reputation, status and volume come first, and
    // neither record fills the fifth. A field missing from the record stays nullopt instead of
    // becoming 0.
    EXPECT_EQ(*reputations[0]->cloudData,
              (cloudutils::CloudData{std::nullopt, 9u, std::nullopt, std::nullopt, std::nullopt}));
    EXPECT_FALSE(reputations[0]->process);
    EXPECT_EQ(ticksOf(reputations[0]->timestamp), kBundleTime * kSecond);
    EXPECT_EQ(reputations[1]->moduleIdentifier, utils::UniqueModuleIdentifier(sha1Digest(6), std::nullopt));
    EXPECT_EQ(*reputations[1]->cloudData, (cloudutils::CloudData{1u, std::nullopt, 2u, 1ull << 33, std::nullopt}));
    // Each record has reputation data of its own.
    EXPECT_NE(reputations[0]->cloudData, reputations[1]->cloudData);

    const auto origins = parsing.secondPass.ofType<events::OriginUrlEvent>();
    ASSERT_EQ(origins.size(), 1u);
    EXPECT_EQ(origins[0]->url, u"https://downloads.test/Setup.exe");
    EXPECT_EQ(origins[0]->executableHash, utils::UniqueModuleIdentifier(sha1Digest(7), std::nullopt));
    EXPECT_FALSE(origins[0]->process);

    // One line for each bad record, not two, because each kind is read in a single pass. The first
    // lacks any module hash, the second its URL id.
    EXPECT_EQ(refusals(parsing.reporter),
              (std::vector<std::string>{"invalid RepunetRecord", "invalid OriginUrlRecord"}));
}

// The first record is complete. The others have an unknown target, no access rights, or follow a
// switch to an unknown pid, and none of them may produce an event.
TEST(ModuleRecordsTest, OpenProcessNeedsBothProcesses)
{
    ProcessBundle b;
    const auto open = [](std::int64_t target) {
        return [target](pbEvents::Event& e) {
            // All bits set in the signed field; the event holds the same bits unsigned,
            // 0xFFFFFFFF.
            e.mutable_openprocessrecord()->set_processaccessrights(-1);
            e.mutable_openprocessrecord()->set_targetprocesspid(target);
        };
    };
    // Only the low 32 bits of the wide pid field name the process.
    b.bundle.record(open((std::int64_t{7} << 32) | kOtherPid))
        .record(open(kUnknownPid))
        .record([](pbEvents::Event& e) { e.mutable_openprocessrecord()->set_targetprocesspid(kOtherPid); })
        .pid(kUnknownPid)
        .record(open(kOtherPid));

    BundleParsing parsing;
    ASSERT_TRUE(parsing.run(b.bundle.bytes()));
    const auto opened = parsing.secondPass.ofType<events::OpenProcessEvent>();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0]->accessRights, 0xFFFFFFFFu);
    EXPECT_EQ(opened[0]->process->pid, kPid);
    ASSERT_TRUE(opened[0]->targetProcess);
    EXPECT_EQ(opened[0]->targetProcess->pid, kOtherPid);
    const std::string unknownPid = "an invalid pid (" + std::to_string(kUnknownPid) + ") was found.";
    // The switch to the unknown pid and the open record after it add one line between them, the
    // last one.
    EXPECT_EQ(refusals(parsing.reporter),
              (std::vector<std::string>{unknownPid, "invalid OpenProcessRecord", unknownPid}));
}

}  // namespace module_records_test

#pragma GCC diagnostic pop
