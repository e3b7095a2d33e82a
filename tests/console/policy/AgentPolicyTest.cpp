/*
 * Checks how an AgentPolicy is flattened into path and value pairs, and how such a list reaches
 * the configuration engine as a JSON-RPC edit. The serialization tests compare paths and values by
 * position, so the order of the output is part of what they fix. For saving, FakeEngine plays the
 * engine: it picks a reply by the method named in the request and keeps the requests, which the
 * test then counts to see how far the edit went.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/policy/AgentPolicy.h"
#include "console/policy/GlobalAgentPolicy.h"
#include "modules/exports/TamselRpcHelper.h"

namespace
{

using console::AgentPolicy;
using console::AgentPolicyValue;
using console::serializeAgentPolicy;

// Keeps order and repeats, since the elements of a list share one path and their number matters.
std::vector<std::string> pathsOf(const std::vector<AgentPolicyValue>& values)
{
    std::vector<std::string> paths;
    for (const auto& value : values)
        paths.push_back(value.path);
    return paths;
}

TEST(AgentPolicyTest, OnlyWhatIsPresentIsWrittenInTheOrderOfTheSections)
{
    // A missing policy is valid input and gives an empty list.
    EXPECT_TRUE(serializeAgentPolicy(std::nullopt, "agent").empty());

    AgentPolicy connection;
    connection.connection = AgentPolicy::Connection{"srv.example", 8093};
    // The second argument becomes the first part of each path, and the port is written as decimal
    // text.
    EXPECT_EQ(serializeAgentPolicy(connection, "agent"),
              (std::vector<AgentPolicyValue>{{"agent.connection.IpAddressOrHostname", "srv.example"},
                                             {"agent.connection.Port", "8093"}}));

    AgentPolicy policy;
    policy.additional_hashes = AgentPolicy::AdditionalHashes{false};
    policy.logging = AgentPolicy::Logging{};  // an absent key writes nothing
    policy.reputation_exceptions = AgentPolicy::ReputationExceptions{};
    policy.reputation_exceptions->reputation_exceptions_list = std::vector<std::string>{"a", "b", "c"};
    AgentPolicy::RuleManagement rules;
    rules.rules = std::vector<AgentPolicy::RuleBody>{{"u1", "d1", "b1"}, {"u2", "d2", "b2"}};
    rules.rules_metadata = std::vector<AgentPolicy::RuleMetadata>{{"u1", std::vector<std::int64_t>{3, 4}}};
    policy.rule_management = rules;
    // Assigned last but expected first below: the order comes from the serializer, not from the
    // order of assignment.
    policy.connection = AgentPolicy::Connection{std::nullopt, 1};
    const std::vector<AgentPolicyValue> values = serializeAgentPolicy(policy, "agent");
    // Fourteen values: one port, one hash flag, three list entries, two rules of three fields, and
    // one metadata entry with its uuid and two actions.
    EXPECT_EQ(pathsOf(values),
              (std::vector<std::string>{
                  "agent.connection.Port", "agent.additional_hashes.calculate_md5",
                  "agent.reputation_exceptions.reputation_exceptions_list",
                  "agent.reputation_exceptions.reputation_exceptions_list",
                  "agent.reputation_exceptions.reputation_exceptions_list", "agent.rule_management.rules.rule_uuid",
                  "agent.rule_management.rules.rule_definition_uuid", "agent.rule_management.rules.body",
                  "agent.rule_management.rules.rule_uuid", "agent.rule_management.rules.rule_definition_uuid",
                  "agent.rule_management.rules.body", "agent.rule_management.rules_metadata.rule_uuid",
                  "agent.rule_management.rules_metadata.actions", "agent.rule_management.rules_metadata.actions"}));
    // Positions follow from the list above: 1 is the hash flag, 2 to 4 are the list entries, 5 to
    // 7 the first rule, so 8 is the uuid of the second, and 13 is the last action.
    EXPECT_EQ(values[1].value, "false");
    EXPECT_EQ(values[4].value, "c");
    EXPECT_EQ(values[8].value, "u2");
    EXPECT_EQ(values[13].value, "4");
}

TEST(AgentPolicyTest, TheServersPolicyCarriesTheCertificateAndAPasswordOnlyWhenThereIsOne)
{
    // An empty password still counts as present and gets its path. The reset below removes the
    // value itself, which leaves three of the four paths.
    console::GlobalPolicyConnection connection{"srv", 8093, "CERT", std::string()};
    EXPECT_EQ(pathsOf(serializeAgentPolicy(console::agentPolicyFor(connection), "agent")),
              (std::vector<std::string>{"agent.connection.IpAddressOrHostname", "agent.connection.Port",
                                        "agent.cloud.certificate.password", "agent.cloud.certificate.blob"}));
    connection.certificatePassword.reset();
    EXPECT_EQ(serializeAgentPolicy(console::agentPolicyFor(connection), "agent").size(), 3u);
}

// The configuration engine's JSON-RPC end: answers by method and records every request.
class FakeEngine : public korvan_modules_framework::TamselRpcHelper
{
public:
    bool sendRequest(const std::string& request, std::string& reply) override
    {
        // Recorded before the reply is chosen, so refused requests are counted too.
        requests.push_back(request);
        if (request.find("start_policy_edit") != std::string::npos)
            reply = transaction == 0 ? R"({"result":null})" : R"({"result":)" + std::to_string(transaction) + "}";
        else if (request.find("screen_values_set") != std::string::npos)
            reply = request.find(refused) != std::string::npos && !refused.empty() ? R"({"error":{"code":1}})"
                                                                                   : R"({"result":true})";
        else if (request.find("save_policy") != std::string::npos)
            reply = R"({"result":"saved-policy"})";
        else
            reply = R"({"result":null})";
        // A refusal still counts as a delivered request, so the caller has to find it in the error
        // member of the reply.
        return true;
    }
    std::size_t count(const std::string& method) const
    {
        std::size_t n = 0;
        // The comparison adds 0 or 1, so a request counts once however often it contains the name.
        for (const auto& request : requests)
            n += request.find(method) != std::string::npos;
        return n;
    }

    std::vector<std::string> requests;
    // Handed out as the result of start_policy_edit; 0 makes that reply null, meaning that no edit
    // was opened.
    int transaction = 7;
    // A screen_values_set request containing this text gets an error. Empty refuses nothing, which
    // needs its own check above because a search for an empty string succeeds everywhere.
    std::string refused;
};

TEST(AgentPolicyTest, TheEditIsClosedWhetherThePolicyIsSavedOrNot)
{
    // Two values, so that stopping at the first refusal can be told apart from trying both.
    const std::vector<AgentPolicyValue> values = {{"agent.connection.Port", "8093"}, {"agent.filters", "x"}};
    FakeEngine saving;
    EXPECT_EQ(console::saveAgentPolicy(saving, values), "saved-policy");
    EXPECT_EQ(saving.count("screen_values_set"), 2u);
    EXPECT_EQ(saving.count("transaction_close"), 1u);
    // Request 0 opens the edit, so index 1 is the first one sent inside it.
    EXPECT_NE(saving.requests[1].find(R"("policy_flag":2)"), std::string::npos) << saving.requests[1];

    FakeEngine refusing;
    // The first value is the refused one; a single set request then proves that the second was not
    // tried and nothing was saved.
    refusing.refused = "agent.connection.Port";
    EXPECT_FALSE(console::saveAgentPolicy(refusing, values));
    EXPECT_EQ(refusing.count("screen_values_set"), 1u);
    EXPECT_EQ(refusing.count("save_policy"), 0u);
    EXPECT_EQ(refusing.count("transaction_close"), 1u);

    FakeEngine noEdit;
    noEdit.transaction = 0;
    EXPECT_FALSE(console::saveAgentPolicy(noEdit, values));
    // Without an open edit there is nothing to set, save or close, so the opening request stands
    // alone.
    EXPECT_EQ(noEdit.requests.size(), 1u);
}

}  // namespace
