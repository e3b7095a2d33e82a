/*
 * Pins the JSON of detection rules, exclusions and the exclusion template, along with the test for
 * whether a criteria set holds anything. Default records are compared in full or member by member
 * in order, so that a changed default shows up. Filled records are mostly checked by searching for
 * fragments, which leaves the text between them unchecked. The empty criteria text is shared by
 * the tests that expect whole definitions.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/DetectionWriters.h"
#include "web/serialization/RuleWriters.h"

namespace domain_writers_test
{

// A set without criteria is still written in full, with its lists as [], the signature type as
// null and the operator as an empty string.
const std::string kEmptyCriteria = R"({"fileNames": [],"filePaths": [],"cmdLines": [],"signers": [],)"
                                   R"("sha1Hashes": [],"sha256Hashes": [],"users": [],"signType": null,)"
                                   R"("signTypeOperator": ""})";

TEST(DomainRuleWritersTest, ADefaultRuleWritesTheRecordsDefaults)
{
    // Several defaults are not zero: severity 2 with score 55, status 3 and "osNameId" 3. A rule
    // without a creator uuid is written with "isInternal" true.
    EXPECT_EQ(compactJson([](utils::ISerializer& s) { web::serializeRule(s, da::Rule{}); }),
              R"({"id": 0,"ruleFamilyId": 0,"guid": "00000000-0000-0000-0000-000000000000","name": "",)"
              R"("message": "","category": "","severity": 2,"severityScore": 55,"enabled": false,"status": 3,)"
              R"("author": "","valid": false,"timestamp": null,"description": "","maliciousCauses": "",)"
              R"("benignCauses": "","recommendedActions": "","osNameId": 3,"mitreFields": [],"tags": "",)"
              R"("tagsArray": [],"actions": 0,"usersActions": null,"accessGroupName": "","hitCount": 0,)"
              R"("changedBy": "","changeType": 0,"endMute": null,"xml": "","extendedIncidentRuleDefinition": 0,)"
              R"("isInternal": true})");
}

TEST(DomainRuleWritersTest, AFilledRule)
{
    da::Rule rule;
    rule.id = 40;
    rule.ruleFamilyId = 39;
    rule.guid = uuidOf("ABCDEF01-2345-6789-ABCD-EF0123456789");
    rule.name = "Office spawns a shell";
    rule.enabled = true;
    rule.timestamp = utcTime(2024, 6, 7, 8, 9, 10);
    // Written as 0, which differs from the default of 3, so the check cannot pass with the field
    // left unset.
    rule.osNameId = machine_data::OsFamily::Windows;
    rule.mitreFields = {{"T1059", "Interpreter"}};
    // A tag is written twice: its name in the "tags" string, and its name with the localized name
    // in "tagsArray".
    rule.tags = {{"office", "Biuro"}};
    rule.usersActions = 6;
    // Larger than a 32-bit integer can hold, so the count has to stay 64 bits wide up to the text.
    rule.hitCount = 5000000000;
    rule.changeType = ah::ActionHistoryOperation::Created;
    rule.endMute = utcTime(2025, 1, 1, 0, 0, 0);
    // With a creator set, "isInternal" is expected to be false, in contrast to the default rule
    // above.
    rule.creatorUuid = uuidOf("00000000-0000-0000-0000-000000000001");
    const auto text = compactJson([&](utils::ISerializer& s) { web::serializeRule(s, rule); });
    // Each fragment is searched from the start of the text, so this loop checks order within a
    // fragment but not between fragments.
    for (
        const char* fragment :
        {R"({"id": 40,"ruleFamilyId": 39,"guid": "abcdef01-2345-6789-abcd-ef0123456789","name": "Office spawns a shell",)",
         R"("timestamp": "2024-06-07T08:09:10Z",)",
         R"("osNameId": 0,"mitreFields": [{"id": "T1059","name": "Interpreter"}],)",
         R"("tags": "office","tagsArray": [{"name": "office","localizedName": "Biuro"}],"actions": 0,"usersActions": 6,)",
         R"("hitCount": 5000000000,"changedBy": "","changeType": 1,"endMute": "2025-01-01T00:00:00Z",)",
         R"("isInternal": false})"})
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\nin " << text;

    // Pairs of index and expected number: 1 and 2 are written as they are, while 5 comes out as 2.
    // The first pair spells out its type because the element type of the braced list is deduced
    // from it.
    for (const auto& [index, written] : {std::pair<std::size_t, const char*>{1, "1"}, {2, "2"}, {5, "2"}})
    {
        rule.extendedIncidentRuleDefinitionIndex = index;
        // The comma after the number is part of the searched text, so a longer number starting
        // with the same digit does not match.
        EXPECT_NE(compactJson([&](utils::ISerializer& s) {
                      web::serializeRule(s, rule);
                  }).find(std::string(R"("extendedIncidentRuleDefinition": )") + written + ","),
                  std::string::npos)
            << index;
    }
}

TEST(DomainRuleWritersTest, CriteriaSetsAreAlwaysWrittenAndCountedByAnyContent)
{
    // The definition has three criteria sets under the keys "0", "1" and "2", and all of them
    // appear even when nothing is set.
    EXPECT_EQ(compactJson([](utils::ISerializer& s) { web::serializeSimpleExclusionDefinition(s, {}); }),
              R"({"0": )" + kEmptyCriteria + R"(,"1": )" + kEmptyCriteria + R"(,"2": )" + kEmptyCriteria +
                  R"(,"operations": [],"referToElfFile": false})");

    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas in the table must not capture anything.
        void (*fill)(da::ExclusionConditionGroup&);
        bool any;
    };
    // A signature type of 0 counts as content because it is the presence of the optional value
    // that matters, not the number. An operator without a signature type counts too.
    const Case cases[] = {
        {"nothing", [](da::ExclusionConditionGroup&) {}, false},
        {"a file name", [](da::ExclusionConditionGroup& g) { g.fileNames = {"a"}; }, true},
        {"a user", [](da::ExclusionConditionGroup& g) { g.users = {"u"}; }, true},
        {"a sha-256", [](da::ExclusionConditionGroup& g) { g.sha256Hashes = {"ab"}; }, true},
        {"a signature type", [](da::ExclusionConditionGroup& g) { g.signType = 0; }, true},
        {"only the operator", [](da::ExclusionConditionGroup& g) { g.signTypeOperator = "is"; }, true},
    };
    for (const auto& c : cases)
    {
        // A new group for each case keeps the content of earlier cases from influencing the
        // result.
        da::ExclusionConditionGroup group;
        c.fill(group);
        EXPECT_EQ(web::hasAnyCriterion(group), c.any) << c.what;
    }
}

TEST(DomainRuleWritersTest, TheWizardsTemplateWithSummariesAndTargets)
{
    da::ExclusionTemplateForWizard exclusion;
    exclusion.id = 0;
    exclusion.author = "alice";
    exclusion.definition.name = "From detections";
    // The parent process is the set written under "1", so the command line must appear there while
    // "0" and "2" stay empty.
    exclusion.definition.simpleDefinition.parentProcess.cmdLines = {"a /b"};
    exclusion.definition.simpleDefinition.referToElfFile = true;
    exclusion.definition.actions = {"resolve"};
    da::RuleBasicInfo summary;
    summary.ruleId = 8;
    summary.ruleFamilyId = 7;
    // Sets the severity together with the score: 45 gives "severity" 2 and "severityScore" 45 in
    // the text below.
    web::setSeverityFromScore(summary, 45);
    summary.name = "R";
    exclusion.rulesSummary = {summary};
    exclusion.targets = {{1, 0, std::nullopt, "All", "All", true, 0}};
    std::string withCommand = kEmptyCriteria;
    // The 14 characters replaced are exactly the empty "cmdLines" member, quotes and brackets
    // included. If that member were renamed in kEmptyCriteria, find would return npos and replace
    // would throw.
    withCommand.replace(withCommand.find(R"("cmdLines": [])"), 14, R"("cmdLines": ["a /b"])");
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeExclusionTemplate(s, exclusion); }),
              R"({"id": 0,"author": "alice","timestamp": null,"enabled": true,"state": 0,"definition": {"name": )"
              R"("From detections","comment": "","category": "","isAdvanced": false,"advancedDefinition": "",)"
              R"("simpleDefinition": {"0": )" +
                  kEmptyCriteria + R"(,"1": )" + withCommand + R"(,"2": )" + kEmptyCriteria +
                  R"(,"operations": [],"referToElfFile": true},"actions": ["resolve"]},"rulesSummary": [{"ruleId": 8,)"
                  R"("ruleFamilyId": 7,"severity": 2,"severityScore": 45,"name": "R","author": "","category": "",)"
                  R"("status": 0}],"targets": [{"id": 1,"parentId": 0,"uuid": null,"name": "All","fqdn": "All",)"
                  R"("isTreeGroup": true,"status": 0}]})");
}

TEST(DomainRuleWritersTest, AnExclusionWithoutItsOwnUuidStillWritesEmptyUuidLists)
{
    // The exclusion's own uuid is optional and becomes null, whereas the two uuid lists are
    // written as empty arrays.
    const auto text = compactJson([](utils::ISerializer& s) { web::serializeExclusion(s, da::Exclusion{}); });
    EXPECT_NE(text.find(R"("exclusionUuid": null,"targetUuids": [],"ruleUuids": []})"), std::string::npos) << text;
}

std::string exclusionJsonOf(const da::Exclusion& exclusion)
{
    return compactJson([&](utils::ISerializer& s) { web::serializeExclusion(s, exclusion); });
}

TEST(DomainRuleWritersTest, ADefaultExclusionWritesItsMembersInOrder)
{
    const da::Exclusion exclusion;
    const auto text = exclusionJsonOf(exclusion);
    // Fragments in the order they must occur. Gaps between them are allowed, which spares
    // repeating the criteria sets in full.
    const std::vector<std::string> members = {
        R"({"id": 0,"guid": "00000000-0000-0000-0000-000000000000","author": "","timestamp": null,"enabled": true,)",
        R"("state": 0,"definition": {"name": "","comment": "","category": "","isAdvanced": false,)",
        R"("advancedDefinition": "","simpleDefinition": {"0": {"fileNames": [],)",
        R"("signType": null,"signTypeOperator": ""},"1": {)",
        R"("operations": [],"referToElfFile": false},"actions": []},"ruleFamilyIds": [],"rulesSummary": [],)",
        R"("exclusionUuid": null,"targetUuids": [],"ruleUuids": []})",
    };
    std::size_t at = 0;
    for (const auto& member : members)
    {
        // Searching from the end of the previous match is what enforces the order of the
        // fragments.
        const auto found = text.find(member, at);
        // Has to stop the test on a miss, since adding a length to npos on the next step would
        // wrap around to a meaningless position.
        ASSERT_NE(found, std::string::npos) << member << "\nin " << text;
        at = found + member.size();
    }
    // Nothing may follow the last fragment.
    EXPECT_EQ(at, text.size());
}

TEST(DomainRuleWritersTest, AFilledExclusionWritesItsValues)
{
    da::Exclusion exclusion;
    exclusion.id = 7;
    exclusion.enabled = false;
    exclusion.exclusionUuid = uuidOf("0fa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b");
    exclusion.definition.simpleDefinition.parentProcess.fileNames = {"cmd.exe", "a \"b\""};
    // The ancestor is the last of the three sets, so its signature type and operator are expected
    // directly before "operations".
    exclusion.definition.simpleDefinition.ancestor.signType = 2;
    exclusion.definition.simpleDefinition.ancestor.signTypeOperator = "is";
    exclusion.definition.simpleDefinition.operations = {1, 45};
    exclusion.ruleFamilyIds = {12, 13};
    // The braces follow the record's field order, not the order of the JSON: 3, 80, 120 and 12 are
    // written as "severity" 3, "severityScore" 80, "ruleId" 120 and "ruleFamilyId" 12.
    exclusion.rulesSummary.push_back({3, 80, 120, {}, 12, "Rule", "", "Cat", 0});
    exclusion.targetUuids = {uuidOf("a0000000-0000-0000-0000-00000000000b")};
    const auto text = exclusionJsonOf(exclusion);
    for (
        const char* fragment : {
            R"({"id": 7,)",
            R"("enabled": false,)",
            R"("1": {"fileNames": ["cmd.exe","a \"b\""],)",
            R"("signType": 2,"signTypeOperator": "is"},"operations": [1,45],)",
            R"("ruleFamilyIds": [12,13],)",
            R"("rulesSummary": [{"ruleId": 120,"ruleFamilyId": 12,"severity": 3,"severityScore": 80,"name": "Rule",)"
            R"("author": "","category": "Cat","status": 0}],)",
            R"("exclusionUuid": "0fa1b2c3-d4e5-4f60-8a7b-9c0d1e2f3a4b","targetUuids": ["a0000000-0000-0000-0000-00000000000b"],)",
        })
        EXPECT_NE(text.find(fragment), std::string::npos) << fragment << "\nin " << text;
}

}  // namespace domain_writers_test
