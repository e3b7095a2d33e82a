/*
 * Exercises the flood prevention handler: timed mute decisions, hashes of exclusion definitions,
 * forbidden rules and the cache of rule families. A scripted flood area supplies the data and
 * notes what it was asked, so the tests can check both the answers and the reads that were made or
 * spared. The handler loads from the area when created with a supplier and again on refresh, while
 * family lookups take the area as an argument. Time moves by explicit steps, which makes the exact
 * end of a decision testable.
 */
#include "rules/alarms/FloodPreventionHandler.h"

#include "common/config/ConfigurationManager.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/IAlarmFloodData.h"
#include "support/FakeTimeSource.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/support/FakeAlarmFloodData.h"

#include <gtest/gtest.h>

#include <boost/uuid/string_generator.hpp>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using rules::FloodPreventionHandler;

// The flood area as the handler reads it: each exclusion's families and each rule's family answered
// per id, the UUIDs asked for kept; the rest from the script.
class ScriptedFlood : public vqtest::FakeAlarmFloodData
{
public:
    std::optional<std::int32_t> getRuleFamilyIdFromRuleId(std::int32_t ruleId) override
    {
        // The result is dropped, but the call is needed: it counts the read in the script and lets
        // a scripted refusal throw before the map is consulted.
        FakeAlarmFloodData::getRuleFamilyIdFromRuleId(ruleId);
        if (families.count(ruleId) != 0)
            return families.at(ruleId);
        return std::nullopt;
    }
    std::vector<sql_common::RuleIds> getRuleIdsFamilyIdsByUuids(const std::vector<boost::uuids::uuid>& uuids) override
    {
        // Noted first, so a request is on record even if the base call throws.
        askedUuids.push_back(uuids);
        return FakeAlarmFloodData::getRuleIdsFamilyIdsByUuids(uuids);
    }
    std::vector<std::int32_t> getExclusionRuleFamilyIds(std::int32_t exclusionId) override
    {
        FakeAlarmFloodData::getExclusionRuleFamilyIds(exclusionId);
        askedExclusions.push_back(exclusionId);
        // An exclusion without an entry gets an empty family list, which indexing also adds to the
        // map.
        return exclusionFamilies[exclusionId];
    }

    std::map<std::int32_t, std::int32_t> families;
    std::map<std::int32_t, std::vector<std::int32_t>> exclusionFamilies;
    std::vector<std::vector<boost::uuids::uuid>> askedUuids;
    std::vector<std::int32_t> askedExclusions;
};

// The handler over a fake of the flood area; none when a test hands no supplier.
class FloodPreventionHandlerTest : public ::testing::Test
{
protected:
    std::unique_ptr<FloodPreventionHandler> makeHandler(const std::string& ini,
                                                        da::DataAreaSupplier<da::IAlarmFloodData> supplier = {})
    {
        // Opening the stream truncates the file, so a second handler in the same test sees its own
        // settings alone.
        std::ofstream(dir.path() / "VqServer.ini") << ini;
        configuration = std::make_unique<utils::ConfigurationManager>(log, dir.path() / "VqServer.ini",
                                                                      utils::ConfigurationManager::Role::Server);
        return rules::createFloodPreventionHandler(log, *configuration, std::move(supplier), time);
    }

    da::DataAreaSupplier<da::IAlarmFloodData> flooded()
    {
        // The same fake is handed out on every call, so answers or refusals scripted after the
        // handler was made take effect at its next refresh.
        return [this] { return std::shared_ptr<da::IAlarmFloodData>(flood); };
    }

    vqtest::TempDir dir{"vq-floodhandler"};
    vqtest::RecordingReporter log{Debug};
    std::unique_ptr<utils::ConfigurationManager> configuration;
    vqtest::FakeTimeSource time{utils::TimePoint(utils::Ticks{5'000'000'000'000})};
    std::shared_ptr<ScriptedFlood> flood = std::make_shared<ScriptedFlood>();
};

TEST_F(FloodPreventionHandlerTest, MuteDecisionsHoldUntilStrictlyBeforeTheirEnd)
{
    auto handler = makeHandler("");
    EXPECT_FALSE(handler->getMuteDecision(42));
    // The return value tells whether the decision is new: true here, false below where an existing
    // one for 42 is overwritten. The 100 ticks count from the current time.
    EXPECT_TRUE(handler->setMuteDecision(42, utils::Ticks{100}, 1));
    EXPECT_EQ(handler->getMuteDecision(42), std::optional<std::uint8_t>(1));
    EXPECT_FALSE(handler->setMuteDecision(42, utils::Ticks{100}, 2));  // replaced
    EXPECT_EQ(handler->getMuteDecision(42), std::optional<std::uint8_t>(2));

    // At 99 of 100 ticks the decision still holds. One tick more reaches the end, which no longer
    // belongs to the period.
    time.advance(utils::Ticks{99});
    EXPECT_EQ(handler->getMuteDecision(42), std::optional<std::uint8_t>(2));
    time.advance(utils::Ticks{1});  // the end itself: no longer in force
    EXPECT_FALSE(handler->getMuteDecision(42));
    EXPECT_FALSE(handler->getMuteDecision(43));
}

TEST_F(FloodPreventionHandlerTest, DefinitionsDifferingInCaseAndLayoutHashAlike)
{
    auto handler = makeHandler("");
    const auto compact = handler->hashExclusionDefinition(
        R"(<exclusion><name>A</name><definition><process><condition component="File" property="Name" value="x.exe"/></process></definition></exclusion>)");
    // Differs from the compact text in name, letter case, line breaks and spacing inside the tags.
    // None of that may reach the hash, or the same exclusion would count as two.
    const auto laidOut = handler->hashExclusionDefinition(
        "<Exclusion>\n  <name>Other name</name>\n  <DEFINITION>\n    <Process>\n"
        "      <condition component=\"file\"   property=\"NAME\" value=\"X.EXE\" />\n    </Process>\n"
        "  </DEFINITION>\n</Exclusion>\n");
    // One attribute value differs, y.exe instead of x.exe, which proves that normalising does not
    // flatten the content away.
    const auto different = handler->hashExclusionDefinition(
        R"(<exclusion><definition><process><condition component="File" property="Name" value="y.exe"/></process></definition></exclusion>)");
    ASSERT_TRUE(compact);
    ASSERT_TRUE(laidOut);
    ASSERT_TRUE(different);
    EXPECT_EQ(*compact, *laidOut);
    EXPECT_NE(*compact, *different);

    // Unclosed XML, a missing definition and an empty text all give no hash, so such exclusions
    // cannot match one another by sharing a hash of nothing.
    EXPECT_FALSE(handler->hashExclusionDefinition("<exclusion><definition>"));
    EXPECT_FALSE(handler->hashExclusionDefinition("<exclusion><name>no definition</name></exclusion>"));
    EXPECT_FALSE(handler->hashExclusionDefinition(""));

    // Without a hash there is nothing to file the exclusion under, so it is refused.
    EXPECT_FALSE(handler->addExclusionHash(std::nullopt, {1, {2}}));
    EXPECT_TRUE(handler->addExclusionHash(compact, {1, {2}}));
    // False means that the hash was already known, not that the entry was dropped: the lookup
    // below returns both exclusions in the order they were added.
    EXPECT_FALSE(handler->addExclusionHash(laidOut, {3, {4, 5}}));
    EXPECT_EQ(handler->findExclusionsByHash(*compact), (std::vector<rules::ExclusionFamilies>{{1, {2}}, {3, {4, 5}}}));
    EXPECT_TRUE(handler->findExclusionsByHash(*different).empty());
}

TEST_F(FloodPreventionHandlerTest, ExpectedDigestOfANormalisedDefinition)
{
    auto handler = makeHandler("");
    // SHA-1 of "<definition><process/></definition>" from Python's hashlib.
    const auto hash = handler->hashExclusionDefinition("<r>\n<Definition>\n  <Process />\n</Definition>\n</r>");
    ASSERT_TRUE(hash);
    std::string hex;
    for (std::uint8_t byte : *hash)
        hex += fmt::format("{:02x}", byte);
    EXPECT_EQ(hex, "44747a1497426901cee092c75c3fdd390c9836f8");
}

TEST_F(FloodPreventionHandlerTest, LoadsForbiddenRulesAndExclusionHashesFromTheArea)
{
    flood->script.answer("getSilentRuleIds", std::vector<std::int32_t>{10});
    // Rules 11 and 12 become forbidden through the configured UUID, rule 10 through the silent
    // list. Rule 13 appears just as a family of an exclusion, which does not forbid it.
    flood->script.answer("getRuleIdsFamilyIdsByUuids", std::vector<sql_common::RuleIds>{{11, 11}, {12, 11}});
    // Bodies 1 and 2 normalise to one definition and end up under the same hash. Body 4 cannot be
    // parsed and gets none, without spoiling the load of the others.
    flood->script.answer("getEnabledExclusionsBody",
                         std::vector<std::pair<std::int32_t, std::string>>{
                             {1, "<exclusion><definition><process/></definition></exclusion>"},
                             {2, "<Exclusion>\n <DEFINITION>\n  <Process />\n </DEFINITION>\n</Exclusion>"},
                             {4, "not xml"}});
    flood->exclusionFamilies = {{1, {10, 13}}, {2, {11}}};

    auto handler = makeHandler("[AlarmsFloodPrevention]\nAutoexclusionForbidden=0f8fad5b-d9cb-469f-a165-70867728950e\n",
                               flooded());
    EXPECT_TRUE(handler->isRuleForbidden(10));
    EXPECT_TRUE(handler->isRuleForbidden(11));
    EXPECT_TRUE(handler->isRuleForbidden(12));
    EXPECT_FALSE(handler->isRuleForbidden(13));
    EXPECT_EQ(flood->askedUuids, (std::vector<std::vector<boost::uuids::uuid>>{
                                     {boost::uuids::string_generator()("0f8fad5b-d9cb-469f-a165-70867728950e")}}));
    // The families of 4 are asked for too, although its body yields no hash.
    EXPECT_EQ(flood->askedExclusions, (std::vector<std::int32_t>{1, 2, 4}));

    // The outer element plays no part in the hash, so a bare wrapper is enough to find both stored
    // exclusions.
    const auto hash = handler->hashExclusionDefinition("<x><definition><process/></definition></x>");
    ASSERT_TRUE(hash);
    EXPECT_EQ(handler->findExclusionsByHash(*hash), (std::vector<rules::ExclusionFamilies>{{1, {10, 13}}, {2, {11}}}));
    EXPECT_TRUE(log.contains("Exclusion hashes loaded in"));

    // Without silent rules forbidden the silent rules are not asked for, and without forbidden UUIDs
    // neither are those.
    auto lenient = std::make_shared<ScriptedFlood>();
    // Rule 10 is scripted as silent on purpose: the false below then comes from the setting and
    // not from a lack of data.
    lenient->script.answer("getSilentRuleIds", std::vector<std::int32_t>{10});
    auto lenientHandler = makeHandler("[AlarmsFloodPrevention]\nSilentRulesForbidden=false\n",
                                      [lenient] { return std::shared_ptr<da::IAlarmFloodData>(lenient); });
    EXPECT_FALSE(lenientHandler->isRuleForbidden(10));
    EXPECT_EQ(lenient->script.count("getSilentRuleIds"), 0u);
    EXPECT_EQ(lenient->script.count("getRuleIdsFamilyIdsByUuids"), 0u);
}

TEST_F(FloodPreventionHandlerTest, FamiliesAreCachedUntilTheNextRefresh)
{
    flood->families = {{21, 7}};
    auto handler = makeHandler("");

    EXPECT_EQ(handler->getRuleFamilyId(*flood, 21), 7);
    EXPECT_EQ(handler->getRuleFamilyId(*flood, 20), 20) << "a rule without a family is its own";
    EXPECT_EQ(handler->getRuleFamilyId(*flood, 99), 99);

    // The area now answers differently, but the handler keeps 20 and 7. The fallback for a rule
    // without a family is cached like a real family, so the count stays at three, one read each
    // for 21, 20 and 99.
    flood->families = {{20, 5}, {21, 8}};
    EXPECT_EQ(handler->getRuleFamilyId(*flood, 20), 20);
    EXPECT_EQ(handler->getRuleFamilyId(*flood, 21), 7);
    EXPECT_EQ(flood->script.count("getRuleFamilyIdFromRuleId"), 3u);

    // False leaves the exclusion hashes alone, while the cached families are dropped in either
    // case, so the new values 5 and 8 come through.
    EXPECT_TRUE(handler->refresh(flooded(), false));
    EXPECT_EQ(handler->getRuleFamilyId(*flood, 20), 5);
    EXPECT_EQ(handler->getRuleFamilyId(*flood, 21), 8);
    EXPECT_EQ(flood->script.count("getEnabledExclusionsBody"), 0u) << "the hashes were not to be reloaded";
}

TEST(FloodPreventionFamilies, AFamilyReadTheDatabaseRefusedIsNotCachedAndIsAskedForAgain)
{
    vqtest::TempDir dir{"vq-floodfamilies"};
    vqtest::RecordingReporter log;
    std::ofstream(dir.path() / "VqServer.ini") << "";
    utils::ConfigurationManager configuration(log, dir.path() / "VqServer.ini",
                                              utils::ConfigurationManager::Role::Server);
    vqtest::FakeTimeSource time(utils::TimePoint{utils::Ticks{1}});
    auto handler = rules::createFloodPreventionHandler(log, configuration, nullptr, time);

    ScriptedFlood refusing;
    refusing.script.refuse("getRuleFamilyIdFromRuleId");
    // The failure reaches the caller instead of being answered with the rule's own id.
    EXPECT_ANY_THROW(handler->getRuleFamilyId(refusing, 21));

    ScriptedFlood data;
    data.families[21] = 7;
    // Had the refused read been cached as "no family", this would give 21 instead of 7.
    EXPECT_EQ(handler->getRuleFamilyId(data, 21), 7) << "the refused read left nothing behind";
    EXPECT_EQ(handler->getRuleFamilyId(data, 21), 7);
    EXPECT_EQ(data.script.count("getRuleFamilyIdFromRuleId"), 1u) << "then the cache answers";
}

TEST_F(FloodPreventionHandlerTest, RefreshDropsExpiredDecisionsOnly)
{
    auto handler = makeHandler("");
    handler->setMuteDecision(1, utils::Ticks{10}, 1);
    handler->setMuteDecision(2, utils::Ticks{1000}, 1);
    // At tick 11 the first decision, which ended at 10, is past and the second, ending at 1000, is
    // not. An expired decision already reads as absent before a refresh, so the test uses the
    // return value of setMuteDecision to see whether the entry itself was removed.
    time.advance(utils::Ticks{11});
    EXPECT_TRUE(handler->refresh(flooded(), true));
    EXPECT_TRUE(handler->setMuteDecision(1, utils::Ticks{10}, 1));     // it was gone
    EXPECT_FALSE(handler->setMuteDecision(2, utils::Ticks{1000}, 1));  // it stayed
}

TEST_F(FloodPreventionHandlerTest, AFailedReloadKeepsWhatWasLoaded)
{
    flood->script.answer("getSilentRuleIds", std::vector<std::int32_t>{30});
    flood->script.answer("getEnabledExclusionsBody",
                         std::vector<std::pair<std::int32_t, std::string>>{
                             {5, "<exclusion><definition><process/></definition></exclusion>"}});
    auto handler = makeHandler("", flooded());
    const auto hash = handler->hashExclusionDefinition("<x><definition><process/></definition></x>");
    // Establishes that something was loaded, since otherwise the checks after the failure would
    // prove nothing.
    ASSERT_EQ(handler->findExclusionsByHash(*hash).size(), 1u);
    ASSERT_TRUE(handler->isRuleForbidden(30));

    flood->script.refuse("getEnabledExclusionsBody");
    flood->script.refuse("getSilentRuleIds");
    // Both reads are refused, and refresh reports it by returning false. The earlier hashes and
    // forbidden rules stay in force, so a database failure does not suddenly allow exclusions for
    // rule 30.
    EXPECT_FALSE(handler->refresh(flooded(), true));
    EXPECT_EQ(handler->findExclusionsByHash(*hash).size(), 1u);
    EXPECT_TRUE(handler->isRuleForbidden(30));
    EXPECT_TRUE(log.contains("Unable to get exclusions: "));
}

}  // namespace
