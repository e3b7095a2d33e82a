/*
 * Pins the exact JSON text of blocked hashes, changed rules, changed exclusions and module tags.
 * Each check fills a plain struct, lets its writer run on the serializer that compactJson()
 * provides, and compares the text, so member order, spacing and letter case all count. Unset
 * optional values come out as null and empty lists as [], so the members stay in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/AgentChangeListWriters.h"

namespace domain_writers_test
{

TEST(DomainAgentChangeListWritersTest, BlockedHashesAndChangedRules)
{
    // The id is larger than 32 bits can hold, so a writer that narrows it would fail here.
    da::BanHashInfo entry{7000000000, "ab", "cd", true, false, {}};
    EXPECT_EQ(
        compactJson([&](utils::ISerializer& s) { web::serializeBanHashInfo(s, entry); }),
        R"({"id": 7000000000,"sha1": "ab","sha256": "cd","blocked": true,"shouldClean": false,"targetUuids": []})");
    // The upper-case A comes out in lower case, and the nil UUID is written as zeros instead of
    // being skipped.
    entry.targetUuids = {uuidOf("00000000-0000-0000-0000-00000000000A"), {}};
    EXPECT_NE(compactJson([&](utils::ISerializer& s) { web::serializeBanHashInfo(s, entry); })
                  .find(R"("targetUuids": ["00000000-0000-0000-0000-00000000000a",)"
                        R"("00000000-0000-0000-0000-000000000000"]})"),
              std::string::npos);

    da::ChangedRule rule;
    rule.id = 3;
    rule.familyId = 2;
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeChangedRule(s, rule); }),
              R"({"id": 3,"familyId": 2,"body": null,"enabled": false,"usersActions": null,"diagnosticTask": null})");
    // The 16 bytes in the middle do not appear in the expected text: just the task's id and its
    // active flag are written.
    rule.diagnosticTask = da::ChangedRuleDiagnosticTask{9, std::array<std::uint8_t, 16>{1}, true};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeChangedRule(s, rule); }),
              R"({"id": 3,"familyId": 2,"body": null,"enabled": false,"usersActions": null,)"
              R"("diagnosticTask": {"taskId": 9,"isActive": true}})");
}

TEST(DomainAgentChangeListWritersTest, ChangedExclusionsAndModuleTags)
{
    da::ChangedRuleEngineData<da::ChangedExclusion> exclusions;
    exclusions.lastVersion = 12;
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeChangedExclusions(s, exclusions); }),
              R"({"lastVersion": 12,"changed": []})");
    // The quotes inside the first body have to be escaped, while the missing second body is null
    // and not an empty string.
    exclusions.changed = {{4, "<x a=\"1\"/>", true, {1, 2}}, {5, std::nullopt, false, {}}};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeChangedExclusions(s, exclusions); }),
              R"({"lastVersion": 12,"changed": [{"id": 4,"body": "<x a=\"1\"/>","enabled": true,"ruleFamilyIds": )"
              R"([1,2]},{"id": 5,"body": null,"enabled": false,"ruleFamilyIds": []}]})");

    da::ChangedModuleTags module;
    // The digest counts up from 00 to 1F, and its last byte is then replaced by EE. The text
    // ending in 1D1EEE shows that all 32 bytes are written, in upper case, unlike UUIDs.
    module.module.sha256 = digestOf<32>(0);
    module.module.sha256->back() = 0xEE;
    module.changedTags = {{"safe", false, "Bezpieczny"}, {"old", true, std::nullopt}};
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeChangedModuleTags(s, {module}); }),
              R"([{"sha1": null,"sha256": "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1EEE",)"
              R"("changedTags": [{"tag": "safe","removed": false,"localized": "Bezpieczny"},)"
              R"({"tag": "old","removed": true,"localized": null}]}])");
    EXPECT_EQ(compactJson([](utils::ISerializer& s) { web::serializeChangedModuleTags(s, {}); }), "[]");
}

}  // namespace domain_writers_test
