/*
 * Drives a handler that carries out rule actions on one computer and, for the rules it accepts,
 * passes an event on to the store writer only when its action was done. Fakes take the place of
 * the agents, the ban store, the rule families and targets, the action history and the cloud
 * service. A test feeds events to consume, then compares what the fakes recorded, what reached the
 * writer and what was logged. The fixture owns the fakes, so their records run on when one test
 * uses several handlers.
 */
#include "rules/actions/RulesActionsHandler.h"

#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "events/ingestion/RemediationEventsFilter.h"
#include "events/model/BlockModuleEvent.h"
#include "events/model/BlockProcessExecutableEvent.h"
#include "events/model/BlockProcessSuspiciousModulesEvent.h"
#include "events/model/IsolationByRuleEvent.h"
#include "events/model/KillProcessEvent.h"
#include "events/model/LogOutEvent.h"
#include "events/model/ProcessEvent.h"
#include "events/model/ProcessInfo.h"
#include "events/model/RebootEvent.h"
#include "events/model/ReportIncidentEvent.h"
#include "events/model/RuleMarkedSuspiciousModuleEvent.h"
#include "events/model/ShutdownEvent.h"
#include "events/model/SubmitToSandvaultEvent.h"
#include "rules/actions/ICloudRemediation.h"
#include "rules/actions/IRemediationDispatcher.h"
#include "rules/actions/IRuleActionsStore.h"
#include "rules/actions/ModuleReputationProperties.h"
#include "support/FakeActionHistoryData.h"
#include "support/FakeAlarmFloodData.h"
#include "support/FakeModuleInfoCache.h"
#include "support/FakeObjectTargetsData.h"
#include "support/FakeTreeNode.h"
#include "support/RecordingEventsConsumer.h"
#include "support/RecordingReporter.h"

#include <gtest/gtest.h>

#include <boost/uuid/uuid.hpp>

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace actions_handler_test
{

using events::ProcessInfo;
using rules::RemediationAnswer;
using rules::RulesActionsHandler;

// The agents' side: keeps every document and answers from a queue (success when it is empty).
class FakeDispatcher : public rules::IRemediationDispatcher
{
public:
    RemediationAnswer remediate(std::string_view document) override
    {
        // The view is copied into a string, so the record stays valid after the caller's buffer is
        // gone.
        documents.emplace_back(document);
        if (answers.empty())
            return {true, std::nullopt};
        // Copied before the pop, which destroys the element that front refers to.
        RemediationAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Counted apart from the documents: a ban is announced by this call and adds nothing to them.
    void dispatchBlockHash() override { ++broadcasts; }

    std::vector<std::string> documents;
    std::deque<RemediationAnswer> answers;
    int broadcasts = 0;
};

// The banned-module records that the data access does not hold yet.
class FakeStore : public rules::IRuleActionsStore
{
public:
    std::optional<std::int64_t> getModuleIdByHash(const utils::UniqueModuleIdentifier& hashes) override
    {
        // The SHA-1 alone decides the match, and a hash that is not listed gives no id.
        auto found = moduleIds.find(hashes.sha1.value_or(utils::UniqueModuleIdentifier::Sha1Digest{}));
        return found == moduleIds.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
    }
    void insertModuleTargets(std::int64_t moduleId, const std::vector<int>& groupIds) override
    {
        // Throws before anything is written, so a refused call leaves no targets behind.
        refuseIfFailing("insertModuleTargets");
        targets[moduleId] = groupIds;
    }
    bool blockHash(const utils::UniqueModuleIdentifier& hashes, bool clean, std::int32_t ruleId) override
    {
        // A ban always succeeds here, and the list is not cleared between steps, so its size
        // counts the bans of the whole test.
        blocked.push_back({hashes, clean, ruleId});
        return true;
    }
    std::optional<std::int64_t> getProcessId(const events::ProcessInfo& process, std::int32_t computerId) override
    {
        refuseIfFailing("getProcessId");
        // Both the process identifier and computer 42 have to match. The id 900 is the one that
        // getSuspiciousModulesForProcess answers to, which ties the two reads together.
        if (process.uniqueIdentifier == storedProcess && computerId == 42)
            return 900;
        return std::nullopt;
    }
    std::vector<utils::UniqueModuleIdentifier> getSuspiciousModulesForProcess(std::int64_t processId) override
    {
        return processId == 900 ? suspicious : std::vector<utils::UniqueModuleIdentifier>{};
    }
    bool hasLockingSandvaultSubmission(const std::string& hashKey) override
    {
        // Noted before the possible throw, so the key is on record even when the read fails.
        keysAsked.push_back(hashKey);
        refuseIfFailing("hasLockingSandvaultSubmission");
        return locked;
    }
    std::optional<events::CloudRuleIdentity> getRuleCloudIdentity(std::int32_t) override
    {
        // The rule id is ignored: whichever rule is asked for gets the identity the test has set,
        // or none.
        refuseIfFailing("getRuleCloudIdentity");
        return ruleIdentity;
    }

    struct Block
    {
        utils::UniqueModuleIdentifier hashes;
        bool clean;
        std::int32_t ruleId;
    };
    std::map<utils::UniqueModuleIdentifier::Sha1Digest, std::int64_t> moduleIds;
    std::map<std::int64_t, std::vector<int>> targets;
    std::vector<Block> blocked;
    // Matches no process built by processWith, whose identifiers are 7000 plus the PID, so stored
    // marks stay out of a test until it sets this member.
    std::int64_t storedProcess = -5;
    std::vector<utils::UniqueModuleIdentifier> suspicious;
    std::vector<std::string> keysAsked;
    bool locked = false;
    std::optional<events::CloudRuleIdentity> ruleIdentity;
    // The operations that throw, as a database that went away.
    std::set<std::string> failing;

private:
    void refuseIfFailing(const std::string& operation) const
    {
        // Names are compared exactly, so an entry that matches no operation has no effect. Only
        // the operations that call this function can be made to throw.
        if (failing.count(operation) != 0)
            throw std::runtime_error("store refused " + operation);
    }
};

// The stored rules: rule 31 belongs to family 30, which targets groups 5 and 9; rule 77 does not exist.
class StoredRuleFamilies : public vqtest::FakeAlarmFloodData
{
public:
    std::optional<std::int32_t> getRuleFamilyIdFromRuleId(std::int32_t ruleId) override
    {
        // Rule 31 maps to family 30, and 30 to itself. For another id the answer is empty, which
        // the handler logs as a database error.
        script.call<std::optional<std::int32_t>>("getRuleFamilyIdFromRuleId");
        return ruleId == 30 || ruleId == 31 ? std::optional<std::int32_t>(30) : std::nullopt;
    }
};

// Targets belong to the family and not to the single rule: asking with 31 gives an empty list, so
// a result of 5 and 9 shows that the family was looked up first.
class StoredRuleTargets : public vqtest::FakeObjectTargetsData
{
public:
    std::vector<int> getTargetsForObject(ah::DatabaseObjectType type, std::int64_t objectId) override
    {
        // The value of the scripted call is dropped. It comes first so that a test can make this
        // read throw through the script, while the normal answer is worked out below.
        script.call<std::vector<int>>("getTargetsForObject");
        return type == ah::DatabaseObjectType::Rule && objectId == 30 ? std::vector<int>{5, 9} : std::vector<int>{};
    }
};

// Keeps the records it is given.
class RecordedActionHistory : public vqtest::FakeActionHistoryData
{
public:
    bool tryStoreObject(const ah::ActionHistoryRecord& record) override
    {
        // Kept before the script decides the outcome, so a record counts as handed over whether or
        // not storing it succeeds.
        records.push_back(record);
        return script.call<bool>("tryStoreObject");
    }

    std::vector<ah::ActionHistoryRecord> records;
};

class FakeCloud : public rules::ICloudRemediation
{
public:
    void blockHashes(const utils::UniqueModuleIdentifier& hashes, const boost::uuids::uuid& computer,
                     const events::CloudRuleIdentity& rule, bool clean) override
    {
        // Recorded before the throw, so a refused block still shows up among the calls.
        calls.push_back({hashes, computer, rule, clean});
        if (fail)
            throw rules::CloudRemediationError("service refused the block");
    }

    struct Call
    {
        utils::UniqueModuleIdentifier hashes;
        boost::uuids::uuid computer;
        events::CloudRuleIdentity rule;
        bool clean;
    };
    std::vector<Call> calls;
    bool fail = false;
};

// Sets only the first and the last byte, so a first byte of 1 prints as 01, then 36 zeros, then
// AB. The modules of these tests differ in the first byte alone.
utils::UniqueModuleIdentifier::Sha1Digest sha1Of(std::uint8_t first)
{
    utils::UniqueModuleIdentifier::Sha1Digest sha1{};
    sha1[0] = first;
    sha1[19] = 0xab;
    return sha1;
}

// No SHA-256 is set, which is why the expected documents carry an empty sha256 member.
utils::UniqueModuleIdentifier hashesOf(std::uint8_t first)
{
    utils::UniqueModuleIdentifier hashes;
    hashes.sha1 = sha1Of(first);
    return hashes;
}

std::shared_ptr<ProcessInfo> processWith(std::uint32_t pid, std::uint8_t hash, std::u16string commandLine = u"")
{
    auto process = std::make_shared<ProcessInfo>();
    process->pid = pid;
    // The sum is taken in 32-bit unsigned arithmetic, so the PID 0xFFFFFFFF wraps round to 6999.
    process->uniqueIdentifier = 7000 + pid;
    process->imagePath = events::PrefixedPath::fromFullPath(u"C:\\Tools\\tool.exe", events::PrefixedPath::Windows);
    process->imageIdentity = hashesOf(hash);
    process->commandLine.assign(commandLine.begin(), commandLine.end());
    return process;
}

events::TriggeredRule ruleNumbered(std::int32_t ruleId)
{
    events::TriggeredRule rule;
    rule.ruleId = ruleId;
    return rule;
}

cloudutils::CloudData reputation(std::uint32_t age, std::uint32_t rep, std::uint32_t status)
{
    cloudutils::CloudData data;
    data.age = age;
    data.reputation = rep;
    data.status = status;
    return data;
}

// Module hashes by their first byte: 1 untrusted, 2 trusted, 3 unknown to the service, 4 trusted
// with a signer-name exception.
constexpr std::uint8_t kUntrusted = 1;
constexpr std::uint8_t kTrusted = 2;
constexpr std::uint8_t kUnknown = 3;
constexpr std::uint8_t kExcepted = 4;

const boost::uuids::uuid kComputerUuid{
    {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01}};

class RulesActionsHandlerTest : public ::testing::Test
{
protected:
    // Trusted and excepted modules get the same reputation; what separates them is the signer name
    // stored for the excepted one, which is also in the exception list of settings. The unknown
    // module differs from the trusted one only by its age of 0.
    void SetUp() override
    {
        cache.repunet[sha1Of(kUntrusted)] = reputation(5, 0, 128);
        cache.repunet[sha1Of(kTrusted)] = reputation(5, 0, 1);
        cache.repunet[sha1Of(kUnknown)] = reputation(0, 0, 1);
        cache.repunet[sha1Of(kExcepted)] = reputation(5, 0, 1);
        da::ModuleMetadata signedBy{utils::UniqueModuleIdentifier{}};
        signedBy.signerName = u"Maker Ltd";
        cache.metadata[sha1Of(kExcepted)] = std::make_shared<const da::ModuleMetadata>(signedBy);
        // The id under which the target groups of a ban are expected in the store.
        store.moduleIds[sha1Of(kUntrusted)] = 501;
    }

    // Without a predicate no rule is refused. The migrated flag sends blocks to the cloud service
    // instead of the local store.
    std::unique_ptr<RulesActionsHandler> handler(bool migrated = false,
                                                 RulesActionsHandler::RulePredicate accepts = nullptr)
    {
        // Each call a new object, as the database's areas are handed out.
        RulesActionsHandler::RuleTargetsSupplier ruleTargets = [this] {
            return std::make_tuple(std::shared_ptr<da::IAlarmFloodData>(families),
                                   std::shared_ptr<da::IObjectTargetsData>(targets));
        };
        return std::make_unique<RulesActionsHandler>(
            RulesActionsHandler::Services{log, std::move(ruleTargets),
                                          [this] { return std::shared_ptr<da::IActionHistoryData>(history); },
                                          dispatcher, store, cloud, reputationChecks},
            writer, computer, std::move(accepts), migrated);
    }

    vqtest::RecordingReporter log;
    std::shared_ptr<StoredRuleFamilies> families = std::make_shared<StoredRuleFamilies>();
    std::shared_ptr<StoredRuleTargets> targets = std::make_shared<StoredRuleTargets>();
    std::shared_ptr<RecordedActionHistory> history = std::make_shared<RecordedActionHistory>();
    vqtest::FakeModuleInfoCache cache;
    // Members are built in the order of their declaration, and reputationChecks takes the log, the
    // cache and these settings in its constructor, so all three have to stay above it.
    rules::ReputationSettings settings = [] {
        rules::ReputationSettings s;
        s.signerNames = {u"Maker Ltd"};
        return s;
    }();
    rules::ModuleReputationProperties reputationChecks{log, &cache, settings};
    FakeDispatcher dispatcher;
    FakeStore store;
    FakeCloud cloud;
    vqtest::RecordingEventsConsumer writer;
    // Id 42 is expected in documents and history records, the name host-1 in log lines and the
    // UUID in cloud calls; changing one of them here means changing those expectations.
    std::shared_ptr<vqtest::FakeTreeNode> computer =
        std::make_shared<vqtest::FakeTreeNode>(42, utils::MachineKey(u"host-1", kComputerUuid));
};

// The upper-case hex text of sha1Of(kUntrusted), in the form that both the documents and the log
// lines use.
const std::string kSha1Untrusted = "01000000000000000000000000000000000000AB";

// Each action event: the documents it hands the dispatcher and whether it reaches the store writer.
TEST_F(RulesActionsHandlerTest, ActionEventsHandDocumentsAndPassOnOnlyWhatWasDone)
{
    struct Case
    {
        const char* name;
        // A factory rather than an event, so that each event is created only when its case runs.
        std::function<std::shared_ptr<events::BaseEvent>()> event;
        std::deque<RemediationAnswer> answers;
        std::vector<std::string> documents;
        bool passedOn;
    };
    const utils::TimePoint at{};
    // Log lines are expected to quote just the text of the message member, agent offline, without
    // the JSON around it.
    const RemediationAnswer refused{false, std::string(R"({"message":"agent offline"})")};
    // An empty list of documents means that the agent was not asked at all; a document together
    // with a false passedOn means that the agent was asked and refused. A kill goes ahead for an
    // unknown module and for a trusted one with a signer exception, but not for one that is merely
    // trusted.
    const Case cases[] = {
        {"kill untrusted",
         [&] { return std::make_shared<events::KillProcessEvent>(processWith(100, kUntrusted), at, ruleNumbered(31)); },
         {},
         {R"({"action":"killProcess","computerId":42,"processId":100,"sha1":")" + kSha1Untrusted + R"(","sha256":""})"},
         true},
        {"kill refused by the agent",
         [&] { return std::make_shared<events::KillProcessEvent>(processWith(101, kUntrusted), at, ruleNumbered(31)); },
         {refused},
         {R"({"action":"killProcess","computerId":42,"processId":101,"sha1":")" + kSha1Untrusted + R"(","sha256":""})"},
         false},
        {"kill trusted",
         [&] { return std::make_shared<events::KillProcessEvent>(processWith(102, kTrusted), at, ruleNumbered(31)); },
         {},
         {},
         false},
        {"kill unknown to the service",
         [&] { return std::make_shared<events::KillProcessEvent>(processWith(103, kUnknown), at, ruleNumbered(31)); },
         {},
         {R"({"action":"killProcess","computerId":42,"processId":103,"sha1":"03000000000000000000000000000000000000AB","sha256":""})"},
         true},
        {"kill trusted with a signer exception",
         [&] { return std::make_shared<events::KillProcessEvent>(processWith(104, kExcepted), at, ruleNumbered(31)); },
         {},
         {R"({"action":"killProcess","computerId":42,"processId":104,"sha1":"04000000000000000000000000000000000000AB","sha256":""})"},
         true},
        {"kill of an invalid pid",
         [&] {
             // The highest 32-bit value is turned down as a PID before a document is made,
             // although the module is untrusted and a kill would otherwise go ahead.
             return std::make_shared<events::KillProcessEvent>(processWith(0xFFFFFFFF, kUntrusted), at,
                                                               ruleNumbered(31));
         },
         {},
         {},
         false},
        {"isolate",
         [&] { return std::make_shared<events::IsolationByRuleEvent>(ruleNumbered(31)); },
         {},
         {R"({"action":"isolate","computer":42})"},
         true},
        {"shutdown refused",
         [&] { return std::make_shared<events::ShutdownEvent>(ruleNumbered(31)); },
         {refused},
         {R"({"action":"shutdown","computer":42})"},
         false},
        {"log out",
         [&] { return std::make_shared<events::LogOutEvent>(ruleNumbered(31)); },
         {},
         {R"({"action":"logOutUser","computer":42})"},
         true},
        {"submission of a process without SHA-256",
         [&] {
             // With 0 as the fourth argument the document carries the process's command line. JSON
             // escaping applies to it: each quote gets a backslash and the single backslash of the
             // path becomes two.
             return std::make_shared<events::SubmitToSandvaultEvent>(
                 processWith(105, kUntrusted, u"tool.exe \"C:\\a b\""), at, ruleNumbered(31), 0, hashesOf(kUntrusted));
         },
         {},
         {R"({"action":"submitToSandvault","computerIds":[42],"sha1":")" + kSha1Untrusted +
          R"(","sha256":"","commandLine":"tool.exe \"C:\\a b\"","fromRule":true,"moduleId":-1})"},
         true},
        {"submission of a module leaves out the command line",
         [&] {
             // With 2 the command line stays empty although the process has one. The hash is that
             // of the trusted module, so trust does not hold back a submission as it does a kill;
             // the event misses the writer because the agent refuses.
             return std::make_shared<events::SubmitToSandvaultEvent>(processWith(106, kUntrusted, u"tool.exe -x"), at,
                                                                     ruleNumbered(31), 2, hashesOf(kTrusted));
         },
         {refused},
         {R"({"action":"submitToSandvault","computerIds":[42],"sha1":"02000000000000000000000000000000000000AB","sha256":"","commandLine":"","fromRule":true,"moduleId":-1})"},
         false},
        {"a process event is no action",
         [&] { return std::make_shared<events::ProcessEvent>(processWith(107, kUntrusted), at); },
         {},
         {},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Documents, answers and writer are reset for each case so that nothing carries over. The
        // log is left to grow, because the messages of several cases are checked after the loop.
        dispatcher.documents.clear();
        dispatcher.answers = c.answers;
        writer.clear();
        std::shared_ptr<events::BaseEvent> event = c.event();
        // The result is true for refused, skipped and unrelated events as well, so it says nothing
        // about whether the action was done. That can be read from the writer.
        EXPECT_TRUE(handler()->consume(*event));
        EXPECT_EQ(dispatcher.documents, c.documents);
        EXPECT_EQ(writer.size(), c.passedOn ? 1u : 0u);
    }
    EXPECT_TRUE(log.contains("Rule kill process: process 101 on machine \"host-1\" couldn't be killed. Kill rule: 31. "
                             "Reason: \"agent offline\""));
    EXPECT_TRUE(log.contains("Process 102 will not be killed. It is either trusted or Repunet data is missing"));
    EXPECT_TRUE(log.contains("Rule kill process: invalid process id. Kill rule: 31"));
    EXPECT_TRUE(log.contains("RulesActionsHandler: action \"shutdown\" on machine 42 (\"host-1\") failed. Rule: 31. "
                             "Reason: \"agent offline\""));
    EXPECT_EQ(dispatcher.broadcasts, 0);
}

TEST_F(RulesActionsHandlerTest, ComputerActionsStoreTheirHistoryWhateverTheOutcome)
{
    // Answers are taken in order: the isolation succeeds and the reboot fails, with a reason that
    // is not JSON and is therefore logged as a whole.
    dispatcher.answers = {{true, std::nullopt}, {false, std::string("not JSON at all")}};
    events::IsolationByRuleEvent isolate(ruleNumbered(31));
    events::RebootEvent reboot(ruleNumbered(31));
    auto actions = handler();
    actions->consume(isolate);
    actions->consume(reboot);

    // Computer 42 (object type 3), remediation (60), success (0) then failure (2), by the server itself (the nil
    // user) and without a note.
    ASSERT_EQ(history->records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
    {
        const ah::ActionHistoryRecord& record = history->records[i];
        EXPECT_EQ(record.objectId, 42);
        // The second id holds the code of the action. Of the fields checked here, only this one
        // and the status differ between the two records.
        EXPECT_EQ(record.secondId, i == 0 ? RulesActionsHandler::kIsolateCode : RulesActionsHandler::kRebootCode);
        EXPECT_EQ(record.objectType, 3);
        EXPECT_EQ(record.operation, 60);
        EXPECT_EQ(record.status, i == 0 ? 0 : 2);
        // A missing user and the nil UUID are both accepted as the server itself.
        EXPECT_TRUE(!record.userUuid || record.userUuid->is_nil());
        EXPECT_FALSE(record.note);
    }
    // The failed reboot has a history record but no event in the writer: history is kept for each
    // attempt, the event only for a success.
    EXPECT_EQ(writer.ofType<events::RebootEvent>().size(), 0u);
    EXPECT_TRUE(log.contains("action \"reboot\" on machine 42 (\"host-1\") failed. Rule: 31. Reason: \"not JSON at "
                             "all\""));
}

TEST_F(RulesActionsHandlerTest, SubmissionsHeldBackByARecentOneAreNotSent)
{
    store.locked = true;
    // The process is untrusted and its submission would be sent if the store did not report a
    // recent one. The store is asked once, and then neither the agent nor the writer gets
    // anything.
    events::SubmitToSandvaultEvent submit(processWith(110, kUntrusted, u"tool.exe"), utils::TimePoint{},
                                          ruleNumbered(31), 0, hashesOf(kUntrusted));
    handler()->consume(submit);
    EXPECT_TRUE(dispatcher.documents.empty());
    EXPECT_EQ(writer.size(), 0u);
    ASSERT_EQ(store.keysAsked.size(), 1u);
    EXPECT_EQ(store.keysAsked[0].size(), 64u);
    EXPECT_TRUE(log.contains("has been filtered out, due to recent successful submission to Sandvault"));
}

TEST_F(RulesActionsHandlerTest, BlocksBanUntrustedModulesAtTheRuleTargetsAndBroadcastOnce)
{
    const utils::TimePoint at{};
    // All three processes carry the trusted hash and only the module argument varies, so the
    // outcome follows the module's reputation and not that of the process. Unlike a kill, a block
    // also stops at an unknown module.
    events::BlockModuleEvent untrusted(processWith(120, kTrusted), at, ruleNumbered(31), true, hashesOf(kUntrusted));
    events::BlockModuleEvent unknown(processWith(121, kTrusted), at, ruleNumbered(31), false, hashesOf(kUnknown));
    // The module is the same untrusted one as in the first event, but rule 77 has no family, so no
    // target groups can be found and the ban is given up.
    events::BlockModuleEvent missingRule(processWith(122, kTrusted), at, ruleNumbered(77), false, hashesOf(kUntrusted));
    auto actions = handler();
    actions->consume(untrusted);
    actions->consume(unknown);
    actions->consume(missingRule);

    ASSERT_EQ(store.blocked.size(), 1u);
    EXPECT_EQ(store.blocked[0].hashes, hashesOf(kUntrusted));
    EXPECT_TRUE(store.blocked[0].clean);
    EXPECT_EQ(store.blocked[0].ruleId, 31);
    // Rule 31 leads to family 30, whose groups 5 and 9 are filed under module id 501.
    EXPECT_EQ(store.targets[501], (std::vector<int>{5, 9}));
    // Of the three events one ends in a ban, so there is one broadcast and one event in the
    // writer.
    EXPECT_EQ(dispatcher.broadcasts, 1);
    ASSERT_EQ(writer.size(), 1u);
    EXPECT_EQ(&typeid(writer.at(0)), &typeid(events::BlockModuleEvent));
    EXPECT_TRUE(log.contains("Rule block hash: process \"tool.exe\" with module  hash " + kSha1Untrusted +
                             " has been prepared for block. Blocking rule: 31"));
    EXPECT_TRUE(log.contains("Module with hash: 03000000000000000000000000000000000000AB is trusted by Repunet, will "
                             "not be blocked"));
    EXPECT_TRUE(log.contains("Database error: couldn't retrieve ruleFamilyId for rule: 77"));
    EXPECT_TRUE(log.contains("couldn't be banned. Remediation won't take effect. Blocking rule: 77"));
}

TEST_F(RulesActionsHandlerTest, SuspiciousModulesOfTheProcessAreBlockedTogether)
{
    const utils::TimePoint at{};
    auto process = processWith(130, kTrusted);
    events::RuleMarkedSuspiciousModuleEvent mark(process, at, ruleNumbered(31), hashesOf(kUntrusted));
    auto actions = handler();
    actions->consume(mark);
    // The second mark adds nothing, because the process keeps one entry for the same hashes. The
    // handler records marks on the process and does not forward them to the writer.
    actions->consume(mark);
    EXPECT_EQ(process->suspiciousModules, (std::vector<utils::UniqueModuleIdentifier>{hashesOf(kUntrusted)}));
    EXPECT_EQ(writer.size(), 0u);

    // The block's own list is the process's marks; the stored marks of the process join it.
    store.storedProcess = process->uniqueIdentifier;
    store.suspicious = {hashesOf(kUnknown)};
    events::BlockProcessSuspiciousModulesEvent block(process, at, ruleNumbered(31), process->suspiciousModules, false);
    actions->consume(block);
    EXPECT_EQ(store.blocked.size(), 1u);
    EXPECT_EQ(dispatcher.broadcasts, 1);
    EXPECT_EQ(writer.ofType<events::BlockProcessSuspiciousModulesEvent>().size(), 1u);
    EXPECT_TRUE(log.contains("Blocking suspicious modules used by process tool.exe, pid: 130"));

    // This process has the identifier 7131 while the store knows 7130, so it has no stored marks
    // either. With both sources empty nothing is banned, and the two counts below are still those
    // of the block before.
    events::BlockProcessSuspiciousModulesEvent none(processWith(131, kTrusted), at, ruleNumbered(31), {}, false);
    actions->consume(none);
    EXPECT_TRUE(log.contains("Process tool.exe is not using suspicious modules, blocking will not be performed"));
    EXPECT_EQ(dispatcher.broadcasts, 1);
    EXPECT_EQ(writer.size(), 1u);
}

// A store that fails ends the action that needs its answer and nothing else; a read that only adds to an
// action (stored marks, the hold-back of a submission) leaves the action to go on without it.
TEST_F(RulesActionsHandlerTest, AStoreThatFailsEndsOnlyTheActionThatNeedsIt)
{
    const utils::TimePoint at{};
    // This handler serves each step up to the migrated one, and the counts in store and dispatcher
    // run on between them. Each assignment to failing replaces the set before it, so one store
    // operation fails at a time.
    auto actions = handler();

    // Targets are written before the hash is banned, so a failure here ends the action with no ban
    // and no broadcast. In the opposite order the hash would already be banned when its target
    // groups could not be stored.
    store.failing = {"insertModuleTargets"};
    events::BlockModuleEvent block(processWith(150, kTrusted), at, ruleNumbered(31), false, hashesOf(kUntrusted));
    EXPECT_TRUE(actions->consume(block));
    EXPECT_TRUE(store.blocked.empty());
    EXPECT_EQ(dispatcher.broadcasts, 0);
    EXPECT_EQ(writer.size(), 0u);
    EXPECT_TRUE(log.contains("Rule block hash: rule 31: store refused insertModuleTargets"));
    EXPECT_TRUE(log.contains("couldn't be banned. Remediation won't take effect. Blocking rule: 31"));

    // Without a process id the stored marks cannot be read, so the block goes on with the one mark
    // that the event brings along.
    store.failing = {"getProcessId"};
    auto process = processWith(151, kTrusted);
    events::BlockProcessSuspiciousModulesEvent suspicious(process, at, ruleNumbered(31), {hashesOf(kUntrusted)}, false);
    EXPECT_TRUE(actions->consume(suspicious));
    EXPECT_EQ(store.blocked.size(), 1u) << "the event's own marks are still blocked";
    EXPECT_EQ(dispatcher.broadcasts, 1);
    EXPECT_TRUE(log.contains("Rule block hash: reading the process's suspicious modules: store refused getProcessId"));

    store.failing = {"hasLockingSandvaultSubmission"};
    // Removes the suspicious-modules event passed on in the step above, so that the size checked
    // below belongs to the submission alone.
    writer.clear();
    events::SubmitToSandvaultEvent submit(processWith(152, kUntrusted, u"tool.exe"), at, ruleNumbered(31), 0,
                                          hashesOf(kUntrusted));
    EXPECT_TRUE(actions->consume(submit));
    // This is the first document of the whole test, since the bans before it went through the
    // store and the broadcast.
    EXPECT_EQ(dispatcher.documents.size(), 1u);
    EXPECT_EQ(writer.size(), 1u);
    EXPECT_TRUE(log.contains("Rule SubmitToSandvault: reading the recent submissions: store refused "
                             "hasLockingSandvaultSubmission"));

    // The database that holds the rule's targets refuses: the block ends before anything is banned.
    targets->script.refuse("getTargetsForObject");
    writer.clear();
    events::BlockModuleEvent untargeted(processWith(154, kTrusted), at, ruleNumbered(31), false, hashesOf(kUntrusted));
    EXPECT_TRUE(actions->consume(untargeted));
    // Still the one ban from the suspicious-modules step, as is the one broadcast: this block
    // added neither.
    EXPECT_EQ(store.blocked.size(), 1u);
    EXPECT_EQ(dispatcher.broadcasts, 1);
    EXPECT_EQ(writer.size(), 0u);
    EXPECT_TRUE(log.contains("Rule block hash: rule 31: getTargetsForObject refused by the test"));

    store.failing = {"getRuleCloudIdentity"};
    // In migrated mode the cloud identity of the rule has to be read before the call, which takes
    // it as an argument. When that read fails the service is not called.
    auto migrated = handler(true);
    events::BlockProcessExecutableEvent inCloud(processWith(153, kUntrusted), at, ruleNumbered(31));
    EXPECT_TRUE(migrated->consume(inCloud));
    EXPECT_TRUE(cloud.calls.empty());
    EXPECT_TRUE(log.contains("Rule block hash: couldn't read rule 31"));
}

TEST_F(RulesActionsHandlerTest, MigratedDataBlocksInTheCloudAndStoresNothing)
{
    const utils::TimePoint at{};
    const events::CloudRuleIdentity fromStore{{}, {{9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9}}};
    // The first event names its rule only by number, so the identity sent to the cloud has to come
    // from the store.
    store.ruleIdentity = fromStore;
    events::BlockProcessExecutableEvent block(processWith(140, kUntrusted), at, ruleNumbered(31));
    block.shouldClean = true;
    auto actions = handler(true);
    actions->consume(block);
    // Set after the first block, so the first call succeeds and the second one is refused.
    cloud.fail = true;
    // This rule brings its own identity, and the second call is expected to carry that one and not
    // the one from the store. Its process has the trusted hash and the call is made all the same,
    // so reputation does not stop a block on this path.
    events::TriggeredRule cloudRule = ruleNumbered(-1);
    cloudRule.cloudRule = events::CloudRuleIdentity{{{1}}, {{2}}};
    events::BlockProcessExecutableEvent fromCloud(processWith(141, kTrusted), at, cloudRule);
    actions->consume(fromCloud);

    ASSERT_EQ(cloud.calls.size(), 2u);
    EXPECT_EQ(cloud.calls[0].hashes, hashesOf(kUntrusted));
    EXPECT_EQ(cloud.calls[0].computer, kComputerUuid);
    EXPECT_EQ(cloud.calls[0].rule, fromStore);
    EXPECT_TRUE(cloud.calls[0].clean);
    EXPECT_EQ(cloud.calls[1].rule, *cloudRule.cloudRule);
    EXPECT_TRUE(log.contains("Rule block hash: service refused the block"));
    // Even the block that the service accepted leaves no broadcast, no local ban and no event in
    // the writer.
    EXPECT_EQ(dispatcher.broadcasts, 0);
    EXPECT_TRUE(store.blocked.empty());
    EXPECT_EQ(writer.size(), 0u);
}

TEST_F(RulesActionsHandlerTest, RefusedRulesPassKillsOnWithoutActing)
{
    // The predicate turns down rule 31 only. The process is untrusted, so a kill would go ahead
    // under an accepted rule; here no document is made, yet the event still reaches the writer.
    auto actions = handler(false, [](std::int32_t ruleId) { return ruleId != 31; });
    events::KillProcessEvent kill(processWith(150, kUntrusted), utils::TimePoint{}, ruleNumbered(31));
    actions->consume(kill);
    EXPECT_TRUE(dispatcher.documents.empty());
    EXPECT_EQ(writer.size(), 1u);
}

TEST_F(RulesActionsHandlerTest, ReasonsComeFromTheMessageMemberOrTheWholeMessage)
{
    // The reason is the message member when the answer is a JSON object that has one. A missing or
    // empty message gives an empty reason, and the rest comes back whole: an object without that
    // member, plain words or an array.
    const std::pair<RemediationAnswer, std::string> cases[] = {
        {{false, std::nullopt}, ""},
        {{false, std::string()}, ""},
        {{false, std::string(R"({"message":"denied"})")}, "denied"},
        {{false, std::string(R"({"code":5})")}, R"({"code":5})"},
        {{false, std::string("plain words")}, "plain words"},
        {{false, std::string("[1,2]")}, "[1,2]"},
    };
    for (const auto& [answer, reason] : cases)
        EXPECT_EQ(RulesActionsHandler::reasonOf(answer), reason);
}

// The handler and the remediation filter feed the same store writer, as the upload pipeline chains
// them: every action reaches the writer at most once, and only when it was done.
TEST_F(RulesActionsHandlerTest, WithTheRemediationFilterEachExecutedActionIsStoredOnce)
{
    const utils::TimePoint at{};
    auto actions = handler();
    events::RemediationEventsFilter filter(writer);
    std::vector<std::shared_ptr<events::BaseEvent>> batch;
    batch.push_back(std::make_shared<events::BlockModuleEvent>(processWith(160, kTrusted), at, ruleNumbered(31), false,
                                                               hashesOf(kUntrusted)));
    // The module is trusted, so the handler bans nothing and does not forward the event. The
    // filter has to leave it out as well, or a block that was not done would be stored.
    batch.push_back(std::make_shared<events::BlockModuleEvent>(processWith(161, kTrusted), at, ruleNumbered(31), false,
                                                               hashesOf(kTrusted)));
    batch.push_back(std::make_shared<events::KillProcessEvent>(processWith(162, kUntrusted), at, ruleNumbered(31)));
    batch.push_back(std::make_shared<events::RuleMarkedSuspiciousModuleEvent>(processWith(163, kTrusted), at,
                                                                              ruleNumbered(31), hashesOf(kUntrusted)));
    batch.push_back(std::make_shared<events::ReportIncidentEvent>(ruleNumbered(31)));
    for (auto& event : batch)
    {
        // Both see the same event and write to the same writer. The executed block and kill arrive
        // from the handler, so the filter must hold them back; the mark is not forwarded by the
        // handler and arrives through the filter.
        actions->consume(*event);
        filter.consume(*event);
    }
    // The prepared module block once (not twice), the kill, the mark and the incident report.
    EXPECT_EQ(writer.ofType<events::BlockModuleEvent>().size(), 1u);
    EXPECT_EQ(writer.ofType<events::KillProcessEvent>().size(), 1u);
    EXPECT_EQ(writer.ofType<events::RuleMarkedSuspiciousModuleEvent>().size(), 1u);
    EXPECT_EQ(writer.ofType<events::ReportIncidentEvent>().size(), 1u);
    // Five events give four: those of processes 160, 162 and 163 and the incident report, while
    // the block of the trusted module in 161 is left out.
    EXPECT_EQ(writer.size(), 4u);
}

}  // namespace actions_handler_test
