#include "tasks/remlink/RemlinkHandler.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <mutex>
#include <system_error>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>

#include <fmt/format.h>

#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/CredentialsStore.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/ProductIdentity.h"
#include "tasks/remlink/RemlinkProcess.h"
#include "web/api/ServerPaths.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"

extern char** environ;

namespace tasks
{

namespace
{

constexpr std::chrono::seconds kPreviousTaskWait{1};
constexpr int kDefaultRegistrationSeconds = 30;
constexpr std::size_t kRemlinkReadChunk = 1024;

}  // namespace

struct RemlinkHandler::Impl
{
    using OutputHandler = void (Impl::*)(const boost::system::error_code&, std::size_t);

    Impl(IReporting& reporting, utils::ConfigurationManager& configuration, utils::ITimeSource& time,
         std::shared_ptr<utils::CredentialsStore> credentials)
        : reporting(reporting), configuration(configuration), time(time), credentials(std::move(credentials))
    {
    }

    IReporting& reporting;
    utils::ConfigurationManager& configuration;
    utils::ITimeSource& time;
    std::shared_ptr<utils::CredentialsStore> credentials;
    std::mutex mutex;
    std::future<void> readerTask;
    std::future<bool> watchdogTask;
    boost::asio::io_context ioContext;
    std::unique_ptr<boost::asio::posix::stream_descriptor> pipe;
    std::shared_ptr<RemlinkProcess> process;
    std::array<char, kRemlinkReadChunk> readBuffer{};
    std::string output;
    std::string programPath;
    std::atomic<bool> watchdogActive{false};

    static bool stillRunning(std::future<bool>& task)
    {
        return task.valid() && task.wait_for(kPreviousTaskWait) != std::future_status::ready;
    }

    std::string dataDirectory() const { return configuration.appDataDirectory(true).string(); }

    std::vector<std::string> caStorePathOption() const
    {
        const auto path = api_helper::ServerPaths::getCertsCaStorePath(configuration);
        if (!path)
            return {};
        return {"--castorepath", path->string()};
    }

    void writeSetting(std::string_view path, bool value)
    {
        if (utils::ConfigurationUnit* unit = configuration.policyUnit())
            unit->setValue(path, value);
    }
    void writeSetting(std::string_view path, std::string_view value)
    {
        if (utils::ConfigurationUnit* unit = configuration.policyUnit())
            unit->setValue(path, value);
    }

    void startRead(OutputHandler handler)
    {
        pipe->async_read_some(boost::asio::buffer(readBuffer),
                              [this, handler](const boost::system::error_code& error, std::size_t count) {
                                  (this->*handler)(error, count);
                              });
    }

    // Called with the mutex held.
    bool startProcess(const std::vector<std::string>& arguments, OutputHandler handler)
    {
        if (readerTask.valid() && readerTask.wait_for(kPreviousTaskWait) != std::future_status::ready)
        {
            reporting.debug("Process is still running!");
            return false;
        }
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            throw std::system_error(errno, std::system_category(), "pipe");
        pipe.reset();
        pipe = std::make_unique<boost::asio::posix::stream_descriptor>(ioContext, ends[0]);
        startRead(handler);
        output.clear();
        try
        {
            process = std::make_shared<RemlinkProcess>(arguments, ends[1], childEnvironment(environ), time);
        }
        catch (...)
        {
            ::close(ends[1]);
            throw;
        }
        // Our copy of the write end goes, so the pipe ends with the program.
        ::close(ends[1]);
        ioContext.restart();
        readerTask = std::async(std::launch::async, [this] {
            try
            {
                ioContext.run();
            }
            catch (const std::exception&)
            {
                utils::logCaughtException(reporting, "Remlink output reader stopped");
            }
        });
        return process->running();
    }

    void onAgentOutput(const boost::system::error_code& error, std::size_t count)
    {
        if (error)
            return;
        output.append(readBuffer.data(), count);
        startRead(&Impl::onAgentOutput);
    }

    void onAgentOutputWithClear(const boost::system::error_code& error, std::size_t count)
    {
        if (error)
            return;
        if (reporting.level() == Debug)
        {
            output.append(readBuffer.data(), count);
            const std::size_t last = output.rfind("\r\n");
            if (last != std::string::npos)
            {
                const std::string taken = output.substr(0, last + 2);
                std::size_t start = 0;
                while (start < taken.size())
                {
                    const std::size_t end = taken.find_first_of("\r\n", start);
                    const std::size_t stop = end == std::string::npos ? taken.size() : end;
                    if (stop > start)
                        reporting.debug("RL: {}", taken.substr(start, stop - start));
                    start = stop + 1;
                }
                output.erase(0, last + 2);
            }
        }
        startRead(&Impl::onAgentOutputWithClear);
    }

    RegistrationStatus parseRegistrationStatus()
    {
        if (output.empty())
        {
            reporting.error("Remlink Agent didn't return registration status!");
            return {};
        }
        try
        {
            const utils::JsonValuePtr root = utils::JsonValue::parseTextShared(output, true);
            root->asObject();
            RegistrationStatus status;
            status.success = utils::JsonObject::get(root, "Success")->asBool();
            status.message = utils::JsonObject::get(root, "Message")->asString();
            if (status.success)
            {
                const std::string password = utils::JsonObject::get(root, "Password")->asString();
                credentials->write(utils::CredentialKind::RemlinkConfig, std::nullopt, password,
                                   utils::ConfigurationManager::Role::Server);
            }
            return status;
        }
        catch (const utils::JsonParserError& e)
        {
            reporting.logWithException(Error, e, "Remlink Agent returned invalid JSON");
            return {};
        }
    }

    bool relayWatchdog(const std::vector<std::string>& arguments)
    {
        for (;;)
        {
            std::shared_ptr<RemlinkProcess> current;
            {
                std::lock_guard lock(mutex);
                current = process;
            }
            if (current)
                current->waitForExit();
            // A registration that follows a disable waits for this task while it holds the mutex: a watchdog
            // that needed the mutex to see the cleared flag would make it fail. The flag is read again under
            // the mutex before a restart, so a disable still always stops restarts.
            if (!watchdogActive.load())
                return true;
            std::lock_guard lock(mutex);
            if (!watchdogActive.load())
                return true;
            startProcess(arguments, &Impl::onAgentOutputWithClear);
        }
    }

    bool launchRelay()
    {
        std::lock_guard lock(mutex);
        if (stillRunning(watchdogTask))
        {
            reporting.error("Watchdog is still running!");
            return false;
        }
        std::string user;
        std::string password;
        credentials->read(utils::CredentialKind::RemlinkConfig, user, password,
                          utils::ConfigurationManager::Role::Server);
        if (password.empty())
        {
            reporting.error("Missing Remlink Agent registration status!");
            return false;
        }
        reporting.info("Starting Remlink Agent");
        std::vector<std::string> arguments = {programPath,     "--launch",
                                              password,        std::to_string(::getpid()),
                                              dataDirectory(), std::string(utils::kProductFullVersion)};
        for (std::string& option : caStorePathOption())
            arguments.push_back(std::move(option));
        if (!startProcess(arguments, &Impl::onAgentOutputWithClear))
            return false;
        watchdogActive.store(true);
        watchdogTask = std::async(std::launch::async, [this, arguments] { return relayWatchdog(arguments); });
        return true;
    }

    void replyStatus(web::IConnection& connection, const RegistrationStatus& status, bool launched)
    {
        if (status.message.empty())
        {
            connection.reply(web::HttpReply::htmlReply(500, std::string(web::HttpReply::stockContent(500))));
            return;
        }
        utils::JsonSerializer serializer(false, "");
        serializer.beginObject();
        serializer.writeName("message");
        serializer.writeString(status.message);
        serializer.endObject();
        connection.reply(web::HttpReply::jsonReply(launched ? 200 : 400, serializer.takeText()));
    }

    bool registerAgent(const std::shared_ptr<web::IConnection>& connection)
    {
        RegistrationStatus status;
        {
            std::unique_lock lock(mutex);
            if (stillRunning(watchdogTask))
            {
                reporting.error("Watchdog is still running!");
                return false;
            }
            std::string user;
            std::string password;
            credentials->read(utils::CredentialKind::RemlinkFunction, user, password,
                              utils::ConfigurationManager::Role::Server);
            if (user.empty() || password.empty())
            {
                reporting.error("Missing Remote Connection credentials!");
                return false;
            }
            const std::string url =
                fmt::format("https://localhost:{}", configuration.getUShortAtPath("Server.PortForSecureWeb", 443));
            reporting.info("Starting Remlink registration.");
            std::vector<std::string> arguments = {programPath, "--register", user, password, url, dataDirectory()};
            for (std::string& option : caStorePathOption())
                arguments.push_back(std::move(option));
            if (!startProcess(arguments, &Impl::onAgentOutput))
                return false;

            int seconds = configuration.getIntAtPath("Remlink.TimeoutInSeconds", kDefaultRegistrationSeconds);
            // A limit of zero or less would answer 408 before the program could say anything.
            if (seconds <= 0)
                seconds = kDefaultRegistrationSeconds;
            const std::chrono::milliseconds limit = std::chrono::seconds(seconds);
            watchdogTask = std::async(std::launch::async, [this, current = process, limit] {
                const bool ended = current->waitFor(limit);
                // What the program wrote just before it ended is still read, unless something it started
                // keeps the pipe open.
                if (ended && readerTask.valid())
                    readerTask.wait_for(kPreviousTaskWait);
                ioContext.stop();
                return ended;
            });
            const bool ended = watchdogTask.get();
            if (!ended)
            {
                reporting.error("Remlink for Agent didn't finish on time!");
                connection->reply(web::HttpReply::htmlReply(408, std::string(web::HttpReply::stockContent(408))));
                return true;
            }
            readerTask.wait();
            status = parseRegistrationStatus();
        }
        const bool launched = status.success && launchRelay();
        if (launched)
        {
            writeSetting("Remlink.Enabled", true);
            writeSetting("Remlink.Uri", std::string_view(status.message));
            reporting.info("Remlink is enabled.");
        }
        replyStatus(*connection, status, launched);
        return true;
    }

    void disable(bool persist)
    {
        ioContext.stop();
        std::lock_guard lock(mutex);
        watchdogActive.store(false);
        if (process)
        {
            reporting.debug("Stopping Remlink Agent");
            process->terminate();
        }
        if (persist)
        {
            writeSetting("Remlink.Enabled", false);
            writeSetting("Remlink.Uri", std::string_view());
            reporting.info("Remlink is disabled.");
        }
    }
};

RemlinkHandler::RemlinkHandler(IReporting& reporting, utils::ConfigurationManager& configuration,
                               utils::ITimeSource& time, std::shared_ptr<utils::CredentialsStore> credentials)
    : m_impl(std::make_unique<Impl>(reporting, configuration, time,
                                    credentials ? std::move(credentials) : utils::getCredentialsStore()))
{
    m_impl->programPath = configuration.getPathAtPath("Remlink.Path", "Remlink/Remlink.exe");
    if (configuration.getBoolAtPath("Remlink.Enabled", false) && !m_impl->launchRelay())
        reporting.error("Couldn't launch Remlink for Agent!");
}

RemlinkHandler::~RemlinkHandler()
{
    try
    {
        m_impl->disable(false);
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_impl->reporting, "Stopping Remlink Agent failed");
    }
    if (m_impl->watchdogTask.valid())
        m_impl->watchdogTask.wait();
    if (m_impl->readerTask.valid())
        m_impl->readerTask.wait();
    m_impl->process.reset();
    m_impl->pipe.reset();
}

bool RemlinkHandler::registerAgent(const std::shared_ptr<web::IConnection>& connection)
{
    return m_impl->registerAgent(connection);
}

bool RemlinkHandler::launchRelay()
{
    return m_impl->launchRelay();
}

void RemlinkHandler::disable(bool persist)
{
    m_impl->disable(persist);
}

std::vector<std::string> RemlinkHandler::caStorePathOption() const
{
    return m_impl->caStorePathOption();
}

const std::string& RemlinkHandler::programPath() const noexcept
{
    return m_impl->programPath;
}

}  // namespace tasks
