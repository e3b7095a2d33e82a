// The blocked-hashes receiver over fakes of the areas it calls: the cloud's decisions become the hashes it
// stores with their modules and targets, what the cloud no longer lists is unblocked by the kept modules, and
// nothing is unblocked when a store failed. What the cloud blocked-hashes area stores is tested in
// tests/db/access/NimbraBlockedHashesTest, the module look-up by hash in DataAccessDiagnosticTasksTest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "blocked_entities/executables/v1/state_service.pb.h"
#include "cloud/microservices/IBlockedEntitiesApi.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/IRuleApi.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/identifiers/UniqueModuleIdentifier.h"
#include "common/utils/HexText.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/UuidText.h"
#include "db/access/BanHashInfo.h"
#include "db/access/DataAreaSupplier.h"
#include "rule_management/v1beta/ruleset_current_state_service.pb.h"
#include "rules/actions/IRemediationDispatcher.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "support/FakeCloudBlockedHashesData.h"
#include "support/FakeCloudRulesData.h"
#include "support/FakeModuleInformationData.h"
#include "support/FileText.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/microservices/BlockedEntitiesHandler.h"
#include "web/microservices/RuleManagementHandler.h"

// A named namespace: the unity build compiles this folder's tests together.
namespace blocked_entities_handler_test
{

namespace be = blocked_entities::executables::v1;

const std::string Sha1Of100 = "01000000000000000000000000000000000000AB";
const std::string Sha256Of200 = "02000000000000000000000000000000000000000000000000000000000000CD";
constexpr const char* Sales = "a2000000-0000-0000-0000-000000000050";
constexpr const char* Laptop = "d3000000-0000-0000-0000-000000000001";

using Lines = std::vector<std::string>;

class FixedState final : public microservice_api::IBlockedEntitiesApi
{
public:
    be::GetResponse getState(const microservice_api::OperationContext&) override
    {
        ++calls;
        return response;
    }
    be::GetResponse response;
    std::atomic<int> calls{0};
};

class HashesServiceContexts final : public microservice_api::IOperationContextFactory
{
public:
    microservice_api::OperationContext createContext() override { return {"t.e.st", true}; }
};

class CountingDispatcher final : public rules::IRemediationDispatcher
{
public:
    rules::RemediationAnswer remediate(std::string_view) override { return {}; }
    void dispatchBlockHash() override { ++broadcasts; }
    std::atomic<int> broadcasts{0};
};

// The modules the store knows: 100 by its SHA-1, 200 by its SHA-256; the digests it was asked for, as hex.
class HashModules final : public vqtest::FakeModuleInformationData
{
public:
    std::optional<std::int64_t> getModuleIdByHash(const utils::UniqueModuleIdentifier& identifier) override
    {
        script.call<void>("getModuleIdByHash");
        const std::string sha1 = identifier.sha1 ? utils::toHexString(identifier.sha1->data(), 20, false) : "";
        const std::string sha256 = identifier.sha256 ? utils::toHexString(identifier.sha256->data(), 32, false) : "";
        asked.push_back(sha1 + "/" + sha256);
        if (sha1 == Sha1Of100)
            return 100;
        if (sha256 == Sha256Of200)
            return 200;
        return std::nullopt;
    }
    Lines asked;
};

// The hashes stored, one line each: module, digests, flags and targets; the kept lists of the unblocks; the
// store of the refused module fails as a database hiccup would.
class StoredHashes final : public vqtest::FakeCloudBlockedHashesData
{
public:
    bool insertOrUpdateNimbraBlockedHash(const da::BanHashInfo& info) override
    {
        script.call<bool>("insertOrUpdateNimbraBlockedHash");
        std::string line = std::to_string(info.id) + " " + info.sha1 + "/" + info.sha256 +
                           (info.blocked ? " blocked" : "") + (info.shouldClean ? " clean" : "");
        for (const auto& target : info.targetUuids)
            line += " " + utils::toUuidString(target);
        stored.push_back(line);
        return info.id != refused;
    }
    bool unblockNotPresentNimbraBlockedHashes(const std::vector<std::int64_t>& keptModuleIds) override
    {
        script.call<bool>("unblockNotPresentNimbraBlockedHashes");
        kept.push_back(keptModuleIds);
        return true;
    }

    std::int64_t refused = -1;
    Lines stored;
    std::vector<std::vector<std::int64_t>> kept;
};

void addAction(be::TargetResponseActions& target, const std::string& sha1, const std::string& sha256, int action)
{
    auto* entry = target.add_response_actions();
    if (!sha1.empty())
        entry->mutable_hashes()->mutable_sha1()->set_hex_digest(sha1);
    if (!sha256.empty())
        entry->mutable_hashes()->mutable_sha256()->set_hex_digest(sha256);
    entry->set_response_action(static_cast<be::ResponseAction>(action));
}

class BlockedHashesReceiver : public ::testing::Test
{
protected:
    std::unique_ptr<microservice::BlockedEntitiesHandler> makeReceiver()
    {
        return std::make_unique<microservice::BlockedEntitiesHandler>(
            &log, [this] { return hashes; }, [this] { return modules; }, &state, &contexts, &dispatcher, "svc-user",
            utils::defaultTimeSource());
    }

    vqtest::RecordingReporter log;
    std::shared_ptr<StoredHashes> hashes = std::make_shared<StoredHashes>();
    std::shared_ptr<HashModules> modules = std::make_shared<HashModules>();
    FixedState state;
    HashesServiceContexts contexts;
    CountingDispatcher dispatcher;
};

TEST_F(BlockedHashesReceiver, TheCloudsDecisionsAreStoredAndTheAgentsTold)
{
    auto* group = state.response.add_static_group_response_actions();
    group->set_target_uuid(Sales);
    addAction(*group, Sha1Of100, "", 1);
    addAction(*group, "", Sha256Of200, 2);
    addAction(*group, "", Sha256Of200, 3);  // unknown: skipped with its Error line
    auto* device = state.response.add_device_response_actions();
    device->set_target_uuid(Laptop);
    addAction(*device, Sha1Of100, "", 2);  // the group's decision is the first, so it stays block-only

    auto receiver = makeReceiver();
    EXPECT_TRUE(receiver->downloadAndStore());
    // Each hash is looked up once, with its targets gathered from every list that names it.
    EXPECT_EQ(modules->asked, (Lines{Sha1Of100 + "/", "/" + Sha256Of200}));
    EXPECT_EQ(hashes->stored, (Lines{"200 /" + Sha256Of200 + " blocked clean " + Sales,
                                     "100 " + Sha1Of100 + "/ blocked " + Sales + " " + Laptop}));
    EXPECT_EQ(hashes->kept, (std::vector<std::vector<std::int64_t>>{{200, 100}}));
    EXPECT_TRUE(log.contains("Unknown response action: 3"));
    EXPECT_EQ(dispatcher.broadcasts, 1);

    // The cloud no longer lists module 200: only module 100 is kept, so 200 is unblocked.
    state.response.mutable_static_group_response_actions(0)->mutable_response_actions()->DeleteSubrange(1, 2);
    hashes->stored.clear();
    EXPECT_TRUE(receiver->downloadAndStore());
    EXPECT_EQ(hashes->stored, (Lines{"100 " + Sha1Of100 + "/ blocked " + Sales + " " + Laptop}));
    EXPECT_EQ(hashes->kept.back(), std::vector<std::int64_t>{100});

    // An empty state unblocks everything and still counts as stored.
    state.response.Clear();
    hashes->stored.clear();
    EXPECT_TRUE(receiver->downloadAndStore());
    EXPECT_TRUE(hashes->stored.empty());
    EXPECT_EQ(hashes->kept.back(), std::vector<std::int64_t>{});
    EXPECT_EQ(dispatcher.broadcasts, 3);
}

// A module whose store failed is missing from the kept list; unblocking by that list would unblock an
// executable the cloud still blocks.
TEST_F(BlockedHashesReceiver, AFailedStoreUnblocksNothing)
{
    auto* group = state.response.add_static_group_response_actions();
    group->set_target_uuid(Sales);
    addAction(*group, Sha1Of100, "", 1);
    addAction(*group, "", Sha256Of200, 1);
    auto receiver = makeReceiver();
    ASSERT_TRUE(receiver->downloadAndStore());
    ASSERT_EQ(hashes->kept, (std::vector<std::vector<std::int64_t>>{{200, 100}}));

    // Module 200 is no longer listed, and module 100's store fails this time: nobody is unblocked.
    group->mutable_response_actions()->DeleteSubrange(1, 1);
    hashes->refused = 100;
    EXPECT_FALSE(receiver->downloadAndStore());
    EXPECT_EQ(hashes->script.count("insertOrUpdateNimbraBlockedHash"), 3u);
    EXPECT_EQ(hashes->kept.size(), 1u);
    EXPECT_TRUE(log.contains("Failed to get module ID or update blocked entity with module ID 100"));
    EXPECT_EQ(dispatcher.broadcasts, 2);

    // Once every store succeeds again, the unblock runs.
    hashes->refused = -1;
    EXPECT_TRUE(receiver->downloadAndStore());
    EXPECT_EQ(hashes->kept.back(), std::vector<std::int64_t>{100});
}

// Only full-width digests name a module: other lengths are never looked up and are dropped, and text that is
// no hexadecimal aborts the run before anything is written.
TEST_F(BlockedHashesReceiver, HashTextsOfTheWrongWidthMatchNoModule)
{
    struct Case
    {
        const char* name;
        std::string sha1;
        std::string sha256;
    };
    const Case cases[] = {
        {"short SHA-1", Sha1Of100.substr(2), ""},
        {"long SHA-1", Sha1Of100 + "00", ""},
        {"SHA-1 with a short SHA-256", Sha1Of100, Sha256Of200.substr(2)},
        {"long SHA-256", "", Sha256Of200 + "0000"},
        {"no hash at all", "", ""},
    };
    auto receiver = makeReceiver();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        state.response.Clear();
        auto* group = state.response.add_static_group_response_actions();
        group->set_target_uuid(Sales);
        addAction(*group, c.sha1, c.sha256, 1);
        log.clear();
        EXPECT_FALSE(receiver->downloadAndStore());
        EXPECT_TRUE(log.contains("Failed to get module ID or update blocked entity with module ID 0"));
        EXPECT_TRUE(modules->asked.empty());
        EXPECT_TRUE(hashes->stored.empty());
    }

    state.response.Clear();
    auto* group = state.response.add_static_group_response_actions();
    group->set_target_uuid(Sales);
    addAction(*group, Sha1Of100, "", 1);
    addAction(*group, std::string(39, '0') + "G", "", 1);
    const std::size_t unblocks = hashes->kept.size();
    try
    {
        receiver->downloadAndStore();
        ADD_FAILURE() << "accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Hash byte incorrect"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(hashes->stored.empty());
    EXPECT_EQ(hashes->kept.size(), unblocks);
}

class StoredRuleset final : public microservice_api::IRuleApi
{
public:
    rule_management::v1beta::GetRulesetCurrentStateResponse
    getRulesetCurrentState(const microservice_api::OperationContext&) override
    {
        return response;
    }
    rule_management::v1beta::GetRulesetCurrentStateResponse response;
};

class StoredTargets final : public rules::ITargetsForRulesAndExclusionsHandler
{
public:
    bool reload() override { return true; }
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
};

class StoredRulesChange final : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override { return true; }
};

// The cloud rules and exclusions stored, one line each, and the kept lists of the removals.
class StoredCloudRules final : public vqtest::FakeCloudRulesData
{
public:
    bool insertOrUpdateNimbraRule(const da::Rule& rule) override
    {
        script.call<bool>("insertOrUpdateNimbraRule");
        std::string line = "rule " + (rule.cloudIds ? utils::toUuidString(rule.cloudIds->second) : std::string()) +
                           " " + std::to_string(rule.actions) + " " + rule.xml;
        for (const auto& target : rule.targetUuids)
            line += " " + utils::toUuidString(target);
        stored.push_back(line);
        return true;
    }
    bool insertOrUpdateNimbraExclusion(const da::Exclusion& exclusion) override
    {
        script.call<bool>("insertOrUpdateNimbraExclusion");
        std::string line = "exclusion " +
                           (exclusion.exclusionUuid ? utils::toUuidString(*exclusion.exclusionUuid) : std::string()) +
                           " " + exclusion.definition.advancedDefinition;
        for (const auto& rule : exclusion.ruleUuids)
            line += " for " + utils::toUuidString(rule);
        stored.push_back(line);
        return true;
    }
    bool removeNotPresentNimbraRules(const std::vector<boost::uuids::uuid>& kept) override
    {
        script.call<bool>("removeNotPresentNimbraRules");
        stored.push_back("keep rules" + uuids(kept));
        return true;
    }
    bool removeNotPresentNimbraExclusions(const std::vector<boost::uuids::uuid>& kept) override
    {
        script.call<bool>("removeNotPresentNimbraExclusions");
        stored.push_back("keep exclusions" + uuids(kept));
        return true;
    }

    Lines stored;

private:
    static std::string uuids(std::vector<boost::uuids::uuid> list)
    {
        std::sort(list.begin(), list.end());
        std::string text;
        for (const auto& uuid : list)
            text += " " + utils::toUuidString(uuid);
        return text;
    }
};

// The rules receiver: the cloud's rules and exclusions go to the cloud rules area, and a later ruleset that
// drops a rule keeps exactly the others.
TEST_F(BlockedHashesReceiver, TheRulesReceiverKeepsTheCloudsRuleset)
{
    vqtest::TempDir dir("vq-rules-over-areas");
    vqtest::writeFile(dir.path() / "VqServer.ini", "");
    vqtest::writeFile(dir.path() / "policy.ini", "");
    utils::ConfigurationManager configuration(
        log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server,
        std::make_unique<utils::IniFileConfigurationUnit>(log, dir.path() / "policy.ini",
                                                          utils::ConfigurationUnit::Kind::Policy));
    StoredRuleset api;
    const std::string rule1 = "e1000000-0000-4000-8000-000000000001";
    const std::string rule2 = "e2000000-0000-4000-8000-000000000002";
    for (const std::string& uuid : {rule1, rule2})
    {
        auto& rule = (*api.response.mutable_rules())[uuid];
        rule.set_rule_definition_uuid("d1000000-0000-4000-8000-000000000001");
        rule.set_rule_uuid(uuid);
        rule.set_body("<rule/>");
        rule.add_active_actions(rule_management::v1beta::RULE_ACTION_KILL_PROCESS);
        rule.add_targets()->set_uuid(Sales);
    }
    auto& exclusion = (*api.response.mutable_exclusions())["x"];
    exclusion.set_exclusion_uuid("f1000000-0000-4000-8000-000000000001");
    exclusion.set_body("<exclusion/>");
    exclusion.add_rule_uuids(rule1);
    api.response.set_actions_enabled(true);
    StoredTargets targets;
    StoredRulesChange rulesChange;
    const auto cloudRules = std::make_shared<StoredCloudRules>();
    microservice::RuleManagementHandler receiver(
        &log, &configuration, [cloudRules] { return cloudRules; }, &rulesChange, &targets, &api, &contexts, "svc-user",
        utils::defaultTimeSource());

    ASSERT_TRUE(receiver.downloadAndStore());
    Lines rules(cloudRules->stored.begin(), cloudRules->stored.begin() + 2);
    std::sort(rules.begin(), rules.end());
    EXPECT_EQ(rules, (Lines{"rule " + rule1 + " 1024 <rule/> " + Sales, "rule " + rule2 + " 1024 <rule/> " + Sales}));
    const Lines rest(cloudRules->stored.begin() + 2, cloudRules->stored.end());
    EXPECT_EQ(rest, (Lines{"keep rules " + rule1 + " " + rule2,
                           "exclusion f1000000-0000-4000-8000-000000000001 <exclusion/> for " + rule1,
                           "keep exclusions f1000000-0000-4000-8000-000000000001"}));

    api.response.mutable_rules()->erase(rule2);
    cloudRules->stored.clear();
    ASSERT_TRUE(receiver.downloadAndStore());
    EXPECT_EQ(cloudRules->stored, (Lines{"rule " + rule1 + " 1024 <rule/> " + Sales, "keep rules " + rule1,
                                         "exclusion f1000000-0000-4000-8000-000000000001 <exclusion/> for " + rule1,
                                         "keep exclusions f1000000-0000-4000-8000-000000000001"}));
}

}  // namespace blocked_entities_handler_test
