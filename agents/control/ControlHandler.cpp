#include "agents/control/ControlHandler.h"

#include "common/utils/ITimeSource.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include <boost/asio/bind_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/system_timer.hpp>
#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid.hpp>

#include "agents/control/AgentVersion.h"
#include "agents/control/IAgentVersionStore.h"
#include "agents/control/ISqlClientsStatusWriter.h"
#include "agents/control/MachineKeyArgument.h"
#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/reporting/LogRateLimiter.h"
#include "common/threadpool/SimpleTasksQueue.h"
#include "common/threadpool/TaggedThreadPoolTask.h"
#include "common/threadpool/ThreadPool.h"
#include "common/threads/ThreadWorker.h"
#include "common/utils/TextConversion.h"
#include "db/SQLException.h"
#include "db/groups/IMachineDirectory.h"
#include "platform/TraceProvider.h"
#include "web/http/ErrorReplies.h"
#include "web/server/CredentialMasking.h"

namespace control_channel
{

namespace
{

// The server provider's event for an agent's status poll: one UTF-8 text, the computer's name.
platform::TraceEventDescriptor statusPollTraceEvent()
{
    platform::TraceEventDescriptor descriptor;
    descriptor.id = 8;
    descriptor.level = 4;
    descriptor.keyword = 0x1000;
    return descriptor;
}

// A registration thread: runs the listener's own start first, so that its database work has the same
// patience as the listener's threads.
class RegistrationWorker final : public utils::ThreadWorker
{
public:
    RegistrationWorker(utils::ITaskQueue* queue, std::uint32_t index, IReporting& reporting,
                       std::function<void()> threadStart)
        : utils::ThreadWorker(queue, index), m_reporting(reporting), m_threadStart(std::move(threadStart))
    {
        setReporting(reporting);
    }

protected:
    void run() override
    {
        if (m_threadStart)
        {
            try
            {
                m_threadStart();
            }
            catch (...)
            {
                utils::logCaughtException(m_reporting, "Control channel: the registration thread's start failed");
            }
        }
        utils::ThreadWorker::run();
    }

private:
    IReporting& m_reporting;
    std::function<void()> m_threadStart;
};

}  // namespace

struct ControlHandler::Impl : std::enable_shared_from_this<ControlHandler::Impl>
{
    struct WaitingRequest
    {
        std::shared_ptr<web::IConnection> connection;
        std::string body;
        std::string computerName;
        // Orders the entries by age and tells a computer's entry from its later ones.
        std::uint64_t ticket = 0;
        // Set once the entry is gone: its connection's close then has nothing to release, and skips the
        // trip through the strand (one per answered poll, ten thousand at once when a job reaches them all).
        std::shared_ptr<std::atomic<bool>> forgotten;
    };

    struct PendingJob
    {
        std::string name;
        control_channel::ControlJob job;
        utils::TimePoint lastOffer;
        boost::uuids::uuid submissionId;
    };
    Impl(boost::asio::io_context& io, IReporting& reporting, groups::IMachineDirectory* machines,
         control_channel::IAgentVersionStore* versionStore, control_channel::ISqlClientsStatusWriter* statusWriter,
         utils::ITimeSource& time, std::int64_t periodSeconds, std::size_t maxWaiting)
        : reporting(reporting),
          machines(machines),
          versionStore(versionStore),
          io(io),
          strand(boost::asio::make_strand(io)),
          timer(io),
          periodSeconds(periodSeconds),
          time(time),
          statusWriter(statusWriter),
          maxWaiting(maxWaiting)
    {
    }

    IReporting& reporting;
    groups::IMachineDirectory* machines;
    control_channel::IAgentVersionStore* versionStore;
    boost::asio::io_context& io;
    boost::asio::strand<boost::asio::io_context::executor_type> strand;
    boost::asio::system_timer timer;
    std::int64_t periodSeconds;
    utils::ITimeSource& time;
    std::unordered_map<int, WaitingRequest> waitingRequests;
    // The waiting requests' tickets, oldest first, with their computers.
    std::map<std::uint64_t, int> waitingOrder;
    std::uint64_t lastTicket = 0;
    // The size of the waiting table, for readers outside the strand.
    std::atomic<std::size_t> waitingCount{0};
    std::unordered_map<int, control_channel::AgentVersion> agentVersions;
    // Records of one computer in submission order.
    std::unordered_map<int, std::vector<PendingJob>> pendingJobs;
    std::map<std::string, control_channel::ControlJob> broadcastJobs;
    std::vector<std::function<void()>> housekeepingCallbacks;
    control_channel::ISqlClientsStatusWriter* statusWriter;
    boost::uuids::random_generator uuidGenerator;
    const std::size_t maxWaiting;
    // A client that makes up keys refuses polls as fast as it sends them: one line a minute tells it.
    utils::LogRateLimiter refusals{time, std::chrono::minutes(1)};

    // Every task that reaches the strand or an I/O thread goes through here: a fault in one job must not
    // take the agents' listener down with it.
    template <typename F>
    void guarded(const char* what, F&& f) noexcept
    {
        try
        {
            f();
        }
        catch (...)
        {
            utils::logCaughtException(reporting, fmt::format("Control channel: {} failed", what));
        }
    }

    template <typename F>
    void postToStrand(const char* what, F&& f)
    {
        boost::asio::post(strand, [weak = weak_from_this(), what, f = std::forward<F>(f)]() mutable {
            if (auto self = weak.lock())
                self->guarded(what, f);
        });
    }

    // A job that throws counts as one that does not apply: it sent nothing we know of.
    bool offer(const control_channel::ControlJob& job, const std::shared_ptr<web::IConnection>& connection,
               const std::string& body, int computerId, const std::string& computerName)
    {
        try
        {
            return job(connection, body, computerId, computerName);
        }
        catch (...)
        {
            utils::logCaughtException(reporting,
                                      fmt::format("Control channel: a job for computer {} failed", computerId));
        }
        return false;
    }

    std::optional<control_channel::AgentVersion> parseAgentVersion(const std::string& body)
    {
        try
        {
            const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body);
            const utils::JsonValuePtr ping = utils::JsonValue::getPath(root, "ping");
            ping->asObject();
            control_channel::AgentVersion version;
            version.major = static_cast<std::int32_t>(utils::JsonValue::getPath(ping, "major")->asInt());
            version.minor = static_cast<std::int32_t>(utils::JsonValue::getPath(ping, "minor")->asInt());
            version.build = static_cast<std::int32_t>(utils::JsonValue::getPath(ping, "build")->asInt());
            if (const utils::JsonValuePtr hashType = utils::JsonValue::findPath(ping, "fileHashType"))
                version.fileHashType = static_cast<std::int32_t>(hashType->asInt());
            return version;
        }
        catch (const utils::JsonParserError& e)
        {
            if (reporting.passes(Debug))
                reporting.report(Debug, web::describeRequestJsonError(e, "parseVersion", body));
        }
        return std::nullopt;
    }

    void recordVersion(int computerId, const control_channel::AgentVersion& version)
    {
        auto [it, inserted] = agentVersions.try_emplace(computerId, version);
        if (!inserted)
        {
            if (it->second == version)
                return;
            it->second = version;
        }
        if (!versionStore)
            return;
        boost::asio::post(io, [weak = weak_from_this(), computerId, version]() {
            if (auto self = weak.lock())
                self->guarded("agent version update",
                              [&] { self->versionStore->updateClientAgentVersion(computerId, version); });
        });
    }

    using WaitingIterator = std::unordered_map<int, WaitingRequest>::iterator;

    void forgetWaiting(WaitingIterator it)
    {
        it->second.forgotten->store(true, std::memory_order_relaxed);
        waitingOrder.erase(it->second.ticket);
        waitingRequests.erase(it);
        waitingCount.store(waitingRequests.size());
    }

    void forgetWaiting(int computerId)
    {
        if (auto it = waitingRequests.find(computerId); it != waitingRequests.end())
            forgetWaiting(it);
    }

    // The table is full: the request that has waited longest makes room, answered at once.
    void refuseOldest()
    {
        const auto oldest = waitingOrder.begin();
        const int computerId = oldest->second;
        const auto it = waitingRequests.find(computerId);
        if (it == waitingRequests.end())
        {
            waitingOrder.erase(oldest);
            return;
        }
        const std::shared_ptr<web::IConnection> connection = std::move(it->second.connection);
        forgetWaiting(it);
        std::uint64_t suppressed = 0;
        if (refusals.allow(suppressed))
            reporting.error("Control channel: {} status requests are waiting, the most allowed "
                            "(Server.MaxWaitingStatusPolls); the oldest, of computer {}, is refused ({} more since the "
                            "last report)",
                            maxWaiting, computerId, suppressed);
        connection->reply(web::replyForErrorCode(utils::ErrorCode::Unavailable));
    }

    // Holds the request until a job answers it, another poll of the computer replaces it, or the
    // connection ends by itself (its deadline answers it): then the entry goes at once, and with it the
    // connection's socket and buffers.
    void keepWaiting(int computerId, const std::shared_ptr<web::IConnection>& connection, const std::string& body,
                     const std::string& computerName)
    {
        forgetWaiting(computerId);
        while (!waitingOrder.empty() && waitingRequests.size() >= maxWaiting)
            refuseOldest();
        const std::uint64_t ticket = ++lastTicket;
        auto forgotten = std::make_shared<std::atomic<bool>>(false);
        waitingRequests.insert_or_assign(computerId, WaitingRequest{connection, body, computerName, ticket, forgotten});
        waitingOrder.emplace(ticket, computerId);
        waitingCount.store(waitingRequests.size());
        connection->whenClosed([weak = weak_from_this(), computerId, ticket, forgotten = std::move(forgotten)] {
            // A stale flag only costs the trip: the strand looks at the ticket again.
            if (forgotten->load(std::memory_order_relaxed))
                return;
            if (auto self = weak.lock())
                self->postToStrand("closed status request", [impl = self.get(), computerId, ticket] {
                    impl->releaseClosed(computerId, ticket);
                });
        });
    }

    void releaseClosed(int computerId, std::uint64_t ticket)
    {
        auto it = waitingRequests.find(computerId);
        if (it != waitingRequests.end() && it->second.ticket == ticket)
            forgetWaiting(it);
    }

    void removeSubmission(const boost::uuids::uuid& submissionId)
    {
        for (auto it = pendingJobs.begin(); it != pendingJobs.end();)
        {
            std::erase_if(it->second, [&](const PendingJob& job) { return job.submissionId == submissionId; });
            it = it->second.empty() ? pendingJobs.erase(it) : std::next(it);
        }
    }

    bool runJobs(int computerId, const std::shared_ptr<web::IConnection>& connection, const std::string& body,
                 const std::string& computerName)
    {
        if (const std::optional<control_channel::AgentVersion> version = parseAgentVersion(body))
            recordVersion(computerId, *version);
        if (statusWriter)
            statusWriter->recordStatusPoll(computerId);

        if (auto found = pendingJobs.find(computerId); found != pendingJobs.end())
        {
            // Jobs only queue work through post or submitJob, so the list does not change under the loop;
            // indexes keep it safe should one reply through replyToWaitingRequest.
            for (std::size_t i = 0; i < found->second.size(); ++i)
            {
                PendingJob& record = found->second[i];
                record.lastOffer = time.now();
                const control_channel::ControlJob job = record.job;
                if (offer(job, connection, body, computerId, computerName))
                {
                    const boost::uuids::uuid submissionId = found->second[i].submissionId;
                    removeSubmission(submissionId);
                    return true;
                }
            }
        }
        for (const auto& [name, job] : broadcastJobs)
            if (offer(job, connection, body, computerId, computerName))
                return true;
        return false;
    }

    void processStatus(const std::shared_ptr<web::IConnection>& connection, const std::string& body, int computerId,
                       const std::string& computerName)
    {
        if (runJobs(computerId, connection, body, computerName))
            return;
        // A second poll replaces the first: the earlier connection ends with its own time-out reply.
        // A poll that a job answered while reporting false is not kept: every job would decline it, and a
        // job submitted for the computer meanwhile would be lost on it instead of waiting for the next poll.
        if (connection->isReplied())
            forgetWaiting(computerId);
        else
            keepWaiting(computerId, connection, body, computerName);
    }

    // On a registration thread: the computer's database writes, then its poll goes to the strand as a known
    // computer's does. A poll the database could not register is answered here, and the agent polls again.
    void registerAndProcess(const std::shared_ptr<web::IConnection>& connection, std::string body,
                            const utils::MachineKey& key, std::string computerName)
    {
        int computerId = 0;
        try
        {
            computerId = machines->findOrAddMachine(key, groups::IMachineDirectory::agentPollKind)->getId();
        }
        catch (const dbc::SQLException& e)
        {
            if (!e.isConnectionLost(false) && !e.isLockTimeout())
            {
                connection->reply(web::replyForCaughtException(reporting, "Cannot register the polling computer"));
                return;
            }
            // A computer the database could not register now polls again later, as after any busy answer.
            reporting.error("Cannot register the polling computer {}: the database is unavailable. {}", computerName,
                            e.describe(false));
            connection->reply(web::replyForErrorCode(utils::ErrorCode::Unavailable));
            return;
        }
        catch (...)
        {
            connection->reply(web::replyForCaughtException(reporting, "Cannot register the polling computer"));
            return;
        }
        dispatchStatus(connection, std::move(body), computerId, std::move(computerName));
    }

    void dispatchStatus(std::shared_ptr<web::IConnection> connection, std::string body, int computerId,
                        std::string computerName)
    {
        boost::asio::dispatch(strand, [weak = weak_from_this(), connection = std::move(connection),
                                       text = std::move(body), computerId, computerName = std::move(computerName)]() {
            if (auto self = weak.lock())
                self->guarded("status", [&] { self->processStatus(connection, text, computerId, computerName); });
        });
    }

    // Offers a job to a computer's waiting request; the request is used up when the job answered it.
    bool offerToWaiting(int computerId, const control_channel::ControlJob& job)
    {
        auto it = waitingRequests.find(computerId);
        if (it == waitingRequests.end())
            return false;
        if (it->second.connection->isReplied())
        {
            // Its time-out answered it: the computer is not waiting, so the job is queued for its next poll.
            forgetWaiting(it);
            return false;
        }
        const WaitingRequest request = it->second;
        if (offer(job, request.connection, request.body, computerId, request.computerName))
        {
            forgetWaiting(computerId);
            return true;
        }
        // The time-out may answer the request on another thread while the job looks at it; the job then
        // sends nothing, and dropping it would lose it. It waits for the computer's next poll instead.
        if (request.connection->isReplied())
        {
            forgetWaiting(computerId);
            return false;
        }
        return true;
    }

    void doSubmit(const std::vector<int>& computerIds, std::string name, control_channel::ControlJob job)
    {
        if (std::find(computerIds.begin(), computerIds.end(), control_channel::IControlHandler::allComputers) !=
            computerIds.end())
        {
            // A job may answer another computer's request through replyToWaitingRequest, so walk a snapshot.
            std::vector<int> waiting;
            waiting.reserve(waitingRequests.size());
            for (const auto& [computerId, request] : waitingRequests)
                waiting.push_back(computerId);
            for (int computerId : waiting)
                offerToWaiting(computerId, job);
            broadcastJobs.insert_or_assign(std::move(name), std::move(job));
            return;
        }
        for (int computerId : computerIds)
            if (offerToWaiting(computerId, job))
                return;
        if (computerIds.empty())
            return;
        const boost::uuids::uuid submissionId = uuidGenerator();
        const utils::TimePoint now = time.now();
        for (int computerId : computerIds)
            pendingJobs[computerId].push_back(PendingJob{name, job, now, submissionId});
    }

    void expirePendingJobs()
    {
        const utils::TimePoint now = time.now();
        std::size_t total = 0;
        std::size_t removed = 0;
        for (auto it = pendingJobs.begin(); it != pendingJobs.end();)
        {
            total += it->second.size();
            removed += std::erase_if(it->second,
                                     [&](const PendingJob& job) { return now - job.lastOffer > pendingJobLifetime; });
            it = it->second.empty() ? pendingJobs.erase(it) : std::next(it);
        }
        if (removed > 0)
            reporting.debug("Removed {} outstanding task(s) out of {} total.", removed, total);
    }

    void runHousekeepingCallbacks()
    {
        for (const auto& callback : housekeepingCallbacks)
            guarded("housekeeping", callback);
    }

    void startHousekeepingTimer()
    {
        using Clock = std::chrono::system_clock;
        // Read from the system clock itself, not from a time source: the asio timer runs on that clock.
        const Clock::time_point now = Clock::now();
        const Clock::duration maxLeft = Clock::time_point::max() - now;
        const auto period = std::chrono::seconds(periodSeconds);
        const Clock::time_point expiry = period >= std::chrono::duration_cast<std::chrono::seconds>(maxLeft)
                                             ? Clock::time_point::max()
                                             : now + std::chrono::duration_cast<Clock::duration>(period);
        timer.expires_at(expiry);
        timer.async_wait(
            boost::asio::bind_executor(strand, [weak = weak_from_this()](const boost::system::error_code& error) {
                if (auto self = weak.lock())
                    self->onHousekeepingTimer(error);
            }));
    }

    void onHousekeepingTimer(const boost::system::error_code& error)
    {
        if (error)
            return;
        runHousekeepingCallbacks();
        startHousekeepingTimer();
    }
};

// The registrations of new computers, off the listener's threads: a few threads of their own and a bounded
// queue, since each queued poll holds its connection.
class ControlHandler::Registrations
{
public:
    using Pool = utils::ThreadPool<int, utils::TaggedThreadPoolTask<int>, utils::SimpleTasksQueue>;

    Registrations(IReporting& reporting, utils::ITimeSource& time, std::size_t threads, std::size_t maxQueued,
                  std::function<void()> threadStart)
        : m_reporting(reporting),
          m_pool(
              "Registration", time, [maxQueued] { return static_cast<unsigned int>(maxQueued); },
              Pool::defaultConcurrentTasksLimitPerTagCbk()),
          m_maxQueued(maxQueued),
          m_refusals(time, std::chrono::minutes(1))
    {
        m_pool.start(
            [&reporting, threadStart = std::move(threadStart)](utils::ITaskQueue* queue, std::uint32_t index) {
                return std::make_unique<RegistrationWorker>(queue, index, reporting, threadStart);
            },
            threads);
    }

    ~Registrations() { m_pool.stop(); }
    Registrations(const Registrations&) = delete;
    Registrations& operator=(const Registrations&) = delete;

    // False when the queue is full or the pool stopped: the caller answers the poll itself.
    bool tryPost(std::function<void()> job)
    {
        auto task = m_pool.newTask(
            [this, job = std::move(job)] {
                // The count covers the job's run: a test, or the benchmark, knows when registrations are done.
                struct Done
                {
                    std::atomic<std::size_t>& count;
                    ~Done() { --count; }
                } done{m_count};
                job();
            },
            0);
        ++m_count;
        if (m_pool.push(Pool::Priority::Normal, task, utils::Ticks{0}) == Pool::PushResult::Queued)
            return true;
        --m_count;
        std::uint64_t suppressed = 0;
        if (m_refusals.allow(suppressed))
            m_reporting.error("Control channel: {} computers wait for their registration, the most allowed "
                              "(Server.MaxWaitingStatusPolls); a new computer's poll is refused ({} more since the "
                              "last report)",
                              m_maxQueued, suppressed);
        return false;
    }

    std::size_t count() const noexcept { return m_count.load(); }

private:
    IReporting& m_reporting;
    Pool m_pool;
    const std::size_t m_maxQueued;
    std::atomic<std::size_t> m_count{0};
    utils::LogRateLimiter m_refusals;
};

ControlHandler::ControlHandler(boost::asio::io_context& io, IReporting& reporting,
                               const utils::ConfigurationManager* configuration, groups::IMachineDirectory* machines,
                               control_channel::IAgentVersionStore* versionStore,
                               control_channel::ISqlClientsStatusWriter* statusWriter, utils::ITimeSource& time,
                               std::function<void()> registrationThreadStart)
{
    std::int64_t period =
        configuration ? configuration->getIntAtPath("Server.RemediationTimeout", defaultHousekeepingPeriodSeconds)
                      : defaultHousekeepingPeriodSeconds;
    if (period <= 0)
    {
        // A timer re-armed with no delay would spin on the I/O threads for the life of the process.
        reporting.error("Server.RemediationTimeout must be a positive number of seconds, not {}; using {}", period,
                        defaultHousekeepingPeriodSeconds);
        period = defaultHousekeepingPeriodSeconds;
    }
    std::int64_t maxWaiting =
        configuration ? configuration->getInt64AtPath("Server.MaxWaitingStatusPolls", defaultMaxWaitingStatusPolls)
                      : defaultMaxWaitingStatusPolls;
    if (maxWaiting <= 0)
    {
        // No room at all would refuse every agent's poll at once.
        reporting.error("Server.MaxWaitingStatusPolls must be a positive number, not {}; using {}", maxWaiting,
                        defaultMaxWaitingStatusPolls);
        maxWaiting = defaultMaxWaitingStatusPolls;
    }
    m_impl = std::make_shared<Impl>(io, reporting, machines, versionStore, statusWriter, time, period,
                                    static_cast<std::size_t>(maxWaiting));
    std::int64_t registrationThreads =
        configuration ? configuration->getInt64AtPath("Server.ThreadsForRegistration", defaultRegistrationThreads)
                      : defaultRegistrationThreads;
    if (registrationThreads <= 0 || registrationThreads > 256)
    {
        // None would leave every new computer's poll unanswered.
        reporting.error("Server.ThreadsForRegistration must be a number from 1 to 256, not {}; using {}",
                        registrationThreads, defaultRegistrationThreads);
        registrationThreads = defaultRegistrationThreads;
    }
    m_impl->housekeepingCallbacks.emplace_back([impl = m_impl.get()] { impl->expirePendingJobs(); });
    m_impl->startHousekeepingTimer();
    m_registrations =
        std::make_unique<Registrations>(reporting, time, static_cast<std::size_t>(registrationThreads),
                                        static_cast<std::size_t>(maxWaiting), std::move(registrationThreadStart));
}

ControlHandler::~ControlHandler()
{
    // Tasks still queued on the I/O service hold only weak references and find the handler gone.
    try
    {
        m_impl->timer.cancel();
    }
    catch (const std::exception&)
    {
        // A timer that cannot be cancelled fires into the weak reference and does nothing.
    }
}

web::HttpReply ControlHandler::handleStatus(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                            std::shared_ptr<web::IConnection> connection)
{
    utils::MachineKey key;
    if (body.empty() || !control_channel::getMachineKey(request, key))
    {
        m_impl->reporting.error("Cannot get argument for getting status");
        return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
    std::string computerName = utils::toUtf8(key.name);
    static const platform::TraceEventDescriptor traceEvent = statusPollTraceEvent();
    if (platform::isTraceEventEnabled(traceEvent))
        platform::writeTraceEvent(traceEvent, {computerName});

    // A known computer's poll goes straight to the strand; a new computer's registration, with its database
    // writes, runs on the registration threads, and its poll follows from there. Either way the listener's
    // thread is free at once: the connection waits for its answer, not the thread.
    if (const std::shared_ptr<groups::INode> known = m_impl->machines->findKnownMachine(key))
    {
        m_impl->dispatchStatus(std::move(connection), std::string(body.text()), known->getId(),
                               std::move(computerName));
        return web::HttpReply::stockReply(102);
    }
    const bool queued =
        m_registrations->tryPost([weak = std::weak_ptr<Impl>(m_impl), connection, text = std::string(body.text()),
                                  key = std::move(key), computerName = std::move(computerName)]() mutable {
            if (auto self = weak.lock())
                self->guarded("registration", [&] {
                    self->registerAndProcess(connection, std::move(text), key, std::move(computerName));
                });
        });
    if (!queued)
        return web::replyForErrorCode(utils::ErrorCode::Unavailable);
    return web::HttpReply::stockReply(102);
}

void ControlHandler::post(std::function<void()> task)
{
    m_impl->postToStrand("task", std::move(task));
}

void ControlHandler::postAfter(std::chrono::steady_clock::duration delay, std::function<void()> task)
{
    // The timer runs on the strand, and keeps itself alive through its own handler until that runs or the
    // I/O context goes away with it unrun.
    auto timer = std::make_shared<boost::asio::steady_timer>(m_impl->strand, delay);
    timer->async_wait(
        [weak = std::weak_ptr<Impl>(m_impl), timer, task = std::move(task)](const boost::system::error_code& error) {
            if (error)
                return;
            if (auto self = weak.lock())
                self->guarded("delayed task", task);
        });
}

void ControlHandler::postConcurrent(std::function<void()> task)
{
    boost::asio::post(m_impl->io, [weak = std::weak_ptr<Impl>(m_impl), task = std::move(task)]() {
        if (auto self = weak.lock())
            self->guarded("concurrent task", task);
    });
}

bool ControlHandler::replyToWaitingRequest(int computerId, const web::HttpReply& reply)
{
    auto it = m_impl->waitingRequests.find(computerId);
    if (it == m_impl->waitingRequests.end())
        return false;
    const std::shared_ptr<web::IConnection> connection = std::move(it->second.connection);
    m_impl->forgetWaiting(it);
    connection->reply(reply);
    return true;
}

bool ControlHandler::hasWaitingRequest(int computerId)
{
    return m_impl->waitingRequests.contains(computerId);
}

void ControlHandler::submitJob(std::vector<int> computerIds, std::string name, control_channel::ControlJob job)
{
    m_impl->postToStrand("job submission", [impl = m_impl.get(), computerIds = std::move(computerIds),
                                            name = std::move(name), job = std::move(job)]() mutable {
        impl->doSubmit(computerIds, std::move(name), std::move(job));
    });
}

void ControlHandler::submitJob(int computerId, std::string name, control_channel::ControlJob job)
{
    submitJob(std::vector<int>{computerId}, std::move(name), std::move(job));
}

void ControlHandler::addHousekeepingCallback(std::function<void()> callback)
{
    if (callback)
        m_impl->housekeepingCallbacks.push_back(std::move(callback));
}

std::int64_t ControlHandler::housekeepingPeriodSeconds() const noexcept
{
    return m_impl->periodSeconds;
}

void ControlHandler::runHousekeeping()
{
    m_impl->postToStrand("housekeeping", [impl = m_impl.get()] { impl->runHousekeepingCallbacks(); });
}

std::size_t ControlHandler::pendingJobCount() const
{
    std::size_t count = 0;
    for (const auto& [computerId, jobs] : m_impl->pendingJobs)
        count += jobs.size();
    return count;
}

std::size_t ControlHandler::waitingRequestCount() const noexcept
{
    return m_impl->waitingCount.load();
}

std::size_t ControlHandler::maxWaitingRequests() const noexcept
{
    return m_impl->maxWaiting;
}

std::size_t ControlHandler::registeringCount() const noexcept
{
    return m_registrations->count();
}

}  // namespace control_channel
