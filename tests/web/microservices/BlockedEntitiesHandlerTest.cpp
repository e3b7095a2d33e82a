// The blocked-hashes receiver over a real MariaDB: the cloud's decisions become the cloud block state of the
// local modules, what the cloud no longer lists is unblocked, and nothing is unblocked when a store failed.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "blocked_entities/executables/v1/state_service.pb.h"
#include "cloud/microservices/IBlockedEntitiesApi.h"
#include "cloud/microservices/IOperationContextFactory.h"
#include "cloud/microservices/IRuleApi.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/IniFileConfigurationUnit.h"
#include "common/utils/ITimeSource.h"
#include "db/access/CloudOwnedDataCore.h"
#include "db/access/DataAccessCore.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "db/access/ICloudBlockedHashesData.h"
#include "db/access/IDataAccessFactory.h"
#include "db/access/IModuleInformationData.h"
#include "db/access/NimbraCloudBlockedHashesDataAccess.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "rule_management/v1beta/ruleset_current_state_service.pb.h"
#include "rules/actions/IRemediationDispatcher.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/engine/ITargetsForRulesAndExclusionsHandler.h"
#include "support/FakeSqlStatementsHandler.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "web/microservices/BlockedEntitiesHandler.h"
#include "web/microservices/RuleManagementHandler.h"

namespace
{

namespace be = blocked_entities::executables::v1;

// Forty hexadecimal digits, the full width of a 20-byte SHA-1. SetUp stores the same text through
// UNHEX as module 100's hash, so the lookup succeeds only if the receiver turns the digest text
// into the same bytes.
const std::string Sha1Of100 = "01000000000000000000000000000000000000AB";
const std::string Sha256Of200 = "02000000000000000000000000000000000000000000000000000000000000CD";
// The dashed form of the uuid that SetUp gives to group 50. The two must stay the same, because
// the expected group_id 50 in object_targets is reached only through this uuid.
constexpr const char* Sales = "a2000000-0000-0000-0000-000000000050";
// SetUp adds no client with this uuid, and no expected object_targets row belongs to it.
constexpr const char* Laptop = "d3000000-0000-0000-0000-000000000001";

// Stands in for the cloud. The receiver holds a pointer to this object, so a test changes what the
// cloud says by editing response between two runs of the same receiver.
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

// Counts the broadcasts to the agents. The expected counts grow by one per run, not per module,
// and a run that returns false after a refused store is counted too.
class CountingDispatcher final : public rules::IRemediationDispatcher
{
public:
    rules::RemediationAnswer remediate(std::string_view) override { return {}; }
    void dispatchBlockHash() override { ++broadcasts; }
    std::atomic<int> broadcasts{0};
};

// The cloud's blocked hashes, with the stores of chosen modules refused as a database hiccup would.
class CloudBlockedHashes final : public da::NimbraCloudBlockedHashesDataAccess
{
public:
    // DataAccessArea is a virtual base, so this most derived class has to initialise it itself;
    // the initialiser inside NimbraCloudBlockedHashesDataAccess is ignored for this object.
    CloudBlockedHashes(const std::shared_ptr<da::DataAccessCore>& core, std::int64_t refusedModule)
        : da::DataAccessArea(core), da::NimbraCloudBlockedHashesDataAccess(core), m_refused(refusedModule)
    {
    }
    // Reports failure for the refused module without touching the database, so its row keeps
    // whatever an earlier run stored. Other modules go through the real SQL.
    bool insertOrUpdateNimbraBlockedHash(const da::BanHashInfo& info) override
    {
        if (info.id == m_refused)
            return false;
        // The qualified name calls the base implementation directly; an unqualified call would
        // come back to this override and never end.
        return NimbraCloudBlockedHashesDataAccess::insertOrUpdateNimbraBlockedHash(info);
    }

private:
    // Copied at construction, so a change to the factory's refused value affects only objects
    // supplied afterwards.
    std::int64_t m_refused;
};

// Opens cores on the test database. It keeps references only, so the connection manager, the
// catalogue and the log must outlive it and the suppliers it hands out.
class CloudAccessFactory final : public da::IDataAccessFactory
{
public:
    CloudAccessFactory(dbc::IConnectionManager& connections, const dbc::ISqlStatementsHandler& catalogue,
                       IReporting& log)
        : m_connections(connections), m_catalogue(catalogue), m_log(log)
    {
    }
    using da::IDataAccessFactory::create;
    // This override would hide the base class's create without arguments, which blockedHashes
    // calls, were it not for the using-declaration above.
    da::DataAreas create(int attempts) override
    {
        return da::DataAreas(da::makeCloudOwnedDataCore(&m_connections, nullptr, nullptr, attempts, &m_catalogue, m_log,
                                                        utils::defaultTimeSource()));
    }
    // The cloud's blocked hashes on a new core, refusing the module refused names.
    da::DataAreaSupplier<da::ICloudBlockedHashesData> blockedHashes()
    {
        // The supplier captures this and reads refused each time it is called, not when it is
        // made. That lets a test change refused after building the receiver and see the next run
        // fail. The factory must therefore outlive the receiver.
        return [this]() -> std::shared_ptr<da::ICloudBlockedHashesData> {
            // The DataAreas returned by create is a temporary that ends with this statement; the
            // shared core taken from it keeps the core alive inside the new object.
            return std::make_shared<CloudBlockedHashes>(create().sharedCore(), refused.load());
        };
    }
    // The value -1 refuses nobody, since the test modules have the ids 100 and 200.
    std::atomic<std::int64_t> refused{-1};

private:
    dbc::IConnectionManager& m_connections;
    const dbc::ISqlStatementsHandler& m_catalogue;
    IReporting& m_log;
};

// Appends one decision to a target. An empty text leaves that hash unset instead of setting an
// empty digest, and with both texts empty the entry has no hashes message at all.
void addAction(be::TargetResponseActions& target, const std::string& sha1, const std::string& sha256, int action)
{
    auto* entry = target.add_response_actions();
    // The test for emptiness has to come first, because calling a mutable_ accessor is enough to
    // create the submessage and make it count as present.
    if (!sha1.empty())
        entry->mutable_hashes()->mutable_sha1()->set_hex_digest(sha1);
    if (!sha256.empty())
        entry->mutable_hashes()->mutable_sha256()->set_hex_digest(sha256);
    // Taking an int and casting it lets a test send a number the receiver does not know, such as
    // 3.
    entry->set_response_action(static_cast<be::ResponseAction>(action));
}

// Modules 100 (by SHA-1) and 200 (by SHA-256), the group Sales (50).
class BlockedHashesReceiver : public ::testing::Test
{
protected:
    // Runs once, before the first fixture object is constructed. That order matters because the
    // connections member already reads s_database in its initialiser.
    static void SetUpTestSuite()
    {
        s_database = std::make_unique<vqtest::MariaDbDatabase>("cloudhashes");
        vqtest::createShippedMySqlSchemaWithUpdate(*s_database);
    }
    static void TearDownTestSuite() { s_database.reset(); }

    // Brings the shared database back to a known state, since rows written by one test would
    // otherwise be seen by the next.
    void SetUp() override
    {
        // From clients_groups only group 50 is deleted, so the other groups stay. Module 100 has
        // just a SHA-1 and module 200 just a SHA-256, so each can be found by one kind of hash
        // only.
        s_database->query("DELETE FROM nimbra_blocked_hashes; DELETE FROM modules; DELETE FROM object_targets;"
                          "DELETE FROM clients_groups WHERE id = 50;"
                          "INSERT INTO modules (moduleId, sha1, sha256) VALUES"
                          " (100, UNHEX('" +
                          Sha1Of100 + "'), NULL), (200, NULL, UNHEX('" + Sha256Of200 +
                          "'));"
                          "INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES"
                          " (50, 1, 'Sales', UNHEX('a2000000000000000000000000000050'), 1, 0)");
    }

    // The receiver gets pointers to fixture members, so it must not outlive the test. The tests
    // call downloadAndStore on it directly, which keeps each run synchronous and its result
    // checkable.
    std::unique_ptr<microservice::BlockedEntitiesHandler> makeReceiver()
    {
        return std::make_unique<microservice::BlockedEntitiesHandler>(
            &log, factory.blockedHashes(), da::supplyDataArea<da::IModuleInformationData>(factory), &state, &contexts,
            &dispatcher, "svc-user", utils::defaultTimeSource());
    }

    // Gives one line per row with tabs between the columns: "100\t1\t0\n" means that module 100 is
    // blocked and not to be cleaned. An empty table gives an empty string, and the ordering keeps
    // the comparisons stable.
    static std::string blocked()
    {
        return s_database->query("SELECT moduleId, blocked, shouldClean FROM nimbra_blocked_hashes ORDER BY moduleId");
    }

    static inline std::unique_ptr<vqtest::MariaDbDatabase> s_database;
    // The order of these members matters: log comes first because connections and factory refer to
    // it, and members are destroyed in reverse order.
    vqtest::RecordingReporter log;
    dbc::ConnectionManager connections{log,
                                       std::make_unique<dbc::my_sql::DriverImpl>(),
                                       s_database->settings(),
                                       nullptr,
                                       false,
                                       false,
                                       false,
                                       utils::defaultTimeSource()};
    vqtest::FakeSqlStatementsHandler catalogue;
    // Declared after the three members it refers to, so they exist when it is built and are still
    // there when it is destroyed.
    CloudAccessFactory factory{connections, catalogue, log};
    FixedState state;
    HashesServiceContexts contexts;
    CountingDispatcher dispatcher;
};

TEST_F(BlockedHashesReceiver, TheCloudsDecisionsAreStoredAndTheAgentsTold)
{
    auto* group = state.response.add_static_group_response_actions();
    group->set_target_uuid(Sales);
    // Action 1 is expected to end as blocked 1 with shouldClean 0, action 2 as blocked 1 with
    // shouldClean 1.
    addAction(*group, Sha1Of100, "", 1);
    addAction(*group, "", Sha256Of200, 2);
    addAction(*group, "", Sha256Of200, 3);  // unknown: skipped with its Error line
    auto* device = state.response.add_device_response_actions();
    device->set_target_uuid(Laptop);
    addAction(*device, Sha1Of100, "", 2);  // the group's decision is the first, so it stays block-only

    auto receiver = makeReceiver();
    EXPECT_TRUE(receiver->downloadAndStore());
    // Module 100 keeps shouldClean 0 from the group although the device asked for 2, and module
    // 200 keeps shouldClean 1 although the unknown action 3 followed. The unknown action does not
    // make the run fail either.
    EXPECT_EQ(blocked(), "100\t1\t0\n200\t1\t1\n");
    // Each blocked module has one target row, for group 50; the device's entry for module 100 adds
    // none.
    EXPECT_EQ(s_database->query("SELECT object_id, group_id FROM object_targets WHERE object_type = 26 ORDER BY "
                                "object_id"),
              "100\t50\n200\t50\n");
    EXPECT_TRUE(log.contains("Unknown response action: 3"));
    EXPECT_EQ(dispatcher.broadcasts, 1);

    // The cloud no longer lists module 200: it is unblocked, module 100 stays.
    state.response.mutable_static_group_response_actions(0)->mutable_response_actions()->DeleteSubrange(1, 2);
    // The deletion took entries 1 and 2, both of module 200, so only module 100 is still listed by
    // the group.
    EXPECT_TRUE(receiver->downloadAndStore());
    // Unblocking keeps the row and changes only the blocked column: module 200 goes from 1, 1 to
    // 0, 1.
    EXPECT_EQ(blocked(), "100\t1\t0\n200\t0\t1\n");

    // An empty state unblocks everything and still counts as stored.
    state.response.Clear();
    EXPECT_TRUE(receiver->downloadAndStore());
    EXPECT_EQ(blocked(), "100\t0\t0\n200\t0\t1\n");
    // Three runs, three broadcasts: runs that only unblock also tell the agents.
    EXPECT_EQ(dispatcher.broadcasts, 3);
}

// A module whose store failed is missing from the kept list; unblocking by that list would unblock an
// executable the cloud still blocks.
TEST_F(BlockedHashesReceiver, AFailedStoreUnblocksNothing)
{
    // This pointer into the response stays valid for the whole test because the response is edited
    // but never cleared.
    auto* group = state.response.add_static_group_response_actions();
    group->set_target_uuid(Sales);
    addAction(*group, Sha1Of100, "", 1);
    addAction(*group, "", Sha256Of200, 1);
    auto receiver = makeReceiver();
    // Both modules must really be blocked first, otherwise the later check that nobody was
    // unblocked would prove nothing.
    ASSERT_TRUE(receiver->downloadAndStore());
    ASSERT_EQ(blocked(), "100\t1\t0\n200\t1\t0\n");

    // Module 200 is no longer listed, and module 100's store fails this time: nobody is unblocked.
    group->mutable_response_actions()->DeleteSubrange(1, 1);
    // With module 100 refused and module 200 no longer listed, the kept list would be empty, and
    // an unblock by it would hit both modules.
    factory.refused = 100;
    EXPECT_FALSE(receiver->downloadAndStore());
    EXPECT_EQ(blocked(), "100\t1\t0\n200\t1\t0\n");
    // The failed run told the agents as well, so the count is 2 after two runs.
    EXPECT_EQ(dispatcher.broadcasts, 2);

    // Once every store succeeds again, the unblock runs.
    factory.refused = -1;
    // The same receiver recovers without being rebuilt. Module 200 now drops to blocked 0, and its
    // shouldClean is 0 because it was stored with action 1.
    EXPECT_TRUE(receiver->downloadAndStore());
    EXPECT_EQ(blocked(), "100\t1\t0\n200\t0\t0\n");
}

// Only full-width digests name a module: other lengths match none and are dropped, and text that is no
// hexadecimal aborts the run before anything is written.
TEST_F(BlockedHashesReceiver, HashTextsOfTheWrongWidthMatchNoModule)
{
    struct Case
    {
        const char* name;
        std::string sha1;
        std::string sha256;
    };
    // The texts have 38, 42, 62 and 68 digits, all even counts of valid hexadecimal, so only the
    // width can rule them out. In the third case the SHA-1 alone would find module 100, yet the
    // malformed SHA-256 beside it drops the whole entry.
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
        // Clearing the response ends the life of the group made in the previous round, so the
        // pointer has to be fetched again each time.
        state.response.Clear();
        auto* group = state.response.add_static_group_response_actions();
        group->set_target_uuid(Sales);
        addAction(*group, c.sha1, c.sha256, 1);
        // All cases expect the same message; without this, a line from an earlier case would
        // satisfy the check.
        log.clear();
        EXPECT_FALSE(receiver->downloadAndStore());
        EXPECT_TRUE(log.contains("Failed to get module ID or update blocked entity with module ID 0"));
        // An empty table also shows that no row was written for the module ID 0 named in the
        // message.
        EXPECT_EQ(blocked(), "");
    }

    state.response.Clear();
    auto* group = state.response.add_static_group_response_actions();
    group->set_target_uuid(Sales);
    // The valid entry comes before the bad one on purpose: the table staying empty shows that the
    // digests are converted before the first store.
    addAction(*group, Sha1Of100, "", 1);
    // Thirty-nine zeros and a G make 40 characters, the right width, so it is the digit and not
    // the length that fails.
    addAction(*group, std::string(39, '0') + "G", "", 1);
    try
    {
        receiver->downloadAndStore();
        ADD_FAILURE() << "accepted";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("Hash byte incorrect"), std::string::npos) << e.what();
    }
    EXPECT_EQ(blocked(), "");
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

// Resolves no uuids: toTargetIds returns the caller's fallback unchanged, and the getters report
// no targets.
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

// The rules receiver over the cloud data access: MariaDB ends up holding the cloud's rules and exclusions, and
// a later ruleset that drops a rule retires exactly that one.
TEST_F(BlockedHashesReceiver, TheRulesReceiverKeepsTheCloudsRulesetInTheDatabase)
{
    // SetUp does not clear these rule tables; object_targets is missing here because SetUp has
    // already emptied it.
    s_database->query("DELETE FROM nimbra_rules; DELETE FROM nimbra_exclusions; DELETE FROM rules;"
                      "DELETE FROM exclusions; DELETE FROM exclusions_to_rule");
    vqtest::TempDir dir("vq-rules-over-db");
    vqtest::writeFile(dir.path() / "VqServer.ini", "");
    vqtest::writeFile(dir.path() / "policy.ini", "");
    utils::ConfigurationManager configuration(
        log, dir.path() / "VqServer.ini", utils::ConfigurationManager::Role::Server,
        std::make_unique<utils::IniFileConfigurationUnit>(log, dir.path() / "policy.ini",
                                                          utils::ConfigurationUnit::Kind::Policy));
    StoredRuleset api;
    // The two rules share a definition uuid and differ only in the rule uuid, so the rows can be
    // told apart only by the latter.
    for (const char* uuid : {"e1000000-0000-4000-8000-000000000001", "e2000000-0000-4000-8000-000000000002"})
    {
        auto& rule = (*api.response.mutable_rules())[uuid];
        rule.set_rule_definition_uuid("d1000000-0000-4000-8000-000000000001");
        rule.set_rule_uuid(uuid);
        rule.set_body("<rule/>");
        rule.add_active_actions(rule_management::v1beta::RULE_ACTION_KILL_PROCESS);
        rule.add_targets()->set_uuid(Sales);
    }
    // The key x is no uuid; the run must succeed with the identity given in the exclusion's own
    // field.
    auto& exclusion = (*api.response.mutable_exclusions())["x"];
    exclusion.set_exclusion_uuid("f1000000-0000-4000-8000-000000000001");
    exclusion.set_body("<exclusion/>");
    exclusion.add_rule_uuids("e1000000-0000-4000-8000-000000000001");
    api.response.set_actions_enabled(true);
    StoredTargets targets;
    StoredRulesChange rulesChange;
    // Declared after everything it points to, so it is destroyed before them.
    microservice::RuleManagementHandler receiver(&log, &configuration, &factory, &rulesChange, &targets, &api,
                                                 &contexts, "svc-user", utils::defaultTimeSource());

    ASSERT_TRUE(receiver.downloadAndStore());
    // Both rules are active with status 3, and their single kill-process action is stored as 1024.
    EXPECT_EQ(s_database->query("SELECT HEX(nr.rule_uuid), r.status, r.actions FROM rules r JOIN nimbra_rules nr ON "
                                "nr.rule_id = r.id ORDER BY nr.rule_uuid"),
              "E1000000000040008000000000000001\t3\t1024\nE2000000000040008000000000000002\t3\t1024\n");
    EXPECT_EQ(s_database->query("SELECT e.xml, e.state FROM exclusions e JOIN nimbra_exclusions ne ON "
                                "ne.exclusion_id = e.id"),
              "<exclusion/>\t0\n");
    // The exclusion names only the first rule, hence one link although two rules exist.
    EXPECT_EQ(s_database->query("SELECT COUNT(*) FROM exclusions_to_rule"), "1\n");
    // One target row per rule, as each names Sales once.
    EXPECT_EQ(s_database->query("SELECT COUNT(*) FROM object_targets WHERE object_type = 24"), "2\n");

    api.response.mutable_rules()->erase("e2000000-0000-4000-8000-000000000002");
    ASSERT_TRUE(receiver.downloadAndStore());
    // Retiring keeps the row: the dropped rule goes from status 3 to 1, while the other stays at
    // 3.
    EXPECT_EQ(s_database->query("SELECT HEX(nr.rule_uuid), r.status FROM rules r JOIN nimbra_rules nr ON "
                                "nr.rule_id = r.id ORDER BY nr.rule_uuid"),
              "E1000000000040008000000000000001\t3\nE2000000000040008000000000000002\t1\n");
}

}  // namespace
