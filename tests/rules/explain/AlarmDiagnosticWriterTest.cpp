/*
 * Pins the text that explains an alarm: modules, reputation, processes, events and the rule that
 * fired. The first group of tests checks the functions that turn one record into text; the second
 * checks the writer, which looks modules up in a cache and appends block after block to one
 * string. The fake cache answers from maps that a test fills, and a module with no entry shows up
 * as a note that there is no data. Since text piles up in a writer, a test that wants a clean
 * start creates another one. Expected strings are mostly exact, so a changed separator or field
 * order breaks them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "common/utils/TextConversion.h"
#include "events/model/DllLoadEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/TcpIpEvent.h"
#include "events/model/WmiExecutionEvent.h"
#include "rules/conditions/PropertyComparator.h"
#include "rules/explain/AlarmDiagnosticWriter.h"
#include "rules/explain/ModuleDescriptionText.h"
#include "rules/model/Rule.h"
#include "support/NullModuleInfoCache.h"
#include "tests/rules/conditions/FakePropertiesProvider.h"

using events::BaseEvent;
using events::DllLoadEvent;
using events::FileTarget;
using events::PrefixedPath;
using events::ProcessInfo;
using events::TcpIpEvent;
using events::WmiExecutionEvent;

namespace
{

// What the cache knows, per module; every other operation is unused here.
class FakeModuleInfoCache : public vqtest::NullModuleInfoCache
{
public:
    using vqtest::NullModuleInfoCache::getModuleMetadata;
    using vqtest::NullModuleInfoCache::getModuleRepunet;

    // Tests fill these maps directly, and a module without an entry is unknown to the cache.
    std::unordered_map<utils::UniqueModuleIdentifier, da::ModuleMetadataPtr> metadata;
    std::unordered_map<utils::UniqueModuleIdentifier, cloudutils::CloudDataPtr> reputation;
    std::unordered_map<utils::UniqueModuleIdentifier, da::ModuleTagSet> tags;
    std::unordered_map<utils::UniqueModuleIdentifier, std::uint8_t> safeFlags;

    da::ModuleMetadataPtr getModuleMetadata(const utils::UniqueModuleIdentifier& id) override
    {
        return find(metadata, id);
    }
    // The two time outputs are ignored, so a caller finds them unchanged.
    cloudutils::CloudDataPtr getModuleRepunet(const utils::UniqueModuleIdentifier& id, SteadyTime*,
                                              utils::TimePoint*) override
    {
        return find(reputation, id);
    }
    // Keeps a module without an entry apart from one whose tag set is empty: the first gives no
    // value, the second an empty set.
    std::optional<da::ModuleTagSet> getModuleTags(const utils::UniqueModuleIdentifier& id) override
    {
        const auto found = tags.find(id);
        return found == tags.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<std::uint8_t> getModuleSafeFlag(const utils::UniqueModuleIdentifier& id) override
    {
        const auto found = safeFlags.find(id);
        return found == safeFlags.end() ? std::nullopt : std::optional(found->second);
    }

private:
    // Works for maps whose values can be made from a null pointer, as the two shared pointer maps
    // can. Tags and flags have no null value, which is why they do their own lookup and return an
    // optional.
    template <typename Map>
    static typename Map::mapped_type find(const Map& map, const utils::UniqueModuleIdentifier& id)
    {
        const auto found = map.find(id);
        return found == map.end() ? nullptr : found->second;
    }
    // A question that ends up here throws, so a description that starts asking the cache for
    // something else fails its test instead of working with an invented answer.
    void unanswered(const char* question) override
    {
        throw std::logic_error(std::string(question) + " is not used by the description");
    }
};

// Sets the first and the last of the 20 digest bytes. The first tells modules apart, and the last
// shows that the text runs to the digest's end. There is no SHA-256.
utils::UniqueModuleIdentifier sha1Module(std::uint8_t first)
{
    utils::UniqueModuleIdentifier::Sha1Digest digest{};
    digest[0] = first;
    digest[19] = 0xAB;
    return utils::UniqueModuleIdentifier(std::optional(digest), std::nullopt);
}

// The text expected for sha1Module with the same argument: 2 hex digits, 36 zeros and AB make 40
// characters. For 1 it starts with 01.
std::string sha1Text(std::uint8_t first)
{
    return fmt::format("{:02X}{}AB", first, std::string(36, '0'));
}

// What follows the Sha1 field when nothing else is known. Sender, receiver and subject of the
// email print as empty text, while the other missing fields print NONE. Two tests share it, so a
// new metadata field has to be added here in its printed position.
const std::string kEmptyMetadataTail =
    "Sha256 = NONE, Md5 = NONE, packerName = NONE, sfxName = NONE, originEmailSender = , originEmailReceiver = , "
    "originEmailSubject = , originEmailReceived = NONE, originParentSha1 = NONE, fileOrigin = NONE, "
    "whitelistType = NONE, fileSize = NONE, processSignerName = NONE, processSignType = NONE, moduleFlags = NONE, "
    "lastNearMissReport = NONE, foreskScore = NONE, moduleTypeMetaData = NONE";

TEST(ModuleDescriptionTextTest, MetadataText)
{
    const da::ModuleMetadata empty(
        utils::UniqueModuleIdentifier(std::optional(utils::UniqueModuleIdentifier::Sha1Digest{}), std::nullopt));
    // An all-zero digest of the module itself prints as a null mark; the same digest as the
    // parent, further down, prints as 40 zeros.
    EXPECT_EQ(rules::moduleMetadataText(empty), "Sha1 = <null>, " + kEmptyMetadataTail);

    da::ModuleMetadata full(sha1Module(1));
    // The 14 bytes not listed are zero, so the text is DEAD followed by 28 zeros.
    full.md5 = std::array<std::uint8_t, 16>{0xde, 0xad};
    full.packerName = u"UPX";
    full.originEmailSender = u"a@b";
    // A second has 10,000,000 ticks, so this is 1.5 seconds after the epoch, and the half second
    // is cut off in the text.
    full.originEmailReceivedAt = utils::TimePoint(utils::Ticks(15'000'000));
    full.originParent =
        utils::UniqueModuleIdentifier(std::optional(utils::UniqueModuleIdentifier::Sha1Digest{}), std::nullopt);
    full.fileOrigin = 0;
    // Prints as None, whereas the value 2 set further down has a name of its own.
    full.whitelistType = 7;
    full.fileSize = 1234;
    full.signerName = u"Signer \u00e9";
    full.signatureType = 50;
    full.moduleFlags = 0x100;
    // One tick short of the next second. The expected text still ends in :20, which shows that
    // fractions are cut and not rounded.
    full.lastNearMissReport = utils::TimePoint(utils::Ticks(1'700'000'000LL * 10'000'000 + 9'999'999));
    full.foreskScore = 3;
    da::PEMetadata pe;
    pe.emulationStatus = 2;
    pe.fileVersionInfo.companyName = u"Co";
    // Sets which kind of module is described. One company name is filled in, and the other version
    // fields must print as NONE.
    full.moduleTypeMetadata = pe;
    EXPECT_EQ(rules::moduleMetadataText(full),
              "Sha1 = " + sha1Text(1) +
                  ", Sha256 = NONE, Md5 = DEAD0000000000000000000000000000, packerName = UPX, "
                  "sfxName = NONE, originEmailSender = a@b, originEmailReceiver = , originEmailSubject = , "
                  "originEmailReceived = 1970-01-01 00:00:01, originParentSha1 = " +
                  std::string(40, '0') +
                  ", fileOrigin = RDP, whitelistType = None, fileSize = 1234, processSignerName = Signer \xc3\xa9, "
                  "processSignType = Unknown, moduleFlags = 0x100, lastNearMissReport = 2023-11-14 22:13:20, "
                  "foreskScore = 3, moduleTypeMetaData = PEMetadata = (emulationStatus = 2, fileVersionInfo = "
                  "(companyName = Co, fileDescription = NONE, productName = NONE, fileVersion = NONE, productVersion = "
                  "NONE, internalName = NONE, originalFileName = NONE))");

    da::MachoMetadata macho;
    // A value of false prints as false and must not be mistaken for a missing one, which is what
    // the unset signature id next to it shows.
    macho.isMachoProtected = false;
    full.moduleTypeMetadata = macho;
    full.whitelistType = 2;
    full.signatureType = 75;
    const std::string text = rules::moduleMetadataText(full);
    EXPECT_NE(text.find("whitelistType = Repunet"), std::string::npos);
    EXPECT_NE(text.find("processSignType = Adhoc"), std::string::npos);
    EXPECT_NE(text.find("moduleTypeMetaData = MachoMetadata = (machoIsProtected = false, signatureId = NONE)"),
              std::string::npos);

    // The calendar range of the times: 1969-12-31 12:00:00 to 3001-01-19 21:59:59 UTC.
    full.lastNearMissReport = utils::TimePoint(utils::Ticks(-43'200LL * 10'000'000));
    EXPECT_NE(rules::moduleMetadataText(full).find("lastNearMissReport = 1969-12-31 12:00:00"), std::string::npos);
    full.lastNearMissReport = utils::TimePoint(utils::Ticks(32'536'850'399LL * 10'000'000));
    EXPECT_NE(rules::moduleMetadataText(full).find("lastNearMissReport = 3001-01-19 21:59:59"), std::string::npos);
    full.lastNearMissReport = utils::TimePoint(utils::Ticks(32'536'850'400LL * 10'000'000));
    EXPECT_THROW(rules::moduleMetadataText(full), fmt::format_error);
    full.lastNearMissReport = utils::TimePoint(utils::Ticks(-43'201LL * 10'000'000));
    EXPECT_THROW(rules::moduleMetadataText(full), fmt::format_error);
}

// Metadata from an agent whose alternative could not be set is described as none, never thrown on.
TEST(ModuleDescriptionTextTest, MetadataWithoutAlternativeReadsNone)
{
    struct Unreadable
    {
        // Throws in the middle of the conversion, which is how the test makes setting the
        // alternative fail.
        operator da::PEMetadata() const { throw std::runtime_error("unreadable"); }
    };
    da::ModuleMetadata metadata(sha1Module(1));
    // The old alternative is already destroyed when the conversion throws, so the variant is left
    // holding nothing.
    EXPECT_THROW(metadata.moduleTypeMetadata.emplace<da::PEMetadata>(Unreadable{}), std::runtime_error);
    // The standard permits this state but does not promise it, so the test makes sure of it before
    // relying on it.
    ASSERT_TRUE(metadata.moduleTypeMetadata.valueless_by_exception());
    std::string text;
    EXPECT_NO_THROW(text = rules::moduleMetadataText(metadata));
    EXPECT_TRUE(text.ends_with("moduleTypeMetaData = NONE")) << text;
}

TEST(ModuleDescriptionTextTest, ReputationText)
{
    EXPECT_EQ(rules::reputationText({}),
              "age = NONE, reputation = NONE, status = NONE, volume = NONE, vqReputation = NONE, vqPopularity = NONE");
    cloudutils::CloudData data;
    data.age = 10;
    data.reputation = 3;
    data.status = 0;
    data.volume = 1000;
    // Two values are derived. With status 0 a reputation of 3 becomes 7, and the volume of 1000
    // becomes popularity 4.
    EXPECT_EQ(rules::reputationText(data),
              "age = 10, reputation = 3, status = 0, volume = 1000, vqReputation = 7, vqPopularity = 4");
    data.status = 1;
    // The status alone changes the result: the same reputation of 3 gives 9 with status 1 and 1
    // with status 129.
    EXPECT_EQ(rules::vqReputationOf(data), 9);
    data.status = 129;
    EXPECT_EQ(rules::vqReputationOf(data), 1);
    data.reputation.reset();
    // Without a reputation there is nothing to derive from, even though the status is still set.
    EXPECT_EQ(rules::vqReputationOf(data), std::nullopt);
    EXPECT_EQ(rules::vqPopularityOf(0), 0u);
    // Powers of ten count upwards: 1 gives 1, 10 gives 2, and 1,000,000,000 gives 10.
    EXPECT_EQ(rules::vqPopularityOf(1), 1u);
    EXPECT_EQ(rules::vqPopularityOf(10), 2u);
    EXPECT_EQ(rules::vqPopularityOf(1'000'000'000), 10u);
    EXPECT_EQ(rules::vqPopularityOf(10'000'000'000), 11u);
    // A volume between two powers is not rounded to a neighbour: 999 gives 11, not 3 or 4.
    EXPECT_EQ(rules::vqPopularityOf(999), 11u);
}

class AlarmDiagnosticWriterTest : public ::testing::Test
{
protected:
    // Fills the process that the tests describe. Its module is not put into the cache, so its
    // metadata and reputation blocks report no data.
    AlarmDiagnosticWriterTest()
    {
        process->pid = 42;
        process->imageIdentity = sha1Module(1);
        process->imagePath = PrefixedPath(0, u"c:\\windows\\cmd.exe");
        process->commandLine = u"cmd /c dir";
        process->integrityLevel = 8192;
        process->owner.sid = u"S-1-5-18";
        process->owner.userName = u"SYSTEM";
        process->owner.sidNameUse = 1;
    }

    FakeModuleInfoCache cache;
    // The callback supplies the line for an event together with its line break. Members are built
    // in the order they are declared, so the cache is ready before the writer receives it.
    rules::AlarmDiagnosticWriter writer{cache, [](const BaseEvent&) { return std::string("<event line>\n"); }};
    std::shared_ptr<ProcessInfo> process = std::make_shared<ProcessInfo>();
    utils::TimePoint time{};
};

TEST_F(AlarmDiagnosticWriterTest, ModuleAndReputationBlocks)
{
    const auto module = sha1Module(2);
    writer.describeModule(module, "T");
    writer.describeReputation(module, "R");
    // Blocks are appended without a separator. A caller that wants a new line puts it into the
    // title, as the second half of this test does.
    EXPECT_EQ(writer.text(), "T - no MetaDataR - no Repunet");

    // Created before the cache is filled, yet its text shows the new entries, so the lookup
    // happens when a block is described. The empty callback is fine here because no event is
    // described.
    rules::AlarmDiagnosticWriter known(cache, {});
    cache.metadata[module] = da::makeSharedModuleMetadata(da::ModuleMetadata(module));
    // Inserted as b, a but expected as a, b: the tags are printed in sorted order.
    cache.tags[module] = {u"b", u"a"};
    cache.safeFlags[module] = 1;
    cache.reputation[module] = std::make_shared<const cloudutils::CloudData>();
    known.describeModule(module, "T");
    known.describeReputation(module, "\nR");
    EXPECT_EQ(known.text(), "T:\nSha1 = " + sha1Text(2) + ", " + kEmptyMetadataTail +
                                ", safeFlag = true, tags = {a, b}\nR:\nage = NONE, reputation = NONE, status = NONE, "
                                "volume = NONE, vqReputation = NONE, vqPopularity = NONE");

    cache.tags.erase(module);
    cache.safeFlags.erase(module);
    rules::AlarmDiagnosticWriter untagged(cache, {});
    untagged.describeModule(module, "T");
    // A module without a tag entry prints an empty pair of braces, while a missing flag prints
    // NONE.
    EXPECT_NE(untagged.text().find(", safeFlag = NONE, tags = {}"), std::string::npos);
}

TEST_F(AlarmDiagnosticWriterTest, ProcessAndParents)
{
    // One call gives three blocks: the process itself, then the metadata and the reputation of its
    // executable, both titled after the process.
    writer.describeProcess(process.get(), "Event process");
    EXPECT_EQ(writer.text(),
              "Event process:\nprocessID = 42, sha1 = " + sha1Text(1) +
                  ", sha256 = NONE, fakeHash = false, systemProcess = false, integrityLevel = INTEGRITY_LEVEL_MEDIUM, "
                  "sid = S-1-5-18, username = SYSTEM, userprincipalname = , sidNameUse = 1, imagePath = "
                  "\"c:\\windows\\cmd.exe\", currentDirPath = \"\", commandLine = cmd /c dir, lnkPath = \"\"\n\n"
                  "Event process executable MetaData - no MetaData\n\nEvent process executable Repunet - no Repunet");

    rules::AlarmDiagnosticWriter parents(cache, {});
    parents.describeParentProcesses(nullptr);
    EXPECT_EQ(parents.text(), "No parent processes");

    auto grandParent = std::make_shared<ProcessInfo>();
    process->parent = grandParent;
    rules::AlarmDiagnosticWriter chain(cache, {});
    // The process passed in is itself number 0, and the numbering goes on along the parent links.
    // To describe only the ancestors of a process, pass its parent.
    chain.describeParentProcesses(process.get());
    EXPECT_EQ(chain.text().find("Parent process - 0:\nprocessID = 42"), 0u);
    EXPECT_NE(chain.text().find("\n\nParent process - 1:\nprocessID = 0, sha1 = NONE"), std::string::npos);
    // A blank line follows each parent, the last one included.
    EXPECT_EQ(chain.text().substr(chain.text().size() - 2), "\n\n");

    rules::AlarmDiagnosticWriter none(cache, {});
    none.describeProcess(nullptr, "Event target process");
    // A missing process still gets its title, so the reader can see that there was none.
    EXPECT_EQ(none.text(), "Event target process - NONE");
}

TEST_F(AlarmDiagnosticWriterTest, EventsWithModulesAndEnclosedProcesses)
{
    // This event yields just its own line, with no module block and no process block after it.
    TcpIpEvent connection(process, time, 0, u"host");
    writer.describeEvent(connection);
    EXPECT_EQ(writer.text(), "Event:\n<event line>\n");

    rules::AlarmDiagnosticWriter dll(cache, [](const BaseEvent&) { return std::string("line\n"); });
    DllLoadEvent load(process, time, 0, FileTarget(), sha1Module(3), false);
    dll.describeEvent(load);
    // Neither block found data, but both titles are there, and the text ends with a line break.
    EXPECT_EQ(dll.text(), "Event:\nline\n\nEvent module metadata - no MetaData\n\nEvent module Repunet - no Repunet\n");

    rules::AlarmDiagnosticWriter wmi(cache, [](const BaseEvent&) { return std::string("line\n"); });
    WmiExecutionEvent execution(process, time);
    // The client process is set and the target is not. The checks below expect a block for the
    // first and no mention at all of the second, unlike a direct call with a null process, which
    // prints NONE.
    execution.clientProcess = process;
    wmi.describeEvent(execution);
    const std::string& text = wmi.text();
    EXPECT_EQ(text.find("Event:\nline\n\nEvent client process:\nprocessID = 42"), 0u);
    EXPECT_EQ(text.find("Event target process"), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(AlarmDiagnosticWriterTest, RuleDefinition)
{
    // Declared before the conditions, which keep a pointer to it, so it is destroyed after them.
    vqtest::FakePropertiesProvider provider{u"ProcessInfo", {{u"Count", rules::PT_Integer}}};
    rules::ConditionTable conditions;
    conditions.push_back(std::make_unique<rules::PropertyComparator<rules::PT_Integer, rules::EComparisonOperator::Is>>(
        &provider, 0, 5));
    std::u16string printed;
    // The condition prints its own line here, and the expected text is built around it. The test
    // thus checks the blocks of the rule without depending on the wording of a condition.
    conditions[0]->print(conditions, 0, printed);
    const std::string line = utils::toUtf8(printed);

    rules::OperationConditionTable table;
    // Conditions are named by their index in the table above, so 0 is the one comparator, and it
    // is used in each block.
    table.processCondition = 0;
    table.ancestorSteps.push_back({0, false, 1});
    // An index of -1 means there is no condition, and the step is left out. It takes no number
    // either: the step after it is printed as Ancestor#1.
    table.ancestorSteps.push_back({-1, false, 3});
    // A unique step prints the word unique, and its distance of -1 does not appear.
    table.ancestorSteps.push_back({0, true, -1});
    table.operationLists[static_cast<std::size_t>(rules::EOperationType::LoadDLL)].push_back({0, 0});
    // Also without a condition, so the LoadDLL block holds one line and not two.
    table.operationLists[static_cast<std::size_t>(rules::EOperationType::LoadDLL)].push_back({-1, 0});
    // The table is moved into the rule and must not be used after this.
    rules::Rule rule(rules::RuleId{std::int32_t{17}}, rules::RuleId{std::int32_t{17}}, rules::RuleMetadata(),
                     std::move(table), 0, false);
    writer.describeRuleDefinition(rule, conditions, "Rule");
    EXPECT_EQ(writer.text(), "Rule: 17\nProcess {\n" + line + "}\nAncestor#0 distance=1 {\n" + line +
                                 "}\nAncestor#1 unique {\n" + line + "}\nLoadDLL {\n" + line + "}\n");
}

}  // namespace
