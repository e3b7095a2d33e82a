/*
 * Runs a Python script as a separate process that plays the webhook receiver for tests. The two
 * sides talk through files in a temporary folder: plan() writes the replies to give, while
 * request() and requestCount() read what is stored under requests. The constructor returns once
 * the script has printed its port and process id, and the destructor ends the process with a
 * signal.
 */
#include "WebhookReceiverPeer.h"

#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "support/Eventually.h"

namespace whtest
{

WebhookReceiverPeer::WebhookReceiverPeer(bool tls)
{
    const std::string folder = m_dir.path().string();
    if (tls && std::system(("cd '" + folder +
                            "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                            " -keyout server.key -out server.pem -subj /CN=localhost"
                            " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 2>/dev/null")
                               .c_str()) != 0)
        throw std::runtime_error("openssl could not make the receiver's certificate");
    // Written before the process starts, so there is a plan from the first request on.
    plan(R"({"default": {"status": 200}})");

    const std::string command = "exec /usr/bin/python3 '" + std::string(VQ_SOURCE_DIR) +
                                "/tests/tasks/webhooks/data/webhook_receiver.py' '" + folder + "'" +
                                (tls ? "" : " --plain");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot start the webhook receiver");
    unsigned port = 0;
    int pid = 0;
    const int read = std::fscanf(pipe, "%u %d", &port, &pid);
    // pclose waits for the process to exit. On this thread it would block until the signal that
    // the destructor sends much later.
    std::thread([pipe] { ::pclose(pipe); }).detach();
    if (read != 2)
        throw std::runtime_error("the webhook receiver did not start");
    m_port = static_cast<std::uint16_t>(port);
    m_pid = pid;
}

WebhookReceiverPeer::~WebhookReceiverPeer()
{
    // kill with process id 0 would signal the test's own process group.
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

void WebhookReceiverPeer::plan(const std::string& json) const
{
    // The rename replaces the plan in one step, so the script finds either the old plan or the new
    // one, never half of one.
    const auto temporary = m_dir / "plan.json.tmp";
    std::ofstream(temporary) << json;
    std::filesystem::rename(temporary, m_dir / "plan.json");
}

std::string WebhookReceiverPeer::request(std::size_t index, std::chrono::milliseconds wait) const
{
    char name[32];
    // Indexes count from 0 and are padded to four digits: 7 is 0007.bin.
    std::snprintf(name, sizeof name, "%04zu.bin", index);
    const auto path = m_dir / "requests" / name;
    // Waits for the receiver's own record of the request, not for a timer of the code under test.
    vqtest::eventually([&] { return std::filesystem::exists(path); }, wait);
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t WebhookReceiverPeer::requestCount() const
{
    std::size_t count = 0;
    // With an error code, a missing folder counts as no requests instead of throwing.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "requests", error))
        if (entry.path().extension() == ".bin")
            ++count;
    return count;
}

std::string bodyOf(const std::string& request)
{
    const auto end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

std::string headOf(const std::string& request)
{
    const auto end = request.find("\r\n\r\n");
    // Adding 2 keeps the line break of the last header, so a search for a header line may include
    // its line end.
    return end == std::string::npos ? request : request.substr(0, end + 2);
}

}  // namespace whtest
