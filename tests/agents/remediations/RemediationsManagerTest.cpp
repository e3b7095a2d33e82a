#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "agents/remediations/RemediationsManager.h"
#include "agents/remediations/RulesRemediationDispatcher.h"
#include "common/json/JsonArray.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonValue.h"
#include "tests/agents/remediations/RemediationServices.h"
#include "tests/agents/remediations/RemediationsFixture.h"

namespace
{

// A handler that says what it was given and counts the copies of it still alive.
class CountedHandler : public remediations::IRemediationHandler
{
public:
    CountedHandler(const char* name, int* alive, bool succeeds = true)
        : m_name(name), m_alive(alive), m_succeeds(succeeds)
    {
        ++*m_alive;
    }
    ~CountedHandler() override { --*m_alive; }
    const char* name() const override { return m_name; }
    int kind() const override { return 3; }
    std::span<const taliso::AccessRight> requiredAccessRights() const override { return {}; }
    std::vector<int> targetComputers(const utils::JsonValuePtr&) override { return {}; }
    remediations::RemediationResult remediate(const utils::JsonValuePtr& action, audit_log::IAuditContext*,
                                              const std::optional<remediations::RemediationCaller>&) override
    {
        seen = utils::JsonValue::writeShared(action);
        return {m_succeeds, m_succeeds ? std::nullopt : std::optional<std::string>(R"({"message":"no"})")};
    }
    void setControlHandler(control_channel::IControlHandler*) override {}

    std::string seen;

private:
    const char* m_name;
    int* m_alive;
    bool m_succeeds;
};

class RemediationsManagerTest : public remediationstest::RemediationsFixture
{
protected:
    // Outlives the manager and the handlers it destroys.
    int alive = 0;
    remediations::RemediationsManager manager{remediationstest::servicesOf(log, data, groups, nullptr, nullptr)};
};

TEST_F(RemediationsManagerTest, FindsHandlersByTheExactActionName)
{
    struct Case
    {
        const char* request;
        bool found;
        const char* debugLine;
    };
    const std::vector<Case> cases = {
        {R"({"action":"blockHash"})", true, nullptr},
        {R"({"action":"BLOCKHASH"})", false, "Failed dispatching remediation"},
        {R"({"action":"noSuchAction"})", false, "Failed dispatching remediation"},
        {R"({"action":5})", false, "Failed dispatching remediation; invalid Json"},
        {R"({})", false, "Failed dispatching remediation; invalid Json"},
        {R"([1])", false, "Failed dispatching remediation; invalid Json"},
    };
    for (const Case& c : cases)
    {
        const remediations::IRemediationHandler* handler =
            manager.findHandler(utils::JsonValue::parseTextDefault(c.request));
        EXPECT_EQ(handler != nullptr, c.found) << c.request;
        if (handler)
        {
            EXPECT_STREQ(handler->name(), "blockHash");
        }
        if (c.debugLine)
        {
            EXPECT_TRUE(log.contains(c.debugLine)) << c.request;
        }
    }
}

TEST_F(RemediationsManagerTest, RegisteringUnderAnExistingNameDestroysTheFirstHandler)
{
    manager.registerHandler(std::make_unique<CountedHandler>("reboot", &alive));
    manager.registerHandler(std::make_unique<CountedHandler>("reboot", &alive));
    EXPECT_EQ(alive, 1);
}

TEST_F(RemediationsManagerTest, RuleActionsRunRequestDocumentsWithoutACaller)
{
    auto owned = std::make_unique<CountedHandler>("isolate", &alive, false);
    CountedHandler* isolate = owned.get();
    manager.registerHandler(std::move(owned));
    remediations::RulesRemediationDispatcher dispatcher(log, manager);

    const rules::RemediationAnswer answer = dispatcher.remediate(R"({"action":"isolate","computer":200})");
    EXPECT_FALSE(answer.success);
    EXPECT_EQ(answer.message, R"({"message":"no"})");
    EXPECT_EQ(isolate->seen, R"({"action":"isolate","computer":200})");

    EXPECT_FALSE(dispatcher.remediate(R"({"action":"nothing"})").success);
    EXPECT_FALSE(dispatcher.remediate("not json").success);
}

}  // namespace
