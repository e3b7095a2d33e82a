// The dispatcher driving the real console client over an in-process console library.

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/legacy/TALISOBrokwire.h"
#include "console/legacy/TALISOBrokwireDispatcher.h"
#include "support/RecordingReporter.h"
#include "support/TempDir.h"
#include "tests/console/legacy/TestCertificates.h"
#include "tests/support/RealTime.h"

namespace
{

void releaseText(char* text)
{
    delete[] text;
}

// Answers each request by its message type; records the types in order.
class ConsoleLibrary : public platform::ITalisoPlugin
{
public:
    using Answer = std::function<std::string(const std::string& request)>;

    ConsoleLibrary(std::map<std::string, Answer> answers, std::vector<std::string>& types, std::mutex& mutex)
        : m_answers(std::move(answers)), m_types(types), m_mutex(mutex)
    {
    }

    std::uint32_t processRequest(const std::string& request, platform::ReplyText* reply) override
    {
        const std::size_t end = request.find('"', 2);
        const std::string type = request.substr(2, end - 2);
        {
            std::lock_guard lock(m_mutex);
            m_types.push_back(type);
        }
        const auto found = m_answers.find(type);
        if (found == m_answers.end())
            return 1;
        const std::string text = found->second(request);
        char* copy = new char[text.size() + 1];
        std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
        reply->reset(copy, &releaseText);
        return 0;
    }
    std::uint64_t libraryVersion() const override { return console::ConsoleVersion{11, 0, 0, 0}.packed(); }

private:
    std::map<std::string, Answer> m_answers;
    std::vector<std::string>& m_types;
    std::mutex& m_mutex;
};

const std::string kSimpleTrue = R"({"Taliso.Brokwire.SimpleResponse": {"result": true}})";
const std::string kSession = "Taliso.Common.NetworkMessage.ConsoleApi.SessionManagement.";

TEST(DispatcherWithClientTest, FullSessionThenAConsoleRefusalReachesTheCaller)
{
    vqtest::TestCertificate ca = vqtest::makeCertificate("Console Test CA", "", nullptr, true);
    vqtest::TempDir caDirectory("vq-console-ca");
    vqtest::TempDir systemDirectory("vq-console-roots");
    vqtest::writePem(ca.certificate.get(), (caDirectory.path() / "ca.pem").string());
    vqtest::TestCertificate leaf = vqtest::makeCertificate("console.example.test", "DNS:console.example.test", &ca);
    const std::string certificate = vqtest::certificateData({leaf.certificate.get(), ca.certificate.get()});

    std::map<std::string, ConsoleLibrary::Answer> answers = {
        {"Taliso.Brokwire.BrokwireConfigurationRequest", [](const std::string&) { return kSimpleTrue; }},
        {"Taliso.Brokwire.StartRequest", [](const std::string&) { return kSimpleTrue; }},
        {"Taliso.Brokwire.StopRequest", [](const std::string&) { return kSimpleTrue; }},
        {"Taliso.Brokwire.CreateConnectionRequest",
         [&](const std::string&) {
             return R"({"Taliso.Brokwire.VerifyUserRequest": {"result": ")" + certificate + "\"}}";
         }},
        {"Taliso.Brokwire.VerifyUserResponse", [](const std::string&) { return kSimpleTrue; }},
        {kSession + "RpcAuthLoginRequest",
         [](const std::string& request) {
             if (request.find(R"("password": "secret")") == std::string::npos)
                 return "{\"" + kSession + "RpcAuthLoginException\": {}}";
             return "{\"" + kSession +
                    R"(RpcAuthLoginResponse": {"userUuid": {"uuid": "00000000-0000-0000-0000-000000000007"}}})";
         }},
        {"Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoRequest",
         [](const std::string&) {
             return std::string(
                 R"({"Taliso.Common.NetworkMessage.ConsoleApi.Common.RpcGetServerInfoResponse": {"productVersion": "10.1.1059.0"}})");
         }},
        {"Taliso.Brokwire.IsConnectionAliveRequest",
         [](const std::string&) {
             return std::string(R"({"Taliso.Brokwire.IsConnectionAliveResponse": {"result": true}})");
         }},
        {"Taliso.Common.NetworkMessage.ConsoleApi.Policies.RpcConfigureSentivarGlobalPolicyRequest",
         [](const std::string&) {
             return std::string(
                 R"({"Taliso.Common.NetworkMessage.ConsoleApi.RpcExceptionData": {"cause": "policy locked"}})");
         }},
    };
    std::vector<std::string> types;
    std::mutex mutex;

    vqtest::RecordingReporter log;
    console::TalisoDispatcherSettings settings;
    settings.serverHostname = "console.example.test";
    settings.username = "svc";
    settings.password = "secret";
    settings.certsPath = caDirectory.path().string();
    auto client = std::make_unique<console::TALISOBrokwire>(log, false, std::nullopt, "https://vq/console/detection",
                                                            "https://vq/console/incident", "server-id",
                                                            std::make_unique<ConsoleLibrary>(answers, types, mutex));
    {
        console::TALISOBrokwireDispatcher dispatcher(settings, log, std::move(client), vqtest::realTime(),
                                                     systemDirectory.path().string());
        ASSERT_TRUE(dispatcher.ping());
        EXPECT_EQ(dispatcher.getServerVersion(), (console::ConsoleVersion{10, 1, 1059, 0}));
        EXPECT_EQ(dispatcher.getLibraryVersion(), (console::ConsoleVersion{11, 0, 0, 0}));

        auto policy = dispatcher.configureVqGlobalPolicy("<policy/>");
        try
        {
            policy.get();
            FAIL() << "no error";
        }
        catch (const console::MendrixBrokwireDispatcherError& e)
        {
            EXPECT_EQ(e.code().value(), 1);
            EXPECT_STREQ(e.what(), "policy locked.: Error");
        }
    }
    std::lock_guard lock(mutex);
    EXPECT_EQ(types.front(), "Taliso.Brokwire.BrokwireConfigurationRequest");
    EXPECT_EQ(types.back(), "Taliso.Brokwire.StopRequest");  // stopping closes the library's session
}

}  // namespace
