#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ModuleFilesFixture.h"
#include "modules/exports/TamselExports.h"
#include "platform/modules/InProcessModules.h"
#include "platform/modules/ModuleArguments.h"

namespace
{
namespace kmf = korvan_modules_framework;

// A configuration engine built into the test: it records what it receives and answers from a script.
struct EngineScript
{
    std::uint32_t registerAnswer = 0;
    std::string productCode;
    std::uint32_t versionHigh = 0;
    std::uint32_t versionLow = 0;
    std::vector<std::string> requests;
    std::deque<std::string> replies;
};
EngineScript g_engine;

template <typename T>
T read(const std::uint8_t* record, std::size_t offset)
{
    T value;
    std::memcpy(&value, record + offset, sizeof(value));
    return value;
}

std::size_t engineSlots(std::uint32_t message)
{
    return message == 21500 || message == 21504 || message == 60001 ? 1 : 0;
}

std::uint32_t engineDispatch(std::uint32_t message, ...)
{
    VQ_RECEIVE_MODULE_ARGUMENTS(arguments, message, engineSlots);
    const auto* record = arguments.pointer<const std::uint8_t*>(0);
    switch (arguments.message())
    {
    case 21500:
        g_engine.productCode = reinterpret_cast<const char*>(read<std::uint64_t>(record, 16));
        g_engine.versionHigh = read<std::uint32_t>(record, 24);
        g_engine.versionLow = read<std::uint32_t>(record, 28);
        return g_engine.registerAnswer;
    case 21504: {
        if (read<std::uint32_t>(record, 0) != 2)
            return 5000;
        g_engine.requests.emplace_back(reinterpret_cast<const char*>(read<std::uint64_t>(record, 4)));
        auto* reply = reinterpret_cast<kmf::NarrowModuleString*>(read<std::uint64_t>(record, 20));
        const std::string text = g_engine.replies.empty() ? "{\"error\":null}" : g_engine.replies.front();
        if (!g_engine.replies.empty())
            g_engine.replies.pop_front();
        auto* buffer = static_cast<char*>(reply->allocator->allocate(text.size() + 1));
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        reply->heapText = buffer;
        reply->length = text.size();
        reply->capacity = text.size() < 16 ? 16 : text.size();
        return 0;
    }
    case 60001:
    case 60006:
        return 0;
    default:
        return 7000;
    }
}

std::uint32_t engineEntry(std::uint32_t reason, kmf::ModuleInterface* out, std::uint64_t, std::uint64_t,
                          kmf::ModuleCallback, std::uint64_t, std::uint64_t)
{
    if (reason == 0)
        out->dispatch = &engineDispatch;
    return 0;
}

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
        g_engine = EngineScript{};
        kmf::registerInProcessModule("modtamsel", &engineEntry);
        const auto core = packModule("modcore", 1, "1");
        const auto engine = packModule("modtamsel", 9, "9.0");
        trust({core, engine});
    }
    void TearDown() override
    {
        kmf::unregisterInProcessModule("modtamsel");
        ModuleFilesFixture::TearDown();
    }
};

TEST_F(TamselExportsTest, TheProductIsRegisteredWhenTheEngineIsOpened)
{
    auto framework = makeFramework({40});
    ASSERT_TRUE(framework->loadModules());
    EXPECT_EQ(g_engine.productCode, "vq");
    // The product version 3.2.6164.0 as (major << 16) + minor and (build << 16) + revision.
    EXPECT_EQ(g_engine.versionHigh, (3u << 16) + 2u);
    EXPECT_EQ(g_engine.versionLow, 6164u << 16);

    g_engine.registerAnswer = 3000;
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
    g_engine.replies = {"{\"error\":null,\"result\":42}", "{\"error\":null}", "{\"result\":\"<policy/>\"}"};
    {
        const auto transaction = exports.startPolicyEdit("");
        ASSERT_EQ(transaction.id(), 42u);
        ASSERT_EQ(g_engine.requests.size(), 1u);
        const std::uint64_t first = requestId(g_engine.requests[0]);
        EXPECT_EQ(g_engine.requests[0], "{\n \"id\":" + std::to_string(first) +
                                            ",\n \"method\":\"_TM.rpc_api.start_policy_edit\",\n \"params\":{\n"
                                            "  \"product\":\"vq\",\n  \"version\":\"3\"\n }\n}");

        EXPECT_TRUE(exports.addToPolicy("Server\tAddress", "a\"b\\c\td\x01",
                                        korvan_modules_framework::TamselExports::GlobalPolicy, transaction));
        EXPECT_EQ(g_engine.requests[1],
                  "{\n \"id\":" + std::to_string(first + 1) +
                      ",\n \"method\":\"_TM.rpc_api.screen_values_set\",\n \"params\":{\n  \"transaction_id\":42,\n"
                      "  \"values\":{\n   \"Server\\tAddress\":\"a\\\"b\\\\c\\td\\u0001\"\n  },\n"
                      "  \"flags\":{\n   \"Server\\tAddress\":{\n    \"policy_flag\":2\n   }\n  }\n }\n}");

        EXPECT_EQ(exports.savePolicy(transaction), std::optional<std::string>("<policy/>"));
        EXPECT_EQ(g_engine.requests.size(), 3u);
    }
    ASSERT_EQ(g_engine.requests.size(), 4u);
    EXPECT_NE(g_engine.requests[3].find("\"method\":\"_TM.rpc_api.transaction_close\",\n \"params\":{\n"
                                        "  \"transaction_id\":42\n }"),
              std::string::npos)
        << g_engine.requests[3];

    // Only an object without a non-null "error" is an answer; any error value is handed over.
    struct Case
    {
        const char* reply;
        bool accepted;
        bool errorHandedOver;
        const char* why;
    };
    for (const Case& c : {Case{"{\"error\":{\"code\":1}}", false, true, "an error refuses"},
                          Case{"{\"error\":\"busy\"}", false, true, "any error value refuses"},
                          Case{"not json at all", false, false, "an unparsable reply is no answer"},
                          Case{"{\"error\":nul", false, false, "a cut reply is no answer"},
                          Case{"[null]", false, false, "a reply that is no object is no answer"},
                          Case{"", false, false, "an empty reply is no answer"},
                          Case{"{}", true, false, "a reply without an error accepts"},
                          Case{"{\"error\":null,\"result\":\"x\"}", true, false, "a null error accepts"}})
    {
        g_engine.replies = {c.reply};
        utils::JsonValuePtr error;
        EXPECT_EQ(exports.call("_TM.rpc_api.save_policy", {}, nullptr, 7, &error), c.accepted) << c.why;
        EXPECT_EQ(error != nullptr, c.errorHandedOver) << c.why;
    }

    // A refused start gives no transaction, and nothing is closed for it.
    g_engine.replies = {"{\"error\":{\"code\":1}}"};
    const std::size_t before = g_engine.requests.size();
    {
        const auto refused = exports.startPolicyEdit("");
        EXPECT_EQ(refused.id(), 0u);
    }
    EXPECT_EQ(g_engine.requests.size(), before + 1);
}

}  // namespace
