#include "platform/ServiceControl.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include <fmt/format.h>

extern char** environ;

namespace platform
{

namespace
{

thread_local int t_lastServiceError = 0;

int fail(int code) noexcept
{
    t_lastServiceError = code;
    return code;
}

std::string unitName(std::string_view name)
{
    return std::string(name) + ".service";
}

// systemd's quoting of one ExecStart word: double quotes, with '\' and '"' escaped and '%' doubled.
std::string quoteExecWord(const std::string& word)
{
    std::string quoted = "\"";
    for (char c : word)
    {
        if (c == '\\' || c == '"')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

// Texts placed in the unit file may not break its lines.
std::string oneLine(const std::string& text)
{
    std::string line;
    for (char c : text)
        line += (c == '\n' || c == '\r') ? ' ' : c;
    return line;
}

const char* stateText(std::uint32_t state)
{
    switch (state)
    {
    case ServiceStopped:
        return "Stopped";
    case ServiceStartPending:
        return "Starting";
    case ServiceStopPending:
        return "Stopping";
    case ServiceRunning:
        return "Running";
    case ServiceContinuePending:
        return "Continuing";
    case ServicePausePending:
        return "Pausing";
    case ServicePaused:
        return "Paused";
    default:
        return "Unknown";
    }
}

}  // namespace

int lastServiceError() noexcept
{
    return t_lastServiceError;
}

void setLastServiceError(int code) noexcept
{
    t_lastServiceError = code;
}

std::string serviceErrorText(int code)
{
    switch (code)
    {
    case ServiceErrorInvalidName:
        return "The service name is not a valid unit name";
    case ServiceErrorRequestTimeout:
        return "The service did not respond to the control request in a timely fashion";
    case ServiceErrorDoesNotExist:
        return "The specified service does not exist as an installed service";
    case ServiceErrorSpecific:
        return "The service has returned a service-specific error code";
    case ServiceErrorMarkedForDeletion:
        return "The specified service has been marked for deletion";
    case ServiceErrorExists:
        return "The specified service already exists";
    case ServiceErrorSystemctlNotRun:
        return "systemctl could not be run";
    default:
        break;
    }
    if (code >= ServiceErrorSystemctlBase && code < ServiceErrorSystemctlNotRun)
        return fmt::format("systemctl failed with exit status {}", code - ServiceErrorSystemctlBase);
    return std::strerror(code);
}

std::string serviceStatusNotification(const ServiceStatus& status)
{
    std::string text;
    if (status.currentState == ServiceRunning)
        text += "READY=1\n";
    if (status.currentState == ServiceStopPending || status.currentState == ServiceStopped)
        text += "STOPPING=1\n";
    text += fmt::format("STATUS={}", stateText(status.currentState));
    if (status.currentState == ServiceStopped && status.win32ExitCode != 0)
        text += fmt::format(" (exit code {})", status.win32ExitCode);
    if (status.waitHint != 0)
        text += fmt::format("\nEXTEND_TIMEOUT_USEC={}", std::uint64_t(status.waitHint) * 1000);
    return text;
}

// ---------------------------------------------------------------------------------------------------------------
// Dispatcher

class ServiceDispatcher::Impl : public IServiceStatusSink
{
public:
    explicit Impl(SdNotify notify) : m_notify(std::move(notify)) {}

    ~Impl() override
    {
        if (m_eventFd >= 0)
            ::close(m_eventFd);
    }

    bool setServiceStatus(const ServiceStatus& status) override
    {
        bool delivered = m_notify.notify(serviceStatusNotification(status));
        if (!delivered)
            setLastServiceError(errno);
        if (status.currentState == ServiceStopped)
            wake(StoppedBit);
        return delivered;
    }

    bool run(std::function<void()> serviceMain)
    {
        if (!m_notify.enabled())
            return false;

        sigset_t controls;
        sigemptyset(&controls);
        for (int signal : {SIGTERM, SIGINT, SIGUSR1, SIGUSR2})
            sigaddset(&controls, signal);
        sigset_t previous;
        // Blocked before the service thread starts, so that it and every thread it starts inherit the mask and
        // the controls arrive here only.
        pthread_sigmask(SIG_BLOCK, &controls, &previous);
        int signalFd = ::signalfd(-1, &controls, SFD_CLOEXEC);
        m_eventFd = ::eventfd(0, EFD_CLOEXEC);
        if (signalFd < 0 || m_eventFd < 0)
        {
            if (signalFd >= 0)
                ::close(signalFd);
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
            return false;
        }
        m_running = true;

        std::thread serviceThread([this, serviceMain = std::move(serviceMain)] {
            try
            {
                serviceMain();
            }
            catch (...)
            {
                // The service function reports its own failures; nothing may leave its thread.
            }
            wake(MainEndedBit);
        });

        bool stopped = false;
        bool mainEnded = false;
        while (!stopped)
        {
            std::function<void(std::uint32_t)> handler;
            {
                std::lock_guard lock(m_mutex);
                handler = m_handler;
            }
            // A service whose main function ended without a handler can never be controlled: nothing to wait for.
            if (mainEnded && !handler)
                break;
            std::array<pollfd, 2> fds{{{m_eventFd, POLLIN, 0}, {signalFd, POLLIN, 0}}};
            // Controls wait (pending) until the service has registered its handler.
            int count = ::poll(fds.data(), handler ? 2 : 1, -1);
            if (count < 0)
            {
                if (errno == EINTR)
                    continue;
                break;
            }
            if (fds[0].revents & POLLIN)
            {
                std::uint64_t bits = 0;
                if (::read(m_eventFd, &bits, sizeof bits) == sizeof bits)
                {
                    stopped = stopped || (bits & StoppedBit);
                    mainEnded = mainEnded || (bits & MainEndedBit);
                }
                continue;
            }
            if (handler && (fds[1].revents & POLLIN))
            {
                signalfd_siginfo info{};
                if (::read(signalFd, &info, sizeof info) != sizeof info)
                    continue;
                std::uint32_t control = 0;
                switch (info.ssi_signo)
                {
                case SIGTERM:
                case SIGINT:
                    control = ServiceControlStop;
                    break;
                case SIGUSR1:
                    control = ServiceControlPause;
                    break;
                case SIGUSR2:
                    control = ServiceControlContinue;
                    break;
                default:
                    break;
                }
                if (control != 0)
                {
                    try
                    {
                        handler(control);
                    }
                    catch (...)
                    {
                        // The handler reports its own failures; the dispatcher keeps serving controls.
                    }
                }
            }
        }

        serviceThread.join();
        {
            std::lock_guard lock(m_mutex);
            m_handler = nullptr;
            m_running = false;
        }
        ::close(signalFd);
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return true;
    }

    IServiceStatusSink* registerControlHandler(std::function<void(std::uint32_t)> handler)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_running)
            {
                setLastServiceError(ServiceErrorDoesNotExist);
                return nullptr;
            }
            m_handler = std::move(handler);
        }
        wake(HandlerBit);
        return this;
    }

private:
    static constexpr std::uint64_t StoppedBit = 1;
    static constexpr std::uint64_t MainEndedBit = 2;
    static constexpr std::uint64_t HandlerBit = 4;

    void wake(std::uint64_t bit)
    {
        if (m_eventFd >= 0)
        {
            [[maybe_unused]] ssize_t written = ::write(m_eventFd, &bit, sizeof bit);
        }
    }

    SdNotify m_notify;
    std::mutex m_mutex;
    std::function<void(std::uint32_t)> m_handler;
    bool m_running = false;
    int m_eventFd = -1;
};

ServiceDispatcher::ServiceDispatcher(SdNotify notify) : m_impl(std::make_unique<Impl>(std::move(notify))) {}

ServiceDispatcher::~ServiceDispatcher() = default;

bool ServiceDispatcher::run(std::function<void()> serviceMain)
{
    return m_impl->run(std::move(serviceMain));
}

IServiceStatusSink* ServiceDispatcher::registerControlHandler(std::string_view,
                                                              std::function<void(std::uint32_t)> handler)
{
    return m_impl->registerControlHandler(std::move(handler));
}

// ---------------------------------------------------------------------------------------------------------------
// Service manager

bool isValidServiceName(std::string_view name)
{
    if (name.empty() || name.size() > 200 || name.front() == '-' || name.front() == '.')
        return false;
    for (char c : name)
    {
        bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                       c == '_' || c == '.' || c == '@' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

std::string formatUnitFile(const ServiceDefinition& definition)
{
    std::string text;
    text += fmt::format("# {}\n", oneLine(definition.description));
    text += "[Unit]\n";
    text += fmt::format("Description={}\n", oneLine(definition.displayName));
    text += "Wants=network-online.target\n";
    text += "After=network-online.target\n";
    text += "\n[Service]\n";
    text += "Type=notify\n";
    text += "NotifyAccess=main\n";
    text += fmt::format("ExecStart={}\n", quoteExecWord(definition.programPath.string()));
    text += "KillSignal=SIGTERM\n";
    text += "Restart=on-failure\n";
    text += fmt::format("RestartSec={}ms\n", definition.restartDelayMs);
    text += "\n[Install]\n";
    text += "WantedBy=multi-user.target\n";
    return text;
}

ServiceManager::ServiceManager(ServiceManagerSettings settings) : m_settings(std::move(settings)) {}

std::filesystem::path ServiceManager::unitFilePath(std::string_view name) const
{
    return m_settings.unitDirectory / unitName(name);
}

std::filesystem::path ServiceManager::scheduleMarkerPath(std::string_view name) const
{
    // A hidden folder: systemd ignores it when it reads the unit directory.
    return m_settings.unitDirectory / ".vqserver-scheduled" / std::string(name);
}

int ServiceManager::runSystemctl(const std::vector<std::string>& arguments, std::string* output)
{
    std::vector<std::string> words;
    words.push_back(m_settings.systemctl);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipeFds[2] = {-1, -1};
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return fail(errno);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int spawnError = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawnError != 0)
    {
        ::close(pipeFds[0]);
        return fail(ServiceErrorSystemctlNotRun);
    }
    std::string text;
    std::array<char, 1024> buffer{};
    for (;;)
    {
        ssize_t n = ::read(pipeFds[0], buffer.data(), buffer.size());
        if (n > 0)
            text.append(buffer.data(), static_cast<std::size_t>(n));
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0)
    {
        if (errno != EINTR)
            return fail(errno);
    }
    if (output)
        *output = std::move(text);
    if (!WIFEXITED(status))
        return fail(ServiceErrorSystemctlNotRun);
    if (WEXITSTATUS(status) == 127 && !output)
        return fail(ServiceErrorSystemctlNotRun);
    return WEXITSTATUS(status) == 0 ? 0 : fail(ServiceErrorSystemctlBase + WEXITSTATUS(status));
}

int ServiceManager::createService(const ServiceDefinition& definition)
{
    if (!isValidServiceName(definition.name))
        return fail(ServiceErrorInvalidName);
    std::filesystem::path path = unitFilePath(definition.name);
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return fail(ServiceErrorExists);

    // A unit whose file is gone but which systemd still runs down cannot be created again until it has ended.
    std::string state;
    if (runSystemctl({"show", "--property=ActiveState", "--value", unitName(definition.name)}, &state) == 0 &&
        state.rfind("deactivating", 0) == 0)
        return fail(ServiceErrorMarkedForDeletion);

    std::filesystem::create_directories(m_settings.unitDirectory, ec);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return fail(errno == EEXIST ? int(ServiceErrorExists) : errno);
    std::string text = formatUnitFile(definition);
    std::size_t done = 0;
    while (done < text.size())
    {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            int error = errno;
            ::close(fd);
            std::filesystem::remove(path, ec);
            return fail(error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0)
    {
        int error = errno;
        std::filesystem::remove(path, ec);
        return fail(error);
    }
    if (int error = runSystemctl({"daemon-reload"}); error != 0)
    {
        std::filesystem::remove(path, ec);
        return error;
    }
    if (int error = runSystemctl({"enable", unitName(definition.name)}); error != 0)
    {
        std::filesystem::remove(path, ec);
        runSystemctl({"daemon-reload"});
        return fail(error);
    }
    return 0;
}

int ServiceManager::openService(std::string_view name)
{
    if (!isValidServiceName(name))
        return fail(ServiceErrorInvalidName);
    std::error_code ec;
    return std::filesystem::exists(unitFilePath(name), ec) ? 0 : fail(ServiceErrorDoesNotExist);
}

int ServiceManager::startService(std::string_view name)
{
    // Without blocking: the caller follows the start through the service's state.
    return runSystemctl({"start", "--no-block", unitName(name)});
}

int ServiceManager::queryServiceState(std::string_view name, std::uint32_t& state)
{
    std::string text;
    // "show" answers for any unit name, so its exit status is that of systemctl itself.
    if (int error = runSystemctl({"show", "--property=ActiveState", "--value", unitName(name)}, &text); error != 0)
        return error;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text == "active" || text == "reloading")
        state = ServiceRunning;
    else if (text == "activating")
        state = ServiceStartPending;
    else if (text == "deactivating")
        state = ServiceStopPending;
    else
        state = ServiceStopped;  // "inactive", "failed" and anything unknown
    return 0;
}

int ServiceManager::controlStop(std::string_view name)
{
    return runSystemctl({"stop", "--no-block", unitName(name)});
}

int ServiceManager::deleteService(std::string_view name)
{
    if (int error = openService(name); error != 0)
        return error;
    if (int error = runSystemctl({"disable", unitName(name)}); error != 0)
        return error;
    std::error_code ec;
    if (!std::filesystem::remove(unitFilePath(name), ec) && ec)
        return fail(ec.value());
    return runSystemctl({"daemon-reload"});
}

int ServiceManager::scheduleCommand(std::string_view name, const std::string& command)
{
    if (!isValidServiceName(name))
        return fail(ServiceErrorInvalidName);
    std::filesystem::path path = scheduleMarkerPath(name);
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return fail(ec.value());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << command << '\n';
    out.close();
    return out ? 0 : fail(EIO);
}

std::vector<std::string> ServiceManager::scheduledServices() const
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator(scheduleMarkerPath("x").parent_path(), ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    {
        std::string name = it->path().filename().string();
        if (it->is_regular_file(ec) && isValidServiceName(name))
            names.push_back(name);
    }
    return names;
}

int ServiceManager::removeScheduled(std::string_view name)
{
    if (!isValidServiceName(name))
        return fail(ServiceErrorInvalidName);
    std::error_code ec;
    std::filesystem::remove(scheduleMarkerPath(name), ec);
    return ec ? fail(ec.value()) : 0;
}

}  // namespace platform
