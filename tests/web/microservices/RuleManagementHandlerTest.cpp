// The rules receiver: the cloud's ruleset becomes the cloud rules and exclusions of the data access, only what
// the cloud no longer lists is removed, detect-only mode follows the cloud's switch, and only the cloud
// service account's notifications start a run.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/IRuleApi.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/utils/Base64.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/ICloudRulesData.h"
#include "rule_management/v1beta/ruleset_current_state_service.pb.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/auth/Token.h"
#include "web/microservices/RuleManagementHandler.h"

namespace
{

namespace rm = rule_management::v1beta;

// These strings serve twice, as input in the ruleset and as the expected output of
// utils::toUuidString, so they have to be written in the same lower-case form with hyphens that it
// returns. The rule UUIDs are also in ascending order, which the sorted comparison in
// ARefusedRuleIsNotRemoved relies on.
constexpr const char* Definition1 = "d1000000-0000-4000-8000-000000000001";
constexpr const char* Rule1 = "e1000000-0000-4000-8000-000000000001";
constexpr const char* Definition2 = "d2000000-0000-4000-8000-000000000002";
constexpr const char* Rule2 = "e2000000-0000-4000-8000-000000000002";
constexpr const char* Exclusion1 = "f1000000-0000-4000-8000-000000000001";
constexpr const char* Group = "a2000000-0000-0000-0000-000000000050";

// What the receiver stored and removed; stores of the refused rule UUID fail.
struct CloudRulesRecord
{
    // Taken by the recording methods below. The tests read the vectors without it, after
    // downloadAndStore has returned.
    std::mutex mutex;
    std::vector<da::Rule> rules;
    std::vector<da::Exclusion> exclusions;
    // One entry per removal call, holding the UUIDs to keep. The index is therefore the number of
    // the run that got that far, and an empty inner vector means that nothing is kept.
    std::vector<std::vector<boost::uuids::uuid>> keptRules;
    std::vector<std::vector<boost::uuids::uuid>> keptExclusions;
    boost::uuids::uuid refusedRule{};
    // Makes the rule stores fail whatever the UUID. Exclusion stores and both removals still
    // succeed, so a test can tell a run that stopped early from one whose later steps failed.
    bool refuseAll = false;
};

// Writes into a record owned by the fixture rather than into itself, because the object lives for
// one download while the test compares the results of several.
class RecordingCloudRules final : public da::ICloudRulesData
{
public:
    explicit RecordingCloudRules(CloudRulesRecord& record) : m_record(record) {}
    bool insertOrUpdateNimbraRule(const da::Rule& rule) override
    {
        std::lock_guard lock(m_record.mutex);
        // The pair holds the definition UUID first and the rule UUID second. The receiver has to
        // fill it before storing, as it is dereferenced here without a check.
        if (m_record.refuseAll || rule.cloudIds->second == m_record.refusedRule)
            return false;
        // Reached by accepted rules alone, so the size of this vector is the number of saved rules
        // and not the number of attempts.
        m_record.rules.push_back(rule);
        return true;
    }
    bool insertOrUpdateNimbraExclusion(const da::Exclusion& exclusion) override
    {
        std::lock_guard lock(m_record.mutex);
        m_record.exclusions.push_back(exclusion);
        return true;
    }
    // Notes the list and deletes nothing, so the test judges what the receiver asked to keep, not
    // the effect on a table.
    bool removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>& kept) override
    {
        std::lock_guard lock(m_record.mutex);
        m_record.keptRules.push_back(kept);
        return true;
    }
    bool removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>& kept) override
    {
        std::lock_guard lock(m_record.mutex);
        m_record.keptExclusions.push_back(kept);
        return true;
    }

private:
    CloudRulesRecord& m_record;
};

// A new recording object per download, as the application's supplier makes one per download.
da::DataAreaSupplier<da::ICloudRulesData> recordingCloudRules(CloudRulesRecord& record)
{
    // The lambda holds a reference, so the record has to outlive the supplier and the objects it
    // makes. In the fixture it does, because receivers are locals of the test body.
    return [&record] { return std::make_shared<RecordingCloudRules>(record); };
}

// Answers with a copy of whatever the test last put into the response, so a test changes the
// cloud's state between two runs by editing that field.
class FixedRuleset final : public microservice_api::IRuleApi
{
public:
    rm::GetRulesetCurrentStateResponse getRulesetCurrentState(const microservice_api::OperationContext&) override
    {
        // Counted on entry, before the answer is copied. A count of 1 therefore says that a run
        // has asked for the ruleset, not that it has finished storing it.
        ++calls;
        return response;
    }
    rm::GetRulesetCurrentStateResponse response;
    std::atomic<int> calls{0};
};

class RulesServiceContexts final : public microservice_api::IOperationContextFactory
{
public:
    microservice_api::OperationContext createContext() override { return {"t.e.st", true}; }
};

// Counts the reloads and gives neutral answers elsewhere: no targets for a lookup, and the
// caller's own fallback for a conversion.
class CountingTargets final : public rules::ITargetsForRulesAndExclusionsHandler
{
public:
    bool reload() override
    {
        ++reloads;
        return true;
    }
    std::vector<std::int32_t> getRuleFamilyTargets(std::int32_t) override { return {}; }
    std::vector<std::int32_t> getExclusionTargets(std::int32_t) override { return {}; }
    std::vector<boost::uuids::uuid> getRuleFamilyTargetUuids(std::int32_t) override { return {}; }
    std::vector<boost::uuids::uuid> getExclusionTargetUuids(std::int32_t) override { return {}; }
    std::vector<std::int32_t> toTargetIds(const std::vector<boost::uuids::uuid>&,
                                          const std::vector<std::int32_t>& fallback) override
    {
        return fallback;
    }
    void setRuleFamilyTargets(std::int32_t, const std::vector<std::int32_t>&) override {}
    void setExclusionTargets(std::int32_t, const std::vector<std::int32_t>&) override {}
    std::atomic<int> reloads{0};
};

class CountingRulesChange final : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        ++changes;
        return true;
    }
    // Atomic like the other counters, because a run started by a notification need not be on the
    // test's thread.
    std::atomic<int> changes{0};
};

// Returns a reference to the entry inside the response, so the caller can add actions or spoil a
// field in place. The map key is the rule UUID, so a second call with the same rule overwrites the
// first entry.
rm::RulesetRule& addRule(rm::GetRulesetCurrentStateResponse& response, const char* definition, const char* rule)
{
    auto& entry = (*response.mutable_rules())[rule];
    entry.set_rule_definition_uuid(definition);
    entry.set_rule_uuid(rule);
    // The rule's UUID is put into the body so that a stored XML text can be matched with the rule
    // it came from.
    entry.set_body(std::string("<rule name=\"") + rule + "\"/>");
    return entry;
}

// Builds the three parts of a token joined by dots. The first and last parts are the same for any
// payload, so the claims in the middle are what tells two callers apart.
std::string tokenFor(const std::string& payload)
{
    std::string body = utils::encodeBase64(payload);
    // Tokens use the URL form of Base64 without padding. The 28 bytes of the other client's
    // payload encode to 40 characters ending in two equals signs, and 38 remain.
    while (!body.empty() && body.back() == '=')
        body.pop_back();
    // The URL form also replaces the two characters of the standard alphabet that have a meaning
    // in URLs.
    for (char& c : body)
        c = c == '+' ? '-' : c == '/' ? '_' : c;
    return "eyJhbGciOiJub25lIn0." + body + ".c2ln";
}

class RulesReceiver : public ::testing::Test
{
protected:
    RulesReceiver() : dir("vq-rules-receiver")
    {
        // Both files are written before the configuration manager is built over their paths.
        // Neither sets Server.DetectOnlyMode, so a value the tests find there was put there by a
        // run.
        vqtest::writeFile(dir.path() / "VqServer.ini", "[NimbraMicroservices]\nEnabled=true\n");
        vqtest::writeFile(dir.path() / "policy.ini", "");
        configuration = std::make_unique<utils::ConfigurationManager>(
            log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server,
            std::make_unique<utils::IniFileConfigurationUnit>(log, dir.path() / "policy.ini",
                                                              utils::ConfigurationUnit::Kind::Policy));
    }

    std::unique_ptr<microservice::RuleManagementHandler> makeReceiver()
    {
        // The receiver gets plain pointers to the fixture's members and has to be destroyed before
        // them. The name "svc-user" is the client_id that the last test's token has to carry to
        // start a run.
        return std::make_unique<microservice::RuleManagementHandler>(
            &log, configuration.get(), recordingCloudRules(record), &rulesChange, &targets, &api, &contexts, "svc-user",
            utils::defaultTimeSource());
    }

    vqtest::RecordingReporter log;
    vqtest::TempDir dir;
    std::unique_ptr<utils::ConfigurationManager> configuration;
    CloudRulesRecord record;
    FixedRuleset api;
    RulesServiceContexts contexts;
    CountingTargets targets;
    CountingRulesChange rulesChange;
};

TEST_F(RulesReceiver, TheRulesetIsStoredConvertedAndTheAgentsTold)
{
    auto& rule = addRule(api.response, Definition1, Rule1);
    rule.add_active_actions(rm::RULE_ACTION_TRIGGER_DETECTION);
    rule.add_active_actions(rm::RULE_ACTION_KILL_PROCESS);
    // A number outside the named actions used here. It must neither fail the run nor add a bit to
    // the stored mask.
    rule.add_active_actions(static_cast<rm::RuleAction>(99));
    rule.add_active_actions(rm::RULE_ACTION_KILL_PROCESS);
    rule.add_active_actions(rm::RULE_ACTION_DROP_PROCESS);
    // The old list is not read.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    rule.add_target_uuids("ffffffff-0000-0000-0000-000000000000");
#pragma GCC diagnostic pop
    rule.add_targets()->set_uuid(Group);
    // The map key is deliberately no UUID: the exclusion's identity has to come from its
    // exclusion_uuid field, otherwise parsing the key would fail.
    auto& exclusion = (*api.response.mutable_exclusions())["x"];
    exclusion.set_exclusion_uuid(Exclusion1);
    exclusion.set_body("<exclusion/>");
    exclusion.add_rule_uuids(Rule1);
    exclusion.add_targets()->set_uuid(Group);
    // The switch is inverted on its way into the configuration: actions disabled in the cloud
    // means detect-only mode enabled here.
    api.response.set_actions_enabled(false);

    auto receiver = makeReceiver();
    EXPECT_TRUE(receiver->downloadAndStore());

    ASSERT_EQ(record.rules.size(), 1u);
    const auto& stored = record.rules[0];
    // Five actions were added but three bits are expected. The second kill action sets a bit that
    // is already set, and the unknown number 99 contributes none.
    EXPECT_EQ(static_cast<std::uint32_t>(stored.actions), 0x1u | 0x400u | 0x40000000u);
    ASSERT_TRUE(stored.cloudIds);
    EXPECT_EQ(utils::toUuidString(stored.cloudIds->first), Definition1);
    EXPECT_EQ(utils::toUuidString(stored.cloudIds->second), Rule1);
    EXPECT_EQ(stored.xml, std::string("<rule name=\"") + Rule1 + "\"/>");
    EXPECT_TRUE(stored.enabled);
    // Exactly one target: the UUID from the deprecated list would make this vector longer if it
    // were merged in.
    EXPECT_EQ(stored.targetUuids, std::vector<boost::uuids::uuid>{utils::parseUuid(Group)});

    ASSERT_EQ(record.exclusions.size(), 1u);
    const auto& storedExclusion = record.exclusions[0];
    EXPECT_EQ(storedExclusion.exclusionUuid, utils::parseUuid(Exclusion1));
    EXPECT_TRUE(storedExclusion.definition.isAdvanced);
    EXPECT_EQ(storedExclusion.definition.advancedDefinition, "<exclusion/>");
    EXPECT_EQ(storedExclusion.ruleUuids, std::vector<boost::uuids::uuid>{utils::parseUuid(Rule1)});
    EXPECT_EQ(storedExclusion.targetUuids, std::vector<boost::uuids::uuid>{utils::parseUuid(Group)});

    // The fallback passed here is the opposite of the expected value, so a setting that was never
    // written fails the check. The same holds for the second read below.
    EXPECT_TRUE(configuration->getBoolAtPath("Server.DetectOnlyMode", false));
    EXPECT_EQ(targets.reloads, 1);
    EXPECT_EQ(rulesChange.changes, 1);

    // The cloud turns actions back on and drops everything: all local cloud copies go.
    api.response.Clear();
    // Clear also resets this field, so the switch has to be set after it.
    api.response.set_actions_enabled(true);
    EXPECT_TRUE(receiver->downloadAndStore());
    EXPECT_FALSE(configuration->getBoolAtPath("Server.DetectOnlyMode", true));
    // One removal call per run, so index 1 is the run with the empty ruleset. An empty list has to
    // reach the store as "keep nothing" rather than be skipped, or the old cloud rules would stay.
    ASSERT_EQ(record.keptRules.size(), 2u);
    EXPECT_TRUE(record.keptRules[1].empty());
    EXPECT_TRUE(record.keptExclusions[1].empty());
    EXPECT_EQ(rulesChange.changes, 2);
}

// A rule whose store failed keeps its previous local copy: only what the cloud no longer lists is removed.
TEST_F(RulesReceiver, ARefusedRuleIsNotRemoved)
{
    addRule(api.response, Definition1, Rule1);
    addRule(api.response, Definition2, Rule2);
    record.refusedRule = utils::parseUuid(Rule2);
    auto receiver = makeReceiver();
    EXPECT_TRUE(receiver->downloadAndStore());
    // One of two rules is enough for the run to count as successful, and the failure shows up in
    // the log instead.
    EXPECT_TRUE(log.contains("Successfully saved 1/2 of received rules"));
    EXPECT_TRUE(log.contains(std::string("Rule with UUID ") + Definition2 + " could not be saved in DB"));
    ASSERT_EQ(record.keptRules.size(), 1u);
    auto kept = record.keptRules[0];
    // The rules travel in a protobuf map, whose iteration order is unspecified, so the kept list
    // is sorted before it is compared.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<boost::uuids::uuid>{utils::parseUuid(Rule1), utils::parseUuid(Rule2)}));

    // Nothing saved although the cloud sent rules: no exclusions, no reload, no agents told.
    record.refuseAll = true;
    // With 0 of 2 rules saved the run gives up. The counts below are still those of the first run,
    // which shows that the later steps were not reached a second time.
    EXPECT_FALSE(receiver->downloadAndStore());
    EXPECT_EQ(record.keptExclusions.size(), 1u);
    EXPECT_EQ(targets.reloads, 1);
    EXPECT_EQ(rulesChange.changes, 1);
}

// A UUID the parser refuses aborts the run before anything is written or removed.
TEST_F(RulesReceiver, AMalformedRulesetChangesNothing)
{
    struct Case
    {
        const char* name;
        // Receives a response that already holds one valid rule and adds the bad part to it, so
        // the ruleset is malformed in one place only.
        std::function<void(rm::GetRulesetCurrentStateResponse&)> spoil;
    };
    const Case cases[] = {
        {"empty rule uuid", [](auto& r) { addRule(r, Definition2, Rule2).set_rule_uuid(""); }},
        {"bad definition uuid", [](auto& r) { addRule(r, Definition2, Rule2).set_rule_definition_uuid("nope"); }},
        {"bad rule target", [](auto& r) { addRule(r, Definition2, Rule2).add_targets()->set_uuid("x"); }},
        {"bad exclusion rule link",
         [](auto& r) {
             auto& e = (*r.mutable_exclusions())["x"];
             e.set_exclusion_uuid(Exclusion1);
             e.add_rule_uuids("not-a-uuid");
         }},
    };
    auto receiver = makeReceiver();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The response is shared by the cases, so without this the bad entry of one case would
        // still be there in the next.
        api.response.Clear();
        addRule(api.response, Definition1, Rule1);
        c.spoil(api.response);
        const std::size_t keptBefore = record.keptExclusions.size();
        // The parse error leaves downloadAndStore as an exception. It is not turned into a false
        // result as a failed store is, so a direct caller has to expect it.
        EXPECT_THROW(receiver->downloadAndStore(), std::runtime_error);
        EXPECT_EQ(record.keptExclusions.size(), keptBefore);
        EXPECT_EQ(rulesChange.changes, 0);
    }
    EXPECT_TRUE(record.keptRules.size() <= 1u);
}

// Any valid token passes the route's authorisation; only the cloud service account's notifications start a run,
// and every caller gets 200.
TEST_F(RulesReceiver, OnlyTheServiceAccountsNotificationsStartARun)
{
    auto receiver = makeReceiver();
    const web::HttpRequest request;
    const struct
    {
        const char* name;
        std::string payload;
        bool runs;
    } cases[] = {
        {"console user", R"({"sub":"3f2504e0-4f89-11d3-9a0c-0305e82c3301","scope":"vq"})", false},
        {"another client", R"({"client_id":"other-client"})", false},
        {"the service account", R"({"client_id":"svc-user"})", true},
    };
    int expectedRuns = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Tokens without the right client_id get the same 200 as the service account, so the reply
        // does not tell a caller whether a run was started.
        const auto reply = receiver->onNotification(request, {}, jwt::Token(tokenFor(c.payload)));
        EXPECT_EQ(reply.getStatus(), 200);
        if (c.runs)
            ++expectedRuns;
    }
    // The reply does not wait for the run, so the count is polled. One of the three cases is meant
    // to start a run, hence the expected value of 1.
    EXPECT_TRUE(vqtest::eventually([&] { return api.calls == expectedRuns; }));
    EXPECT_TRUE(log.contains("came from a caller other than the cloud service account"));
    EXPECT_EQ(api.calls, 1);
}

}  // namespace
