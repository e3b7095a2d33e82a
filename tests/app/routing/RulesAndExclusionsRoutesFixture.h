#pragma once

// The rules and exclusions handler on a real listener on 127.0.0.1, behind the login gate, over the groups of
// a grid test world: the one with a MariaDB database (tests/web/handlers/GridCapabilityFixture.h) or the one
// without (GridCapabilityOfflineWorld.h), where the routes read the area fakes a test gives to `rulesData`
// before it rebinds. alice sees every group and holds every route right; bob sees only Lab and holds no
// route right. The handler compiles rules with a real engine of the rules library; `agents` counts the
// changes the agents are told of.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/routing/RulesAndExclusionsRoutes.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/SystemTimeSource.h"
#include "rules/engine/IEngine.h"
#include "rules/engine/IRulesEvaluationDataChangeHandler.h"
#include "rules/loading/CreateRulesEngine.h"
#include "support/FakeGroupsManager.h"
#include "support/HttpTestPeer.h"
#include "support/NullModuleInfoCache.h"
#include "support/RealTime.h"
#include "support/RecordingTelemetry.h"
#include "tests/app/routing/FrontendRoutesFixture.h"
#include "tests/web/handlers/GridCapabilityOfflineWorld.h"
#include "web/auth/AccessRights.h"
#include "web/handlers/HandlerCapabilityQol.h"
#include "web/handlers/HandlerCapabilityTranslator.h"
#include "web/rules/RulesAndExclusionsHandler.h"

namespace rulesroutestest
{

// A rule of the console's editor that matches a process by its file name.
inline std::string processRule(const std::string& name, const std::string& fileName, int severity = 60,
                               const std::string& extraDescription = "")
{
    return fmt::format("<?xml version=\"1.0\" encoding=\"utf-8\"?><rule><description><name>{}</name>"
                       "<category>Test</category><severity>{}</severity>{}</description><definition><process>"
                       "<condition component=\"FileItem\" property=\"FileName\" condition=\"is\" value=\"{}\"/>"
                       "</process></definition><actions><action name=\"TriggerDetection\"/></actions></rule>",
                       name, severity, extraDescription, fileName);
}

class CountingAgents : public control_channel::IRulesEvaluationDataChangeHandler
{
public:
    bool rulesEvaluationDataChanged() override
    {
        ++changes;
        return true;
    }
    std::atomic<int> changes{0};
};

template <class World>
class BasicRulesAndExclusionsRoutesFixture : public ::testing::Test
{
protected:
    BasicRulesAndExclusionsRoutesFixture()
    {
        // alice holds the rule rights wherever she sees; bob holds none.
        auto& alice = world.rights.users[world.alice];
        for (const taliso::AccessRight& right : ruleRights())
            alice.groupsOfRight[right] = alice.visibleGroups;
        rebind();
    }

    // Managing, switching, exporting and importing rules.
    static std::vector<taliso::AccessRight> ruleRights()
    {
        return {{web::rights::createManageRules, taliso::AccessType::Write},
                {web::consoleRightId(0x7022, 0x19), taliso::AccessType::Write},
                {web::rights::importExportRules, taliso::AccessType::Read},
                {web::rights::importExportRules, taliso::AccessType::Write}};
    }
    ~BasicRulesAndExclusionsRoutesFixture() override { server->stop(); }

    // The routes bound again, on a new listener, to a new handler (settings read again).
    void rebind(bool edrDataMigrated = false)
    {
        if (server)
            server->stop();
        web::RulesAndExclusionsHandler::Collaborators collaborators{
            world.reporter(),
            settings ? *settings : world.configuration,
            rulesData,
            *world.capability,
            access,
            nullptr,
            agents,
            translator,
            staffTags,
            [this](const jwt::Token&) { return staffCaller.load(); },
            [](const jwt::Token&) { return std::string("Alice Analyst"); },
            makeValidationEngine,
            nullptr};
        collaborators.settingsWriter = settings;
        handler = std::make_shared<web::RulesAndExclusionsHandler>(collaborators);
        gate =
            std::make_shared<web::RequestAuthHandler>(world.reporter(), &authorization, &authentication, &signOn,
                                                      std::make_unique<webtest::FakeLimiter>(allow), nullptr, gateTime);
        web::ListenerConfiguration configuration;
        configuration.threadCount = [] { return 2u; };
        configuration.bindAddress = "127.0.0.1";
        server = std::make_unique<web::AsioServer>(world.reporter(), configuration, nullptr, vqtest::realTime(),
                                                   "ConsoleServer");
        application::addRulesAndExclusionsRoutes(*server, *gate, handler, audit, nullptr, edrDataMigrated);
        EXPECT_TRUE(server->start());
    }

    static std::string text(const utils::JsonValuePtr& object, const char* name)
    {
        return object->asObject().find(name)->asString();
    }
    // The member's number; -1 when the member is missing (the test then fails on the value).
    static std::int64_t number(const utils::JsonValuePtr& object, const char* name)
    {
        const utils::JsonValuePtr member = object && object->isObject() ? object->asObject().find(name) : nullptr;
        EXPECT_TRUE(member) << name << " in " << utils::JsonValue::writeShared(object);
        return member ? member->asInt() : -1;
    }
    static bool flag(const utils::JsonValuePtr& object, const char* name)
    {
        return object->asObject().find(name)->asBool();
    }

    httptest::RawReply send(const std::string& method, const std::string& path, const std::string& body = "",
                            const char* user = webtest::aliceUuid)
    {
        std::string request = fmt::format("{} {} HTTP/1.1\r\nHost: console\r\n", method, path);
        if (user)
            request += "Authorization: Bearer " + webtest::userToken(user) + "\r\n";
        request += fmt::format("Content-Length: {}\r\n\r\n{}", body.size(), body);
        return httptest::roundTrip(server->localPort(), request);
    }

    World world;
    // Settings the handler reads and writes in place of the world's read-only ones; none: the world's.
    utils::ConfigurationManager* settings = nullptr;
    web::RulesAndExclusionsHandler::Data rulesData{world.dataSource(), world.profiles};
    web::HandlerAccessContext access{world.tree, world.rights, world.homes};
    web::UserLanguageStore languages;
    web::HandlerCapabilityTranslator translator{languages};
    web::HandlerCapabilityQol staffTags{world.reporter(), "Korvan Wardline"};
    std::atomic<bool> staffCaller{false};
    CountingAgents agents;
    vqtest::NullModuleInfoCache moduleInfo;
    vqtest::FakeGroupsManager engineGroups;
    vqtest::RecordingTelemetry engineTelemetry;
    // The engine the server makes for the console's rules: without the legacy properties.
    std::function<std::unique_ptr<rules::IEngine>()> makeValidationEngine = [this] {
        return rules::createRulesEngine(world.reporter(), world.configuration, moduleInfo, engineGroups,
                                        engineTelemetry, utils::defaultTimeSource(), false);
    };
    webtest::RecordingAuditStore auditStore;
    std::shared_ptr<web::AuditHandler> audit = std::make_shared<web::AuditHandler>(&auditStore);
    std::shared_ptr<web::RulesAndExclusionsHandler> handler;

    webtest::FakeAuthentication authentication;
    frontendtest::RouteRightsAuthorization authorization;
    webtest::FakeSignOn signOn;
    std::atomic<bool> allow{true};
    utils::SystemTimeSource gateTime;
    std::shared_ptr<web::RequestAuthHandler> gate;
    std::unique_ptr<web::AsioServer> server;
};

using RulesAndExclusionsRoutesFixture = BasicRulesAndExclusionsRoutesFixture<gridcaptest::GridCapWorld>;
using RulesAndExclusionsOfflineRoutesFixture = BasicRulesAndExclusionsRoutesFixture<gridcaptest::GridCapOfflineWorld>;

}  // namespace rulesroutestest
