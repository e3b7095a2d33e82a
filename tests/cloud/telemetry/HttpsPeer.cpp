#include "HttpsPeer.h"

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/Eventually.h"

namespace vqtest
{

namespace
{

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text)
    {
        if (c == '"' || c == '\\')
            out += '\\', out += static_cast<char>(c);
        else if (c < 0x20)
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

}  // namespace

HttpsPeer::HttpsPeer(std::vector<Reply> replies, bool tls)
{
    const std::string folder = m_dir.path().string();
    std::filesystem::create_directories(m_dir / "trust");
    std::filesystem::create_directories(m_dir / "record");
    if (tls && std::system(("cd '" + folder +
                            "' && openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                            " -keyout server.key -out trust/server.pem -subj /CN=localhost"
                            " -addext subjectAltName=DNS:localhost 2>/dev/null")
                               .c_str()) != 0)
        throw std::runtime_error("openssl could not make the peer's certificate");

    std::ostringstream config;
    config << "{\"cert\": " << (tls ? jsonString(folder + "/trust/server.pem") : "null")
           << ", \"key\": " << jsonString(folder + "/server.key") << ", \"record\": " << jsonString(folder + "/record")
           << ", \"replies\": [";
    for (std::size_t i = 0; i < replies.size(); ++i)
        config << (i ? ", " : "") << "{\"raw\": " << jsonString(replies[i].raw)
               << ", \"hold\": " << (replies[i].hold ? "true" : "false") << "}";
    config << "]}";
    std::ofstream(m_dir / "config.json") << config.str();

    const std::string command = "exec /usr/bin/python3 '" + std::string(VQ_SOURCE_DIR) +
                                "/tests/cloud/telemetry/data/https_peer.py' '" + folder + "/config.json'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot start the HTTPS peer");
    unsigned port = 0;
    int pid = 0;
    const int read = std::fscanf(pipe, "%u %d", &port, &pid);
    // The peer keeps running on its own; its output is not needed any more.
    std::thread([pipe] { ::pclose(pipe); }).detach();
    if (read != 2)
        throw std::runtime_error("the HTTPS peer did not start");
    m_port = static_cast<std::uint16_t>(port);
    m_pid = pid;
}

HttpsPeer::~HttpsPeer()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGTERM);
}

std::string HttpsPeer::request(std::size_t index) const
{
    const auto path = m_dir / "record" / ("request-" + std::to_string(index) + ".bin");
    vqtest::eventually([&] { return std::filesystem::exists(path); });
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t HttpsPeer::requestCount() const
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_dir / "record"))
        if (entry.path().extension() == ".bin")
            ++count;
    return count;
}

std::string requestBody(const std::string& request)
{
    const auto end = request.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

}  // namespace vqtest
