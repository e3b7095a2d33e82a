#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleFilesFixture.h"
#include "modules/exports/TamselExports.h"
#include "support/StandInConfigurationEngine.h"

namespace
{
namespace kmf = korvan_modules_framework;

// The id of a request text, so that expected texts follow the process-wide counter.
std::uint64_t requestId(const std::string& request)
{
    const auto start = request.find("\"id\":") + 5;
    return std::stoull(request.substr(start));
}

class TamselExportsTest : public vqtest::ModuleFilesFixture
{
protected:
    void SetUp() override
    {
        const auto core = packModule("modcore", 1, "1");
        const auto file = packModule(vqtest::StandInConfigurationEngine::kModuleFile, 9, "9.0");
        trust({core, file});
    }

    vqtest::StandInConfigurationEngine engine;
};

TEST_F(TamselExportsTest, TheProductIsRegisteredWhenTheEngineIsOpened)
{
    auto framework = makeFramework({40});
    ASSERT_TRUE(framework->loadModules());
    EXPECT_EQ(engine.productCode(), "vq");
    // The product version 3.2.6164.0 as (major << 16) + minor and (build << 16) + revision.
    EXPECT_EQ(engine.versionHigh(), (3u << 16) + 2u);
    EXPECT_EQ(engine.versionLow(), 6164u << 16);

    engine.setRegisterAnswer(3000);
    EXPECT_FALSE(framework->loadModules());
    EXPECT_TRUE(reporter.contains("Korvan Modules: failed initializing module tamsel2_taliso"));
    EXPECT_EQ(framework->findModule(40)->instance(), nullptr);
    korvan_modules_framework::TamselExports exports(*framework);
    EXPECT_FALSE(exports.startPolicyEdit(""));
}

TEST_F(TamselExportsTest, APolicyEditTransactionFromStartToClose)
{
    auto framework = makeFramework({40});
    ASSERT_TRUE(framework->loadModules());
    korvan_modules_framework::TamselExports exports(*framework);
    engine.queueReply("{\"error\":null,\"result\":42}");
    engine.queueReply("{\"error\":null}");
    engine.queueReply("{\"result\":\"<policy/>\"}");
    {
        const auto transaction = exports.startPolicyEdit("");
        ASSERT_EQ(transaction.id(), 42u);
        ASSERT_EQ(engine.requests().size(), 1u);
        const std::uint64_t first = requestId(engine.requests()[0]);
        EXPECT_EQ(engine.requests()[0], "{\n \"id\":" + std::to_string(first) +
                                            ",\n \"method\":\"_TM.rpc_api.start_policy_edit\",\n \"params\":{\n"
                                            "  \"product\":\"vq\",\n  \"version\":\"3\"\n }\n}");

        EXPECT_TRUE(exports.addToPolicy("Server\tAddress", "a\"b\\c\td\x01",
                                        korvan_modules_framework::TamselExports::GlobalPolicy, transaction));
        EXPECT_EQ(engine.requests()[1],
                  "{\n \"id\":" + std::to_string(first + 1) +
                      ",\n \"method\":\"_TM.rpc_api.screen_values_set\",\n \"params\":{\n  \"transaction_id\":42,\n"
                      "  \"values\":{\n   \"Server\\tAddress\":\"a\\\"b\\\\c\\td\\u0001\"\n  },\n"
                      "  \"flags\":{\n   \"Server\\tAddress\":{\n    \"policy_flag\":2\n   }\n  }\n }\n}");

        EXPECT_EQ(exports.savePolicy(transaction), std::optional<std::string>("<policy/>"));
        EXPECT_EQ(engine.requests().size(), 3u);
    }
    ASSERT_EQ(engine.requests().size(), 4u);
    EXPECT_NE(engine.requests()[3].find("\"method\":\"_TM.rpc_api.transaction_close\",\n \"params\":{\n"
                                        "  \"transaction_id\":42\n }"),
              std::string::npos)
        << engine.requests()[3];

    // A refused start gives no transaction, and nothing is closed for it.
    engine.queueReply("{\"error\":{\"code\":1}}");
    const std::size_t before = engine.requests().size();
    {
        const auto refused = exports.startPolicyEdit("");
        EXPECT_EQ(refused.id(), 0u);
    }
    EXPECT_EQ(engine.requests().size(), before + 1);
}

// Only a whole JSON object without a non-null "error" is an answer; any error value is handed over, and a reply
// that is cut, not JSON, nested too deep or longer than the text the engine filled is refused without a crash.
TEST_F(TamselExportsTest, OnlyAWholeObjectWithoutAnErrorIsAnAnswer)
{
    auto framework = makeFramework({40});
    ASSERT_TRUE(framework->loadModules());
    korvan_modules_framework::TamselExports exports(*framework);

    // Arrays nested in the reply's "result": with the reply's own object, 500 levels parse and 501 do not.
    const auto nested = [](int depth) {
        return "{\"error\":null,\"result\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
    };
    constexpr std::uint64_t kOwnLength = ~std::uint64_t{0};
    struct Case
    {
        std::string reply;
        std::uint64_t claimedLength;
        bool accepted;
        bool errorHandedOver;
        const char* why;
    };
    const Case cases[] = {
        {"{\"error\":{\"code\":1}}", kOwnLength, false, true, "an error refuses"},
        {"{\"error\":\"busy\"}", kOwnLength, false, true, "any error value refuses"},
        {"{\"error\":false}", kOwnLength, false, true, "even a false error refuses"},
        {"not json at all", kOwnLength, false, false, "an unparsable reply is no answer"},
        {"{\"error\":nul", kOwnLength, false, false, "a cut literal is no answer"},
        {"{\"error\":null,\"result\":\"abc", kOwnLength, false, false, "a cut string is no answer"},
        {"{\"error\":null,\"result\":[1,2", kOwnLength, false, false, "a cut array is no answer"},
        {"{\"error\":null,\"result\":\"\\q\"}", kOwnLength, false, false, "an unknown escape is no answer"},
        {std::string("{\"error\":null,\"result\":\"a") + '\0' + "b\"}", kOwnLength, false, false,
         "a zero byte inside a string is no answer"},
        {"{\"error\" null}", kOwnLength, false, false, "a member without its colon is no answer"},
        {"[null]", kOwnLength, false, false, "a reply that is no object is no answer"},
        {"42", kOwnLength, false, false, "a number is no answer"},
        {"", kOwnLength, false, false, "an empty reply is no answer"},
        {nested(500), kOwnLength, false, false, "a reply nested deeper than 500 levels is no answer"},
        {nested(499), kOwnLength, true, false, "a reply nested 500 levels deep is an answer"},
        {"{\"error\":null}", 1u << 20, false, false, "a length beyond the text the engine filled is no answer"},
        {"{\"error\":null}", 9, false, false, "a length that cuts the text is no answer"},
        {"{}", kOwnLength, true, false, "a reply without an error accepts"},
        {" \r\n\t{\"error\":null,\"result\":\"x\"}", kOwnLength, true, false,
         "a null error accepts, after leading blanks"},
    };
    for (const Case& c : cases)
    {
        engine.queueReply(c.reply, c.claimedLength);
        corelib::BinaryJsonValue error;
        EXPECT_EQ(exports.call("_TM.rpc_api.save_policy", {}, nullptr, 0, &error), c.accepted) << c.why;
        EXPECT_EQ(!error.isMissing(), c.errorHandedOver) << c.why;
    }

    // The error is handed over as the engine wrote it.
    engine.queueReply(R"({"error":{"code":17,"message":"value \"x\" refused"}})");
    corelib::BinaryJsonValue error;
    EXPECT_FALSE(exports.call("_TM.rpc_api.screen_values_set", {}, nullptr, 3, &error));
    EXPECT_EQ(error.member("code").asInt(0), 17);
    EXPECT_EQ(std::string(error.member("message").asString("").narrow("")), "value \"x\" refused");
}

// What the engine answers as "result" becomes the transaction id and the saved policy as the server reads them:
// an integer (or a text of one) opens an edit, anything else opens none; the saved policy is the result's text.
TEST_F(TamselExportsTest, ResultsAreReadByTheirType)
{
    auto framework = makeFramework({40});
    ASSERT_TRUE(framework->loadModules());
    korvan_modules_framework::TamselExports exports(*framework);

    struct Start
    {
        const char* result;
        std::uint64_t transaction;
    };
    for (const Start& c :
         {Start{"42", 42}, Start{"\"43\"", 43}, Start{"9007199254740993", 9007199254740993u}, Start{"4.0", 0},
          Start{"\"4x\"", 0}, Start{"null", 0}, Start{"{\"id\":3}", 0}, Start{"18446744073709551615", 0}})
    {
        engine.queueReply(std::string("{\"error\":null,\"result\":") + c.result + "}");
        auto transaction = exports.startPolicyEdit("");
        EXPECT_EQ(transaction.id(), c.transaction) << c.result;
        // Closed at once, so that every case starts alike.
        transaction.close();
    }
    engine.queueReply("{\"error\":null}");
    EXPECT_EQ(exports.startPolicyEdit("").id(), 0u) << "no result opens no edit";

    struct Save
    {
        const char* result;
        std::optional<std::string> policy;
    };
    for (const Save& c :
         {Save{R"("<p a=\"1\">\\ \/ \u00e9\n</p>")", "<p a=\"1\">\\ / \xc3\xa9\n</p>"}, Save{R"("")", std::nullopt},
          Save{"null", std::nullopt}, Save{"[\"x\"]", std::nullopt}, Save{"7", "7"}})
    {
        engine.queueReply(std::string("{\"error\":null,\"result\":") + c.result + "}");
        EXPECT_EQ(exports.savePolicy(kmf::TamselRpcHelper::Transaction()), c.policy) << c.result;
    }
}

}  // namespace
