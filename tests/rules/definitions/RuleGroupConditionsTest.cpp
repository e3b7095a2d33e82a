#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "db/access/DataAreas.h"
#include "db/access/ICloudExportData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IHashBlockingData.h"
#include "db/access/IRulesEditingData.h"
#include "db/access/IStoredRulesData.h"
#include "rules/definitions/RuleDocument.h"
#include "rules/definitions/RuleGroupConditions.h"
#include "support/RulesContentFixture.h"

namespace
{

using rulez::RuleConversionResult;
using rulez::RuleConversionStatus;

constexpr const char* kOldRule = "<rule><description><name>Old</name></description><definition><process>"
                                 "<condition component=\"ProcessInfo\" property=\"User\" condition=\"isset\" "
                                 "value=\"\"/></process></definition></rule>";

class RuleGroupConditionsTest : public vqtest::RulesContentTest
{
protected:
    void SetUp() override
    {
        RulesContentTest::SetUp();
        // A rule of a family of its own with users' actions, an access group, a tag and the flag bits
        // 0x80 and 16; an exclusion bound to that family.
        query("INSERT INTO rules (id, family_id, name, xml, valid, enabled, status, flags, creator_uuid, users_actions,"
              " access_group_id, revision) VALUES (40, 40, 'Old', '" +
              std::string(kOldRule) +
              "', 1, 1, 0, 144, UNHEX('11111111111111111111111111111111'), 7, 1, 3);"
              "INSERT INTO object_tags (tag_id, object_id, object_type, removed) VALUES (9, 40, 5, 0);"
              "INSERT INTO exclusions (id, name, category, xml, enabled) VALUES (60, 'Ex', 'Exclusion', 'old text', 1);"
              "INSERT INTO exclusions_to_rule (exclusion_id, rule_family_id) VALUES (60, 40);");
    }

    void update(ah::DatabaseObjectType kind, std::int32_t id, std::int64_t owner, std::string_view stored,
                const RuleConversionResult& result, const rulez::RuleDocument& document)
    {
        rulez::updateRuleGroupConditions({*data.area<da::IConsoleRulesData>(), *data.area<da::ICloudExportData>(),
                                          *data.area<da::IStoredRulesData>(), *data.area<da::IRulesEditingData>(),
                                          *data.area<da::IHashBlockingData>()},
                                         log, kind, id, owner, stored, result, document);
    }

    da::DataAreas data = dataAccess();
};

TEST_F(RuleGroupConditionsTest, AConvertedRuleIsANewVersionWithItsTextIndentedAndItsTargets)
{
    log.setLevel(Debug);
    const rulez::RuleDocument document = rulez::loadRuleDocument(
        "<rule><description><name>Old</name></description><definition><process/></definition></rule>", true);
    update(ah::DatabaseObjectType::Rule, 40, 40, kOldRule, {RuleConversionStatus::Converted, {2, 3}}, document);

    EXPECT_EQ(query("SELECT id = 40, status FROM rules ORDER BY id"), "1\t1\n0\t0\n");
    EXPECT_EQ(query("SELECT xml FROM rules WHERE id <> 40"),
              "<?xml version=\"1.0\"?>\\n<rule>\\n    <description>\\n        <name>Old</name>\\n    </description>\\n"
              "    <definition>\\n        <process />\\n    </definition>\\n</rule>\\n\n");
    // The version keeps its family, its users' actions, its access group and its other flag bits; the tag
    // moved to it, and the two rows carry different revisions.
    EXPECT_EQ(query("SELECT family_id, valid, enabled, flags, HEX(creator_uuid), users_actions, access_group_id "
                    "FROM rules WHERE id <> 40"),
              "40\t1\t1\t144\t11111111111111111111111111111111\t7\t1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_tags o JOIN rules r ON r.id = o.object_id WHERE o.object_type = 5 "
                    "AND r.status = 0"),
              "1\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_tags"), "1\n");
    EXPECT_EQ(query("SELECT COUNT(DISTINCT revision) FROM rules"), "2\n");
    EXPECT_EQ(query("SELECT object_id, group_id FROM object_targets WHERE object_type = 5 ORDER BY group_id"),
              "40\t2\n40\t3\n");
    EXPECT_TRUE(log.contains("Rule 40 conditions related to groups have been updated."));
    EXPECT_EQ(query("SELECT rule_family_id FROM exclusions_to_rule"), "40\n");
}

TEST_F(RuleGroupConditionsTest, AnInvalidRuleKeepsItsTextAndIsMarkedNotValid)
{
    log.setLevel(Debug);
    update(ah::DatabaseObjectType::Rule, 40, 40, kOldRule, {RuleConversionStatus::Invalid, {}}, rulez::RuleDocument{});
    EXPECT_EQ(
        query("SELECT id = 40, status, valid, enabled, xml = '" + std::string(kOldRule) + "' FROM rules ORDER BY id"),
        "1\t1\t1\t1\t1\n0\t0\t0\t0\t1\n");
    EXPECT_TRUE(
        log.contains("Rule 40 has been marked as invalid. Conditions related to groups have not been converted."));
    EXPECT_EQ(query("SELECT COUNT(*) FROM object_targets"), "0\n");
}

TEST_F(RuleGroupConditionsTest, ExclusionsChangeTheirTextOnlyWhenConverted)
{
    // Invalid or unchanged: the text stays, the targets the result carries are written.
    update(ah::DatabaseObjectType::Exclusion, 60, 60, "old text", {RuleConversionStatus::Invalid, {1}},
           rulez::RuleDocument{});
    update(ah::DatabaseObjectType::Exclusion, 60, 60, "old text", {RuleConversionStatus::Unchanged, {}},
           rulez::RuleDocument{});
    EXPECT_EQ(query("SELECT xml, version FROM exclusions"), "old text\t0\n");
    EXPECT_EQ(query("SELECT object_type, object_id, group_id FROM object_targets"), "6\t60\t1\n");

    // Converted: a declaration of the stored text stays where it stood; the rule families are kept.
    const rulez::RuleDocument document =
        rulez::loadRuleDocument("<?xml version=\"1.0\" encoding=\"utf-8\"?><exclusion><a/></exclusion>", true);
    update(ah::DatabaseObjectType::Exclusion, 60, 60, "old text", {RuleConversionStatus::Converted, {}}, document);
    EXPECT_EQ(query("SELECT xml FROM exclusions"),
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\\n<exclusion>\\n    <a />\\n</exclusion>\\n\n");
    EXPECT_EQ(query("SELECT exclusion_id, rule_family_id FROM exclusions_to_rule"), "60\t40\n");
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "1\n");
}

TEST_F(RuleGroupConditionsTest, AnObjectThatCannotBeStoredFailsTheUpdate)
{
    const rulez::RuleDocument document = rulez::loadRuleDocument("<rule/>", true);
    const auto failure = [&](ah::DatabaseObjectType kind, std::int32_t id, RuleConversionStatus status) {
        try
        {
            update(kind, id, id, "x", {status, {}}, document);
        }
        catch (const std::runtime_error& e)
        {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_EQ(failure(ah::DatabaseObjectType::Rule, 999, RuleConversionStatus::Converted),
              "Rule 999 could not be updated.");
    EXPECT_EQ(failure(ah::DatabaseObjectType::Rule, 999, RuleConversionStatus::Invalid),
              "Rule 999 could not be updated.");
    EXPECT_EQ(failure(ah::DatabaseObjectType::Exclusion, 999, RuleConversionStatus::Converted),
              "Exclusion 999 could not be updated.");
    EXPECT_EQ(query("SELECT COUNT(*) FROM rules"), "1\n");
    EXPECT_EQ(rulez::printConvertedDocument(rulez::RuleDocument{}), "");
}

}  // namespace
