// The console's routes that reach the remediation handlers, as the application wires them: the real
// remediations manager over the test world's database and groups, and the real agents' control channel on an
// I/O service the test runs by hand, so an agent's status poll shows what the routes queued for it.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <boost/asio/io_context.hpp>
#include <fmt/format.h>

#include "agents/AgentFakes.h"
#include "agents/control/ControlHandler.h"
#include "agents/remediations/RemediationsManager.h"
#include "app/application/ConsoleRemediationTasks.h"
#include "app/routing/RemediationRunner.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/SystemTimeSource.h"
#include "common/utils/UuidText.h"
#include "console/connector/IKorvanOrvelConnector.h"
#include "console/connector/KorvanOrvelConnectorError.h"
#include "db/access/DataAreas.h"
#include "db/access/IBlockedHashesData.h"
#include "db/access/IDatabaseServerData.h"
#include "tests/agents/remediations/RemediationServices.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerCapabilityQol.h"

namespace
{

const std::string kModuleSha1 = std::string(40, '7');  // module 601
const char* kTaskUuid = "7a5c0000-0000-0000-0000-00000000beef";

// A console that reboots what it is asked to, unless told to refuse, and never reaches a computer to wake.
class RebootingConsole : public console::IKorvanOrvelConnector
{
public:
    std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics>) override { return {}; }
    std::future<void> exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal>) override
    {
        return {};
    }
    std::future<std::vector<taliso::AccessRight>> getAccessRights() override { return {}; }
    std::optional<bool> supportsDetectionStatistics() const override { return std::nullopt; }

    std::future<boost::uuids::uuid> rebootClient(NodeUuid computer, utils::TimePoint, OptionalAuthentication) override
    {
        std::promise<boost::uuids::uuid> answer;
        if (refusal)
            answer.set_exception(std::make_exception_ptr(
                console::KorvanOrvelConnectorError(std::make_error_code(std::errc::permission_denied), *refusal)));
        else
            answer.set_value(utils::parseUuid(kTaskUuid));
        rebooted.push_back(computer.uuid());
        return answer.get_future();
    }
    std::future<void> sendWakeUpCall(NodeUuid, OptionalAuthentication) override
    {
        std::promise<void> answer;
        answer.set_exception(std::make_exception_ptr(
            console::KorvanOrvelConnectorError(std::make_error_code(std::errc::host_unreachable), "asleep")));
        return answer.get_future();
    }

    std::optional<std::string> refusal;
    std::vector<boost::uuids::uuid> rebooted;
};

class FrontendRemediationRoutes : public frontendtest::FrontendRoutesFixture
{
protected:
    FrontendRemediationRoutes()
    {
        const auto everywhere = world.rights.users[world.alice].visibleGroups;
        // alice may block and clean hashes, use the computers and reboot them everywhere; bob holds none of these.
        auto& alice = world.rights.users[world.alice].groupsOfRight;
        alice[web::group_rights::blockedExecutableTargets()] = everywhere;
        alice[{web::consoleRightId(0x7022, 0x7), taliso::AccessType::Write}] = everywhere;
        alice[{web::consoleRightId(0x7004, 0x0), taliso::AccessType::Use}] = everywhere;
        alice[{web::consoleRightId(0x7004, 0x2035), taliso::AccessType::Write}] = everywhere;
        world.database.query("INSERT INTO modules (moduleId, sha1) VALUES (601, UNHEX('" + kModuleSha1 + "'))");
        // The agents poll by name alone.
        machines.add(200, "pc-lab");
        machines.add(100, "pc-sales");
        manager.setControlHandler(&channel);
        drain();

        web::FrontendConsoleServices services = baseServices();
        services.dispatchBlockHash = [this] { return runner.dispatchBlockHash(); };
        services.remediations = &runner;
        services.isStaffAccount = [this](const jwt::Token&) { return staffAccount.load(); };
        services.staffTags = &staffTags;
        rebind(services);
    }

    ~FrontendRemediationRoutes() override { manager.setControlHandler(nullptr); }

    // "object_id second_id object_type status user" of the remediation records the route stored, in order.
    std::string remediationRecords()
    {
        return world.database.query("SELECT object_id, second_id, object_type, status, LOWER(HEX(user_uuid)) FROM "
                                    "action_history WHERE operation = 60 ORDER BY id");
    }

    static std::string hexOf(const char* uuid)
    {
        std::string hex;
        for (const char* c = uuid; *c; ++c)
            if (*c != '-')
                hex += *c;
        return hex;
    }

    void drain()
    {
        io.restart();
        io.poll();
    }

    std::shared_ptr<agentstest::FakeConnection> poll(const std::string& machine, const std::string& body)
    {
        web::HttpRequest request;
        request.arguments.emplace_back("MACHINE", machine);
        auto connection = std::make_shared<agentstest::FakeConnection>();
        channel.handleStatus(request, web::HttpRequestBodyView{body.c_str(), body.size()}, connection);
        drain();
        return connection;
    }

    // The status of an agent that holds the server's current ban list.
    std::string upToDateStatus()
    {
        const auto data = world.database.create();
        const std::string databaseId = data.area<da::IDatabaseServerData>()->getDatabaseId().value_or("");
        EXPECT_FALSE(databaseId.empty());
        return fmt::format(R"({{"databaseId":"{}","banHashVersion":{}}})", databaseId,
                           data.area<da::IBlockedHashesData>()->getCurrentBannedVersion());
    }

    std::atomic<bool> staffAccount{false};
    web::HandlerCapabilityQol staffTags{world.database.log, "Staff"};
    agentstest::FakeMachines machines;
    boost::asio::io_context io;
    utils::SystemTimeSource channelTime;
    control_channel::ControlHandler channel{io, world.database.log, nullptr, &machines, nullptr, nullptr, channelTime};
    std::shared_ptr<RebootingConsole> console = std::make_shared<RebootingConsole>();
    application::ConsoleRemediationTasks consoleTasks{console};
    remediations::RemediationsManager manager{
        remediationstest::servicesOf(world.database.log, world.database, world.tree, &consoleTasks, nullptr)};
    application::RemediationRunner runner{manager};
};

TEST_F(FrontendRemediationRoutes, BlockingAHashSendsTheBanToAWaitingAgentOfTheTarget)
{
    const auto lab = poll("pc-lab", upToDateStatus());
    const auto sales = poll("pc-sales", upToDateStatus());
    ASSERT_FALSE(lab->isReplied());

    const std::string body =
        R"({"hashes": [")" + kModuleSha1 + R"("], "shouldClean": true, "note": "", "targets": [20]})";
    ASSERT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", body).status(), 200);
    drain();

    ASSERT_EQ(lab->status(), 200);
    const utils::JsonValuePtr entry =
        utils::JsonValue::getPath(utils::JsonValue::parseTextDefault(lab->body()), "banHashes.hashes")
            ->asArray()
            .elements()
            .at(0);
    EXPECT_EQ(entry->asObject().find("id")->asInt(), 601);
    EXPECT_TRUE(entry->asObject().find("blocked")->asBool());
    EXPECT_TRUE(entry->asObject().find("shouldClean")->asBool());
    // pc-sales is outside the target: it learns of the ban, unblocked.
    ASSERT_EQ(sales->status(), 200);
    EXPECT_NE(sales->body().find(R"("blocked":false)"), std::string::npos) << sales->body();
}

TEST_F(FrontendRemediationRoutes, BlockingBeforeTheControlChannelExistsAnswers400)
{
    manager.setControlHandler(nullptr);
    const std::string body =
        R"({"hashes": [")" + kModuleSha1 + R"("], "shouldClean": false, "note": "", "targets": [20]})";
    EXPECT_EQ(send("PUT", "/FRONTEND/HASHES/BLOCK", body).status(), 400);
}

TEST_F(FrontendRemediationRoutes, ARemediationReachesTheAgentAndIsAuditedOnItsComputer)
{
    const auto reply = send("POST", "/FRONTEND/REMEDIATION", R"({"action":"sync","computer":200})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(poll("pc-lab", "{}")->body(), R"({"sync":{}})");
    EXPECT_EQ(remediationRecords(), "200\t5\t3\t0\t" + hexOf(webtest::aliceUuid) + "\n");
    EXPECT_TRUE(auditStore.records().empty()) << "the route's record is the only one";
}

TEST_F(FrontendRemediationRoutes, TheComputerIsCheckedBeforeAnythingRuns)
{
    struct Case
    {
        const char* path;
        const char* body;
        const char* user;
        int status;
        const char* records;  // the route's own records afterwards
    };
    const std::string bob = hexOf(webtest::bobUuid);
    const std::vector<Case> cases = {
        // bob does not see pc-sales: forbidden, and recorded as such on the computer.
        {"/FRONTEND/REMEDIATION", R"({"action":"sync","computer":100})", webtest::bobUuid, 403, "100\t5\t3\t1\t"},
        {"/FRONTEND/REMEDIATEINCIDENT", R"({"action":"sync","computer":100})", webtest::bobUuid, 403, "100\t5\t3\t1\t"},
        // A computer that does not exist is no computer anyone may see.
        {"/FRONTEND/REMEDIATION", R"({"action":"sync","computer":4242})", webtest::aliceUuid, 403, "4242\t5\t3\t1\t"},
        // A computer the check cannot read is refused, not passed over.
        {"/FRONTEND/REMEDIATION", R"({"action":"sync","computer":"100"})", webtest::bobUuid, 400, ""},
        {"/FRONTEND/REMEDIATEINCIDENT", R"({"action":"sync","computer":4294967396})", webtest::bobUuid, 400, ""},
        // An unknown action on a computer: the record names no kind.
        {"/FRONTEND/REMEDIATION", R"({"action":"selfDestruct","computer":200})", webtest::aliceUuid, 400,
         "200\t0\t3\t2\t"},
    };
    for (const Case& c : cases)
    {
        world.database.query("DELETE FROM action_history");
        EXPECT_EQ(send("POST", c.path, c.body, c.user).status(), c.status) << c.path << " " << c.body;
        const std::string user = c.user == webtest::bobUuid ? bob : hexOf(webtest::aliceUuid);
        EXPECT_EQ(remediationRecords(), *c.records ? c.records + user + "\n" : "") << c.path << " " << c.body;
    }
    EXPECT_FALSE(poll("pc-sales", "{}")->isReplied()) << "nothing was queued";
}

TEST_F(FrontendRemediationRoutes, TheActionsOwnTargetsAndRightsAreChecked)
{
    // Without the computer member the route leaves the check to the dispatch: bob may not force pc-sales.
    const std::string sandbox = R"({"action":"submitToSandvault","computerIds":[100],"sha1":"","sha256":"",)"
                                R"("commandLine":"","fromRule":false,"moduleId":1})";
    EXPECT_EQ(send("POST", "/FRONTEND/REMEDIATION", sandbox, webtest::bobUuid).status(), 403);
    // Pushing the ban list reaches every agent: it needs the blocking right on the whole tree.
    EXPECT_EQ(send("POST", "/FRONTEND/REMEDIATION", R"({"action":"blockHash"})", webtest::bobUuid).status(), 403);
    EXPECT_EQ(send("POST", "/FRONTEND/REMEDIATION", R"({"action":"blockHash"})").status(), 200);
    EXPECT_EQ(send("POST", "/FRONTEND/REMEDIATION", "").status(), 400);
    EXPECT_EQ(send("POST", "/FRONTEND/REMEDIATION", R"({"computer":200})").status(), 400);
}

TEST_F(FrontendRemediationRoutes, AConsoleTaskAnswersTheConsolesTaskOrItsRefusal)
{
    auto reply = send("POST", "/FRONTEND/REMEDIATION", R"({"action":"reboot","computer":200})");
    ASSERT_EQ(reply.status(), 200) << reply.body();
    EXPECT_EQ(reply.body(), std::string(R"({"taskUuid":")") + kTaskUuid + R"("})")
        << "the failed wake-up is no failure";
    EXPECT_EQ(console->rebooted, std::vector<boost::uuids::uuid>{utils::parseUuid(gridcaptest::kLabPcUuid)});

    console->refusal = "not allowed";
    reply = send("POST", "/FRONTEND/REMEDIATION", R"({"action":"reboot","computer":200})");
    EXPECT_EQ(reply.status(), 400);
    EXPECT_NE(reply.body().find(std::string("Machine pc-lab:") + gridcaptest::kLabPcUuid +
                                " cannot be rebooted, not allowed"),
              std::string::npos)
        << reply.body();
    EXPECT_EQ(remediationRecords(),
              "200\t3\t3\t0\t" + hexOf(webtest::aliceUuid) + "\n200\t3\t3\t2\t" + hexOf(webtest::aliceUuid) + "\n");
}

TEST_F(FrontendRemediationRoutes, AStaffAccountsRemediationTagsTheDetectionItAnswers)
{
    world.database.query("INSERT INTO alarms (id, client_id, resolved, created) VALUES (7, 200, 0, UTC_TIMESTAMP())");
    const std::string body = R"({"action":"sync","computer":200,"alarm":7})";
    const std::string tagged = "SELECT COUNT(*) FROM object_tags ot JOIN tags t ON t.id = ot.tag_id WHERE "
                               "ot.object_type = 1 AND ot.object_id = 7 AND t.name = 'Staff'";
    ASSERT_EQ(send("POST", "/FRONTEND/REMEDIATION", body).status(), 200);
    EXPECT_EQ(world.database.query(tagged), "0\n") << "a customer's remediation tags nothing";
    staffAccount = true;
    ASSERT_EQ(send("POST", "/FRONTEND/REMEDIATION", body).status(), 200);
    EXPECT_EQ(world.database.query(tagged), "1\n");

    // The remediation ran all the same: the reply says the tag failed, the audit that the remediation did not.
    world.database.query("DELETE FROM action_history; DROP TABLE object_tags");
    EXPECT_EQ(send("POST", "/FRONTEND/REMEDIATION", body).status(), 500);
    EXPECT_EQ(remediationRecords(), "200\t5\t3\t0\t" + hexOf(webtest::aliceUuid) + "\n");
}

TEST_F(FrontendRemediationRoutes, TheIncidentBlockHashRouteBlocksLikeTheHashRoute)
{
    const auto lab = poll("pc-lab", upToDateStatus());
    const std::string body =
        R"({"hashes": [")" + kModuleSha1 + R"("], "shouldClean": false, "note": "", "targets": [20]})";
    ASSERT_EQ(send("POST", "/FRONTEND/REMEDIATEINCIDENT/BLOCKHASH", body).status(), 200);
    EXPECT_EQ(world.database.query("SELECT blocked FROM blocked_hashes WHERE moduleId = 601"), "1\n");
    drain();
    EXPECT_EQ(lab->status(), 200);
    EXPECT_EQ(send("POST", "/FRONTEND/REMEDIATEINCIDENT/BLOCKHASH", body, webtest::bobUuid).status(), 403)
        << "the route asks for the blocking right";
}

}  // namespace
