// Rules that the cloud rule service owns (status 3) are live rules for every reader of live rules: the engine's
// loaders, the console's lists and the exclusions' rule families see them beside the server's own rules (status
// 0), and none sees a retired row (status 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/uuid/string_generator.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "common/utils/ITimeSource.h"
#include "db/access/ChangedRuleEngineData.h"
#include "db/access/CloudOwnedDataCore.h"
#include "db/access/DataAreas.h"
#include "db/access/ICloudRulesData.h"
#include "db/access/IConsoleRulesData.h"
#include "db/access/IRulesVersionsData.h"
#include "db/access/IStoredRulesData.h"
#include "db/access/RulesContentRecords.h"
#include "tests/db/access/DataAccessFixture.h"

namespace cloud_rule_readers_test
{

using datest::DataAccessTest;

// The two halves of the cloud rule's identity, in the order the pair in SetUp takes them. The
// exclusion case looks the rule up by the second one, so that value must stay distinct from the
// GUIDs below.
const boost::uuids::uuid kCloudDefinition = boost::uuids::string_generator()("d3000000-0000-4000-8000-000000000003");
const boost::uuids::uuid kCloudRule = boost::uuids::string_generator()("e3000000-0000-4000-8000-000000000003");
// These GUIDs are 32 hex digits without dashes, because UNHEX turns them into 16 bytes. The
// exclusion case spells the first two again in dashed form, so a change here has to be made there
// as well.
constexpr const char* kLocalGuid = "A1000000000040008000000000000001";
constexpr const char* kRetiredGuid = "A2000000000040008000000000000002";
constexpr const char* kReferencedGuid = "A9000000000040008000000000000009";

// SetUp leaves four rules: local (id 10, status 0), retired (11, status 1), referenced (12, status
// 1) and cloud, whose id the test does not choose. All four are enabled, so a reader that drops 11
// or 12 does so for another reason than the enabled flag.
class CloudRuleReaders : public DataAccessTest
{
protected:
    void SetUp() override
    {
        DataAccessTest::SetUp();
        // The cases compare whole lists and an exact count, so a row left over in these tables
        // would break them.
        query("DELETE FROM nimbra_rules; DELETE FROM rules; DELETE FROM rule_references; DELETE FROM object_tags;"
              "DELETE FROM tags");
        // The server's own rule and a retired row, as the console leaves them.
        query(fmt::format("INSERT INTO rules (id, family_id, guid, name, xml, enabled, status, revision) VALUES"
                          " (10, 10, UNHEX('{}'), 'local', '<rule/>', 1, 0, 1),"
                          " (11, 11, UNHEX('{}'), 'retired', '<rule/>', 1, 1, 1),"
                          " (12, 12, UNHEX('{}'), 'referenced', '<rule/>', 1, 1, 1)",
                          kLocalGuid, kRetiredGuid, kReferencedGuid));
        // The cloud's rule, as the rules receiver stores it.
        da::Rule cloud;
        cloud.cloudIds = std::make_pair(kCloudDefinition, kCloudRule);
        cloud.actions = 0x1;
        cloud.xml = "<rule/>";
        cloud.enabled = true;
        const da::DataAreas receiverStore(da::makeCloudOwnedDataCore(&connections, nullptr, nullptr, 10, &catalogue,
                                                                     log, utils::defaultTimeSource()));
        // Storing through the receiver's interface instead of SQL gives the row the status that
        // real storing gives it. A failed ASSERT in SetUp also keeps the test body from running on
        // incomplete data.
        ASSERT_TRUE(receiverStore.area<da::ICloudRulesData>()->insertOrUpdateNimbraRule(cloud));
        // The rule was stored without a name from the test, and namesOf tells rules apart by name.
        // Status 3 finds the row, since its id is not known here.
        query("UPDATE rules SET name = 'cloud' WHERE status = 3");
        // Every rule references rule 12 and is tagged new.
        query(fmt::format("INSERT INTO rule_references (rule_id, referenced_guid) SELECT id, UNHEX('{}') FROM rules"
                          " WHERE id <> 12;"
                          "INSERT INTO tags (name) VALUES ('New');"
                          "INSERT INTO object_tags (object_id, object_type, tag_id) SELECT r.id, 5, t.id FROM rules r"
                          " JOIN tags t ON t.name = 'New' WHERE r.id <> 12",
                          kReferencedGuid));
    }

    // The names of the rules with these ids (a family's first row has the family's id), sorted and joined by
    // commas.
    static std::string namesOf(std::vector<std::int32_t> ids)
    {
        // Names stand in for ids because the cloud rule's id is not fixed. A repeated id repeats
        // its name, so a reader that returns a row twice fails against "cloud,local".
        std::vector<std::string> result;
        for (const std::int32_t id : ids)
        {
            std::string name = query(fmt::format("SELECT name FROM rules WHERE id = {}", id));
            // The query's text output ends in a newline, which would otherwise end up inside the
            // joined list. The empty check comes first because back() on an empty string is
            // undefined.
            while (!name.empty() && name.back() == '\n')
                name.pop_back();
            result.push_back(name);
        }
        // Sorting makes the comparison independent of the order a reader returns: rows for local
        // then cloud still give "cloud,local".
        std::sort(result.begin(), result.end());
        return fmt::format("{}", fmt::join(result, ","));
    }
};

TEST_F(CloudRuleReaders, EveryReaderOfLiveRulesSeesTheCloudsRules)
{
    struct Case
    {
        const char* reader;
        // Each reader has its own result type, so a case reduces it to a string and one comparison
        // serves them all.
        std::function<std::string(const da::DataAreas&)> read;
        std::string expected;
    };
    const std::int32_t referenced = 12;
    const std::vector<Case> cases = {
        {"the engine's active rules",
         [](const da::DataAreas& data) {
             std::vector<std::int32_t> ids;
             for (const auto& row : data.area<da::IStoredRulesData>()->getActiveRulesStatus())
                 ids.push_back(row.ruleId);
             return namesOf(ids);
         },
         "cloud,local"},
        {"the engine's changes since a revision",
         [](const da::DataAreas& data) {
             // Starting from 0 takes in the rows stored at revision 1. An entry without a body is
             // skipped below, so a retired rule may be listed as a change as long as it brings no
             // rule text.
             const da::ChangedRuleEngineData<da::ChangedRule> changed =
                 data.area<da::IRulesVersionsData>()->getRulesListChangedSinceVersion(0);
             std::vector<std::int32_t> ids;
             for (const auto& rule : changed.changed)
                 if (rule.body)
                     ids.push_back(rule.id);
             return namesOf(ids);
         },
         "cloud,local"},
        {"the console's rule names",
         [](const da::DataAreas& data) {
             std::vector<std::string> names = data.area<da::IConsoleRulesData>()->getRulesNames();
             std::sort(names.begin(), names.end());
             return fmt::format("{}", fmt::join(names, ","));
         },
         "cloud,local"},
        {"the console's rule by name",
         [](const da::DataAreas& data) {
             // "retired" is asked for on purpose: it must come back without an id, which leaves
             // the other two.
             std::vector<std::int32_t> ids;
             for (const char* name : {"cloud", "local", "retired"})
             {
                 if (const std::optional<std::int32_t> id = data.area<da::IConsoleRulesData>()->checkIfRuleExists(name))
                     ids.push_back(*id);
             }
             return namesOf(ids);
         },
         "cloud,local"},
        {"the console's enabled rules referencing a rule",
         [&](const da::DataAreas& data) {
             // Rules 10, 11 and the cloud's all reference rule 12, so the retired 11 is the one
             // that must be missing here.
             std::vector<std::int32_t> ids;
             for (const auto& rule : data.area<da::IConsoleRulesData>()->getLatestEnabledReferencingRules(referenced))
                 ids.push_back(rule.id);
             return namesOf(ids);
         },
         "cloud,local"},
        {"the console's count of new rules",
         [](const da::DataAreas& data) {
             // SetUp tagged three rules as new: 10, 11 and the cloud's. The expected 2 means the
             // retired one is not counted.
             return std::to_string(data.area<da::IStoredRulesData>()->getNewOrUpdatedRulesCount());
         },
         "2"},
        {"an exclusion's rule families",
         [](const da::DataAreas& data) {
             // The three ids are the cloud rule's second id and the dashed forms of kLocalGuid and
             // kRetiredGuid. The result holds family ids, which namesOf can look up as rule ids
             // because a family's first row shares its id.
             const std::vector<int> families = data.area<da::IStoredRulesData>()->getRuleFamilyIdsForExclusion(
                 {kCloudRule, boost::uuids::string_generator()("a1000000-0000-4000-8000-000000000001"),
                  boost::uuids::string_generator()("a2000000-0000-4000-8000-000000000002")});
             return namesOf(std::vector<std::int32_t>(families.begin(), families.end()));
         },
         "cloud,local"},
    };
    auto data = make();
    // EXPECT lets the remaining readers run after a mismatch, and the case's label tells which one
    // failed.
    for (const Case& c : cases)
        EXPECT_EQ(c.read(data), c.expected) << c.reader;
}

}  // namespace cloud_rule_readers_test
