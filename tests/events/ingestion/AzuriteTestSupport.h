#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "events/ingestion/AzureBlobStorageConfig.h"
#include "support/Eventually.h"

extern char** environ;

namespace ingestiontest
{

// The emulator that scripts/test starts: VQ_TEST_AZURITE_ENDPOINT ("127.0.0.1:port/account"),
// VQ_TEST_AZURITE_ACCOUNT and VQ_TEST_AZURITE_KEY. Empty when none is configured.
inline std::optional<events::AzureBlobStorageConfig> emulatorSettings()
{
    const char* endpoint = ::getenv("VQ_TEST_AZURITE_ENDPOINT");
    const char* account = ::getenv("VQ_TEST_AZURITE_ACCOUNT");
    const char* key = ::getenv("VQ_TEST_AZURITE_KEY");
    if (!endpoint || !*endpoint || !account || !key)
        return std::nullopt;
    events::AzureBlobStorageConfig settings;
    settings.accountName = account;
    settings.accountKey = key;
    settings.blobEndpoint = endpoint;
    settings.useHttps = false;
    settings.maxConcurrency = 4;
    return settings;
}

inline constexpr const char* kNoEmulator =
    "no blob emulator configured: VQ_TEST_AZURITE_ENDPOINT, _ACCOUNT and _KEY are unset (scripts/test starts one)";

// A container name of its own for each test: lower-case letters, digits and single hyphens.
inline std::string uniqueContainerName(const std::string& prefix)
{
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return fmt::format("{}-{:08x}-{}", prefix, random(), counter++);
}

// A private emulator that a test stops and starts again on the same port and data folder
// (VQ_TEST_AZURITE_BIN names the program).
class AzuriteProcess
{
public:
    // extraArguments: for example "--cert" and "--key" with their files, to serve HTTPS.
    AzuriteProcess(std::filesystem::path dataDirectory, std::uint16_t port, std::string account, std::string key,
                   std::vector<std::string> extraArguments = {})
        : m_data(std::move(dataDirectory)),
          m_port(port),
          m_account(std::move(account)),
          m_key(std::move(key)),
          m_extraArguments(std::move(extraArguments))
    {
    }
    ~AzuriteProcess() { stop(); }
    AzuriteProcess(const AzuriteProcess&) = delete;
    AzuriteProcess& operator=(const AzuriteProcess&) = delete;

    static const char* program()
    {
        const char* bin = ::getenv("VQ_TEST_AZURITE_BIN");
        return bin && *bin ? bin : nullptr;
    }

    void start()
    {
        const std::string port = std::to_string(m_port);
        const std::string accounts = "AZURITE_ACCOUNTS=" + m_account + ":" + m_key;
        std::vector<std::string> args{program(),           "--blobHost", "127.0.0.1",
                                      "--blobPort",        port,         "--location",
                                      m_data.string(),     "--silent",   "--skipApiVersionCheck",
                                      "--disableTelemetry"};
        args.insert(args.end(), m_extraArguments.begin(), m_extraArguments.end());
        std::vector<char*> argv;
        for (auto& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables{accounts};
        for (char** entry = environ; *entry; ++entry)
            if (std::string_view(*entry).substr(0, 17) != "AZURITE_ACCOUNTS=")
                variables.emplace_back(*entry);
        std::vector<char*> envp;
        for (auto& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        std::filesystem::create_directories(m_data);
        const std::string log = (m_data / "azurite.log").string();
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::posix_spawn_file_actions_adddup2(&actions, 1, 2);
        const int spawned = ::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
            throw std::runtime_error("Cannot start the blob emulator");
        if (!vqtest::eventually([&] { return accepts(); }))
            throw std::runtime_error("The blob emulator does not answer on port " + port);
    }

    void stop()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
    }

    std::string endpoint(const std::string& host = "127.0.0.1") const
    {
        return fmt::format("{}:{}/{}", host, m_port, m_account);
    }

private:
    bool accepts() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(m_port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return connected;
    }

    std::filesystem::path m_data;
    std::uint16_t m_port;
    std::string m_account;
    std::string m_key;
    std::vector<std::string> m_extraArguments;
    pid_t m_pid = -1;
};

}  // namespace ingestiontest
