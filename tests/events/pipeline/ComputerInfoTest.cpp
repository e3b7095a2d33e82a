/*
 * Checks how the groups and tags of a computer are gathered and stored as JSON, and which
 * configuration source supplies a float setting. The group tests run against FakeGroups, an
 * in-memory lookup filled by sampleTree, and follow the parent links from a computer's group up to
 * the root. The settings test writes real ini files to a temporary folder and combines them with a
 * fake environment, so the order of the sources is tested through the actual ConfigurationManager.
 */
#include "events/pipeline/ComputerInfo.h"
#include "events/pipeline/AutomaticEventFilterSettings.h"
#include "events/pipeline/IComputerGroupsLookup.h"

#include <gtest/gtest.h>

#include <map>

#include "common/config/ConfigTestFiles.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/serialization/JsonSerializer.h"
#include "support/RecordingReporter.h"

using events::ComputerGroupNode;
using events::ComputerInfo;
using events::ComputerNode;
using events::getAutomaticEventFilterGenerationSetting;
using events::IComputerGroupsLookup;

namespace
{

// Answers lookups from two maps that the tests fill directly, and counts tag queries so that a
// test can prove none was made.
class FakeGroups : public IComputerGroupsLookup
{
public:
    // An unknown id gives a null pointer, which fromGroupsLookup turns into an exception.
    std::shared_ptr<const ComputerNode> findComputer(std::int32_t computerId) const override
    {
        auto it = computers.find(computerId);
        return it == computers.end() ? nullptr : it->second;
    }
    // No entry gives nullopt, which differs from an entry with an empty set of tags.
    std::optional<std::set<std::u16string>> getComputerTags(std::int32_t computerId) const override
    {
        ++tagQueries;
        auto it = tags.find(computerId);
        return it == tags.end() ? std::nullopt : std::optional(it->second);
    }

    std::map<std::int32_t, std::shared_ptr<const ComputerNode>> computers;
    std::map<std::int32_t, std::set<std::u16string>> tags;
    // Mutable because the interface makes the query const, while the fake still has to count it.
    mutable int tagQueries = 0;
};

FakeGroups sampleTree()
{
    // Each group points to its parent, so the tree is built from the root down: All computers,
    // then Sales, then the innermost group. Computer 4 sits in the innermost group, and computer 5
    // directly in the root without tags.
    auto root = std::make_shared<ComputerGroupNode>(ComputerGroupNode{u"All computers", nullptr});
    auto sales = std::make_shared<ComputerGroupNode>(ComputerGroupNode{u"Sales", root});
    auto europe = std::make_shared<ComputerGroupNode>(ComputerGroupNode{u"Europa \u00fcber alles", sales});
    FakeGroups groups;
    groups.computers[4] = std::make_shared<ComputerNode>(ComputerNode{europe});
    groups.computers[5] = std::make_shared<ComputerNode>(ComputerNode{root});
    groups.tags[4] = {u"zeta", u"alpha"};
    return groups;
}

TEST(ComputerInfoTest, GroupsNearestFirstAndTags)
{
    FakeGroups groups = sampleTree();
    const ComputerInfo info = ComputerInfo::fromGroupsLookup(groups, 4, std::nullopt);
    // The walk starts at the computer's own group and ends at the root. The UTF-16 character
    // U+00FC becomes the two UTF-8 bytes C3 BC. The literal is split after them because b and e
    // are hex digits and would otherwise be read as part of the \xbc escape.
    EXPECT_EQ(info.computerGroups, (std::vector<std::string>{"Europa \xc3\xbc"
                                                             "ber alles",
                                                             "Sales", "All computers"}));
    // The tags come out sorted, since they are held in a set: zeta was listed first, alpha is
    // returned first.
    EXPECT_EQ(info.computerTags, (std::vector<std::string>{"alpha", "zeta"}));

    // Given tags are used as they are, and the groups manager is not asked for tags.
    groups.tagQueries = 0;
    // An empty list is still a given list. Only nullopt leads to the lookup, so computer 4 ends up
    // without tags here although the fake has two for it.
    const ComputerInfo given = ComputerInfo::fromGroupsLookup(groups, 4, std::vector<std::string>{});
    EXPECT_TRUE(given.computerTags.empty());
    EXPECT_EQ(groups.tagQueries, 0);

    // Computer 5 has no tag entry, and the nullopt from the lookup becomes an empty list, not an
    // error.
    const ComputerInfo untagged = ComputerInfo::fromGroupsLookup(groups, 5, std::nullopt);
    EXPECT_EQ(untagged.computerGroups, std::vector<std::string>{"All computers"});
    EXPECT_TRUE(untagged.computerTags.empty());

    try
    {
        ComputerInfo::fromGroupsLookup(groups, 99, std::nullopt);
        FAIL() << "an unknown computer must throw";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Could not find the group");
    }
}

TEST(ComputerInfoTest, JsonRoundTripAndMissingMembers)
{
    const ComputerInfo info{{"Sales", "All computers"}, {"vip"}};
    utils::JsonSerializer serializer(true);
    info.toJson(serializer);
    const std::string text = serializer.takeText();
    EXPECT_EQ(text, R"({"computerGroups": ["Sales","All computers"],"computerTags": ["vip"]})");
    // Reading the text back must give an equal object, so writer and reader have to agree on the
    // member names.
    EXPECT_EQ(ComputerInfo::fromJson(utils::JsonValue::parseTextDefault(text)->asObject()), info);

    // Both members are required, even when empty. With neither present the error names
    // computerGroups, so that member is looked for first.
    const struct
    {
        const char* json;
        const char* missing;
    } cases[] = {
        {R"({"computerGroups":[]})", "computerTags"},
        {R"({"computerTags":[]})", "computerGroups"},
        {R"({})", "computerGroups"},
    };
    for (const auto& c : cases)
    {
        try
        {
            ComputerInfo::fromJson(utils::JsonValue::parseTextDefault(c.json)->asObject());
            FAIL() << c.json;
        }
        catch (const utils::JsonParserError& e)
        {
            EXPECT_NE(std::string(e.what()).find(std::string("The requested field can not be found: ") + c.missing),
                      std::string::npos)
                << e.what();
        }
    }
}

TEST(AutomaticEventFilterSettingsTest, FirstSourceWithAFloatWins)
{
    using namespace configtest;
    // The sources are tried in the order policy, environment, ini file, and then the default of
    // 300. A value must be a float as a whole: "4x" is passed over and not read as 4, while the
    // trailing space in "12.5 " does no harm.
    const struct
    {
        std::optional<std::string> policy;
        std::optional<std::string> environment;
        std::optional<std::string> ini;
        float expected;
    } cases[] = {
        {std::nullopt, std::nullopt, "12.5 ", 12.5f},
        {"4x", std::nullopt, "7", 7.0f},  // not a float in the policy: the next source that has it
        {"4x", "2.25", "7", 2.25f},
        {"0.5", "2.25", "7", 0.5f},
        {std::nullopt, std::nullopt, std::nullopt, 300.0f},
        {std::nullopt, std::nullopt, "many", 300.0f},
    };
    for (const auto& c : cases)
    {
        TempDir dir;
        FakeEnvironment environment;
        FakeLocations locations{(dir / "data").string(), (dir / "bin" / "VqServer").string()};
        std::filesystem::create_directories(dir / "data");
        vqtest::RecordingReporter reporting;
        // The variable name is made of a prefix, the section and the key, joined by underscores.
        if (c.environment)
            environment.variables["VQ_Server_AutomaticEventFilterGeneration_clientThresholdInStdDev"] = *c.environment;
        const std::string section = "[Server_AutomaticEventFilterGeneration]\nclientThresholdInStdDev=";
        // A source without a value gets an empty file, so both files exist in each case and just
        // their content varies.
        writeFile(dir / "VqServer.ini", c.ini ? section + *c.ini + "\n" : "");
        writeFile(dir / "policy.ini", c.policy ? section + *c.policy + "\n" : "");
        auto policy = std::make_unique<utils::IniFileConfigurationUnit>(reporting, dir / "policy.ini",
                                                                        utils::ConfigurationUnit::Kind::Policy);
        utils::ConfigurationManager configuration(reporting, dir / "VqServer.ini",
                                                  utils::ConfigurationManager::Role::Server, std::move(policy),
                                                  std::nullopt, &environment, &locations);
        // The last argument is the fallback. It equals the expected value in the two rows where no
        // source holds a float.
        EXPECT_FLOAT_EQ(getAutomaticEventFilterGenerationSetting(configuration, "clientThresholdInStdDev", 300.0f),
                        c.expected)
            << c.policy.value_or("-") << " " << c.environment.value_or("-") << " " << c.ini.value_or("-");
    }
}

}  // namespace
