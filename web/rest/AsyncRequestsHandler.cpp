/*
 * Moves long requests onto a thread pool and gets each answer back to its client. A task carries
 * the job and a responder, which holds the connection and the job's future. The finished job, a
 * refusal and the acceptance timer compete for that connection, and the first to take it answers.
 * When the timer wins, the responder goes into a cache under a task UUID, to be fetched by the
 * same user or purged later. Requests are taken only between start() and stop(). The connection,
 * the deadlines and the cache are guarded by separate mutexes.
 */
#include "web/rest/AsyncRequestsHandler.h"

#include <unordered_map>

#include <boost/uuid/random_generator.hpp>

#include "common/config/ConfigurationManager.h"
#include "common/errors/LogCaught.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextEscaping.h"
#include "common/utils/UuidText.h"
#include "web/http/ErrorReplies.h"

namespace web
{

namespace
{

constexpr const char* poolName = "Async Requests Pool";
constexpr int defaultQueueLength = 512;
constexpr int defaultConcurrentTasksLimitPerUser = 12;
constexpr int defaultThreadCount = 16;
constexpr utils::Ticks defaultWaitingPeriodBeforeAccepted(60 * utils::kTicksPerSecond);
constexpr utils::Ticks defaultWaitForQueueSlotTimeout(100 * utils::kTicksPerMillisecond);
constexpr std::chrono::seconds purgeInterval(1800);
// The timer thread looks again at least this often, whatever clock the handler was given.
constexpr std::chrono::seconds longestTimerWait(1);

using SteadyPoint = std::chrono::steady_clock::time_point;

// now + period, stopping at the largest time instead of overflowing.
SteadyPoint saturatingAdd(SteadyPoint now, std::chrono::steady_clock::duration period)
{
    // Compares with the room left before the maximum, because computing now + period first could
    // already overflow.
    if (period > SteadyPoint::max() - now)
        return SteadyPoint::max();
    return now + period;
}

boost::uuids::uuid newTaskUuid()
{
    // The generator keeps state that concurrent calls must not share, so each thread has its own
    // and no lock is needed.
    thread_local boost::uuids::random_generator generator;
    return generator();
}

// Used both for the first acceptance and for later polls of a running task, so the client sees the
// same body each time.
HttpReply taskUuidReply(const boost::uuids::uuid& taskUuid)
{
    return HttpReply::jsonReply(202, fmt::format(R"({{"taskUuid":"{}"}})", utils::toUuidString(taskUuid)));
}

int readInt(const utils::ConfigurationManager* configuration, std::string_view path, int defaultValue)
{
    return configuration ? configuration->getIntAtPath(path, defaultValue) : defaultValue;
}

utils::Ticks readDuration(const utils::ConfigurationManager* configuration, std::string_view path,
                          utils::Ticks defaultValue)
{
    return configuration ? configuration->getDurationAtPath(path, defaultValue) : defaultValue;
}

HttpReply tooManyRequests()
{
    HttpReply reply = replyForErrorCode(utils::ErrorCode::Busy);
    reply.addHeader("Retry-After", "1");
    return reply;
}

}  // namespace

// ---- TaskResponder

AsyncRequestsHandler::TaskResponder::TaskResponder(std::weak_ptr<AsyncRequestsHandler> handler,
                                                   std::shared_ptr<IConnection> connection, std::string requestText,
                                                   std::shared_ptr<const std::string> body,
                                                   std::future<HttpReply> result, UserUuid user)
    : m_handler(std::move(handler)),
      m_connection(std::move(connection)),
      m_requestText(std::move(requestText)),
      m_body(std::move(body)),
      m_result(std::move(result)),
      m_user(std::move(user))
{
}

HttpReply AsyncRequestsHandler::TaskResponder::getReply(HttpRequestBodyView)
{
    // The future is moved out under the lock but waited on after it is released. A second caller
    // finds an invalid future and gets the error reply, and a slow get() does not block
    // isResultReady() or takeConnection().
    std::future<HttpReply> result;
    {
        std::lock_guard lock(m_mutex);
        result = std::move(m_result);
    }
    if (!result.valid())
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    try
    {
        return result.get();
    }
    catch (const std::future_error&)
    {
        // An abandoned promise shows up as future_error. Other exceptions of the job are not
        // caught here and reach whoever asked for the reply.
        return replyForErrorCode(utils::ErrorCode::InvalidInput);
    }
}

HttpRequestBodyView AsyncRequestsHandler::TaskResponder::getBody() const
{
    // The view points into m_body without owning it, so the responder must stay alive while the
    // view is used.
    return m_body ? HttpRequestBodyView{m_body->data(), m_body->size()} : HttpRequestBodyView{};
}

std::shared_ptr<IConnection> AsyncRequestsHandler::TaskResponder::takeConnection()
{
    std::lock_guard lock(m_mutex);
    // Moving the pointer out leaves the member null, which is what makes the answer happen once:
    // later callers get null and do nothing.
    return std::move(m_connection);
}

void AsyncRequestsHandler::TaskResponder::finished()
{
    if (std::shared_ptr<IConnection> connection = takeConnection())
        connection->replyAsync(*this);
}

void AsyncRequestsHandler::TaskResponder::refuse(const HttpReply& reply)
{
    if (std::shared_ptr<IConnection> connection = takeConnection())
        connection->reply(reply);
}

void AsyncRequestsHandler::TaskResponder::acceptInBackground()
{
    // Taking the connection first settles the race with a job that ends right now. Either
    // finished() has answered and nothing is left to do, or it will find no connection and the
    // result stays in the future for a later fetch.
    std::shared_ptr<IConnection> connection = takeConnection();
    if (!connection)
        return;  // answered already
    const boost::uuids::uuid taskUuid = newTaskUuid();
    if (std::shared_ptr<AsyncRequestsHandler> owner = m_handler.lock())
    {
        owner->m_reporting.info("Asynchronous request {} moved to cache", utils::escapeForLog(m_requestText, 256));
        // Cached before the UUID is sent, so that a client which fetches at once finds its entry.
        owner->cacheResult(taskUuid, shared_from_this());
    }
    connection->reply(taskUuidReply(taskUuid));
}

bool AsyncRequestsHandler::TaskResponder::isResultReady()
{
    std::lock_guard lock(m_mutex);
    // wait_for() on an invalid future is undefined, so valid() is tested first. The zero timeout
    // only polls; a result already taken counts as not ready.
    return m_result.valid() && m_result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// ---- ThreadPoolTaskWithConnection

void AsyncRequestsHandler::ThreadPoolTaskWithConnection::attach(std::shared_ptr<IConnection> connection,
                                                                std::shared_ptr<TaskResponder> responder,
                                                                bool waitBeforeAccepted)
{
    m_connection = connection;
    m_responder = std::move(responder);
    m_waitBeforeAccepted = waitBeforeAccepted;
}

bool AsyncRequestsHandler::ThreadPoolTaskWithConnection::isAbandoned() const
{
    // Locked once and held, so the connection cannot be destroyed between the null test and
    // isReplied().
    std::shared_ptr<IConnection> connection = m_connection.lock();
    return !connection || connection->isReplied();
}

void AsyncRequestsHandler::ThreadPoolTaskWithConnection::run()
{
    // The job's own exception lands in its future; what is left to fail here is the delivery, and
    // nothing may leave a pool worker.
    if (m_waitBeforeAccepted && m_responder)
    {
        // The waiting period counts from the start of the work, not from the queueing.
        if (std::shared_ptr<AsyncRequestsHandler> owner = m_responder->handler())
            owner->armAcceptTimer(m_responder);
    }
    utils::TaggedThreadPoolTask<UserUuid>::run();
    if (!m_responder)
        return;
    // The job has ended by now, so its future can be read without waiting. If the acceptance timer
    // took the connection meanwhile, finished() does nothing and the cached responder keeps the
    // result.
    try
    {
        m_responder->finished();
    }
    catch (const std::exception&)
    {
    }
}

// ---- AsyncRequestsHandler

AsyncRequestsHandler::AsyncRequestsHandler(IReporting& reporting, const utils::ConfigurationManager* configuration,
                                           utils::ITimeSource& time, Timers timers)
    : m_reporting(reporting),
      m_configuration(configuration),
      m_waitingPeriodBeforeAccepted(readDuration(configuration, "AsynchronousRequests.WaitingPeriodBeforeAccepted",
                                                 defaultWaitingPeriodBeforeAccepted)),
      m_waitForQueueSlotTimeout(
          readDuration(configuration, "AsynchronousRequests.WaitForQueueSlotTimeout", defaultWaitForQueueSlotTimeout)),
      m_time(time),
      m_ownTimerThread(timers == Timers::OwnThread)
{
    // Both limits are passed as functions that read the configuration when called, unlike the two
    // periods above, which are read once. The captured configuration pointer must therefore stay
    // valid as long as the pool uses them.
    m_pool = std::make_unique<Pool>(
        poolName, m_time,
        [configuration]() -> unsigned int {
            int length = readInt(configuration, "AsynchronousRequests.QueueLength", defaultQueueLength);
            // A negative setting becomes 0; cast directly, -1 would turn into a huge unsigned
            // length.
            return length > 0 ? static_cast<unsigned int>(length) : 0u;
        },
        [configuration](const UserUuid&) -> std::size_t {
            int limit = readInt(configuration, "AsynchronousRequests.ConcurrentTasksLimitPerUser",
                                defaultConcurrentTasksLimitPerUser);
            return limit > 0 ? static_cast<std::size_t>(limit) : 0u;
        },
        UserUuid());
}

AsyncRequestsHandler::~AsyncRequestsHandler()
{
    // Covers an owner that did not call stop(): destroying a std::thread that is still joinable
    // terminates the process.
    stop();
}

void AsyncRequestsHandler::start(utils::ThreadWorkerFactory workerFactory)
{
    const int count = readInt(m_configuration, "AsynchronousRequests.ThreadCount", defaultThreadCount);
    m_pool->start(workerFactory ? std::move(workerFactory) : utils::threadWorkersReportingTo(m_reporting),
                  count > 0 ? static_cast<std::size_t>(count) : 0u);
    // Set after the pool has started, so execute() does not let a request in before there are
    // workers.
    m_running = true;
    m_reporting.info("Asynchronous requests handler has started with {} workers", m_pool->workerCount());
    std::lock_guard lock(m_timerMutex);
    // Scheduled even without an own timer thread, since runDueTimers() reads m_nextPurge in both
    // modes.
    m_nextPurge = saturatingAdd(m_time.steadyNow(), purgeInterval);
    // Assigning to a joinable std::thread terminates the process, so a repeated start() keeps the
    // running thread. The stop flag is reset for a start that follows a stop.
    if (m_ownTimerThread && !m_timerThread.joinable())
    {
        m_timerStopping = false;
        m_timerThread = std::thread([this] { timerLoop(); });
    }
}

void AsyncRequestsHandler::stop()
{
    // Cleared first, so that execute() and fetchResult() answer Unavailable while the rest is
    // taken down.
    m_running = false;
    try
    {
        // The timer thread ends before the cache is cleared, because a deadline it fires could put
        // a new entry into the emptied cache.
        stopTimerThread();
        {
            std::lock_guard lock(m_cacheMutex);
            m_resultCache.clear();
        }
        m_pool->stop();
    }
    catch (const std::exception&)
    {
        utils::logCaughtException(m_reporting, "Exception occurred while stopping AsyncRequestsHandler");
    }
}

void AsyncRequestsHandler::stopTimerThread()
{
    {
        // The flag changes under the mutex that timerLoop() holds when it tests it, so the wake-up
        // cannot fall unnoticed between that test and the wait.
        std::lock_guard lock(m_timerMutex);
        m_timerStopping = true;
        m_acceptDeadlines.clear();
    }
    m_timerWake.notify_all();
    // stop() may run on the timer thread itself, and a thread cannot join itself.
    if (m_timerThread.joinable() && m_timerThread.get_id() != std::this_thread::get_id())
        m_timerThread.join();
}

void AsyncRequestsHandler::timerLoop()
{
    std::unique_lock lock(m_timerMutex);
    while (!m_timerStopping)
    {
        SteadyPoint next = m_nextPurge;
        // The multimap is ordered by time, so its first entry is the earliest deadline.
        if (!m_acceptDeadlines.empty())
            next = std::min(next, m_acceptDeadlines.begin()->first);
        const SteadyPoint now = m_time.steadyNow();
        if (next > now)
        {
            const auto wait = next - now;
            // A deadline 60 seconds away is reached in waits of at most 1 second, while one 300 ms
            // away is waited for directly. The mutex is released during the wait, so
            // armAcceptTimer() can add entries.
            m_timerWake.wait_for(lock, wait < longestTimerWait ? wait
                                                               : std::chrono::steady_clock::duration(longestTimerWait));
            // Whatever ended the wait, the next due time is worked out afresh, so spurious
            // wake-ups do no harm.
            continue;
        }
        // runDueTimers() locks the same mutex, which is not recursive; calling it with the lock
        // held would deadlock.
        lock.unlock();
        try
        {
            runDueTimers();
        }
        catch (...)
        {
            // The timer thread serves every request's deadline: whatever a timer throws, it goes on.
            utils::logCaughtException(m_reporting, "Asynchronous requests handler timer failed");
        }
        lock.lock();
    }
}

void AsyncRequestsHandler::armAcceptTimer(const std::shared_ptr<TaskResponder>& responder)
{
    // Capped at the longest duration steady_clock can hold, since converting a longer configured
    // period could overflow.
    const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::min(m_waitingPeriodBeforeAccepted,
                 std::chrono::duration_cast<utils::Ticks>(std::chrono::steady_clock::duration::max())));
    {
        std::lock_guard lock(m_timerMutex);
        // The map holds a weak pointer, so a pending deadline does not keep a finished request's
        // responder alive.
        m_acceptDeadlines.emplace(saturatingAdd(m_time.steadyNow(), period), responder);
    }
    // The new deadline may come before the time the loop is currently waiting for.
    m_timerWake.notify_all();
}

void AsyncRequestsHandler::runDueTimers()
{
    const SteadyPoint now = m_time.steadyNow();
    std::vector<std::weak_ptr<TaskResponder>> due;
    bool purgeDue = false;
    {
        std::lock_guard lock(m_timerMutex);
        // upper_bound() finds the first deadline later than now, so one that falls exactly on now
        // is included: with deadlines 10, 20 and 30 and now 20, the first two are due.
        auto end = m_acceptDeadlines.upper_bound(now);
        for (auto it = m_acceptDeadlines.begin(); it != end; ++it)
            due.push_back(it->second);
        m_acceptDeadlines.erase(m_acceptDeadlines.begin(), end);
        if (now >= m_nextPurge)
        {
            purgeDue = true;
            // Counted from now and not from the missed time, so a late call leads to one purge
            // instead of several in a row.
            m_nextPurge = saturatingAdd(now, purgeInterval);
        }
    }
    // Done without the timer mutex, as accepting a request locks other mutexes and replies on a
    // connection. A responder that is gone is skipped, and one that has already answered does
    // nothing.
    for (const auto& weak : due)
        if (std::shared_ptr<TaskResponder> responder = weak.lock())
            responder->acceptInBackground();
    if (purgeDue)
        purgeResults();
}

void AsyncRequestsHandler::cacheResult(const boost::uuids::uuid& taskUuid, std::shared_ptr<TaskResponder> responder)
{
    std::lock_guard lock(m_cacheMutex);
    m_resultCache[taskUuid] = CachedResult{std::move(responder), false};
}

void AsyncRequestsHandler::purgeResults()
{
    std::size_t removed = 0;
    {
        std::lock_guard lock(m_cacheMutex);
        for (auto it = m_resultCache.begin(); it != m_resultCache.end();)
        {
            // Removal takes two purges. With purges at minutes 30 and 60, a result ready at minute
            // 10 is marked at 30 and removed at 60, so a client has at least one full interval to
            // fetch it. A task still running is not marked.
            if (it->second.marked)
            {
                it = m_resultCache.erase(it);
                ++removed;
            }
            else
            {
                // Takes the responder's mutex while holding the cache mutex. The responder must
                // not call cacheResult() with its own mutex held, or the two orders could
                // deadlock.
                it->second.marked = it->second.responder->isResultReady();
                ++it;
            }
        }
    }
    if (removed != 0)
        m_reporting.info("Asynchronous requests handler removed {} unclaimed task results", removed);
}

HttpReply AsyncRequestsHandler::fetchResult(const boost::uuids::uuid& taskUuid, const jwt::Token& caller)
{
    if (!isStarted())
        return replyForErrorCode(utils::ErrorCode::Unavailable);
    const UserUuid user = userTagOf(caller);
    std::shared_ptr<TaskResponder> ready;
    {
        std::lock_guard lock(m_cacheMutex);
        auto it = m_resultCache.find(taskUuid);
        // Another user's task is answered as if there were none: neither its result nor its existence is
        // theirs to learn. A caller without a user cannot be told apart from another one.
        if (it == m_resultCache.end() || user.is_nil() || it->second.responder->user() != user)
            return replyForErrorCode(utils::ErrorCode::NotFound);
        if (!it->second.responder->isResultReady())
            return taskUuidReply(taskUuid);
        // Moved out and erased under one lock, so of two simultaneous fetches one gets the result
        // and the other NotFound. The reply itself is read after the lock is released.
        ready = std::move(it->second.responder);
        m_resultCache.erase(it);
    }
    // A result is handed out once; a handler's exception goes to the caller's connection.
    return ready->getReply(ready->getBody());
}

std::size_t AsyncRequestsHandler::cachedResultCount()
{
    std::lock_guard lock(m_cacheMutex);
    return m_resultCache.size();
}

AsyncRequestsHandler::UserUuid AsyncRequestsHandler::userTagOf(const jwt::Token& token)
{
    try
    {
        return token.getUserUuid();
    }
    catch (const std::exception&)
    {
        // The request can still run under the nil UUID, but fetchResult() refuses nil users, so a
        // result that moved to the cache cannot be fetched.
        return UserUuid();
    }
}

// execute() calls this before tryAddTask(), so abandoned requests do not use up the queue limit
// and displace live ones.
void AsyncRequestsHandler::purgeDeadTasks()
{
    std::vector<std::unique_ptr<ThreadPoolTaskWithConnection>> dropped =
        m_pool->withLockedAccess([](Pool::LockedAccess& access) {
            return access.queue().removeIf([](const ThreadPoolTaskWithConnection& task) { return task.isAbandoned(); });
        });
    // Destroyed here, outside the pool's lock.
}

std::size_t AsyncRequestsHandler::queuedTaskCount()
{
    return m_pool->withLockedAccess([](Pool::LockedAccess& access) { return access.queue().size(); });
}

HttpReply AsyncRequestsHandler::tryAddTask(std::unique_ptr<ThreadPoolTaskWithConnection> task)
{
    // These are filled under the pool's lock and used after it, so that logging, answering a
    // displaced client and destroying a dropped task do not hold up the workers.
    std::unique_ptr<ThreadPoolTaskWithConnection> refusedDisplaced;
    std::unique_ptr<ThreadPoolTaskWithConnection> dropped;
    std::optional<std::string> timeoutNote;
    bool displacedAny = false;

    HttpReply reply = m_pool->withLockedAccess([&](Pool::LockedAccess& access) -> HttpReply {
        auto& queue = access.queue();
        std::unique_ptr<ThreadPoolTaskWithConnection> candidate = std::move(task);
        bool displaced = false;
        if (queue.size() >= access.queueSizeLimit())
        {
            // A full queue: the user with the most queued requests gives up its newest one, so that
            // one busy user cannot lock the others out.
            std::unordered_map<UserUuid, std::size_t> counts;
            queue.forEach([&counts](const ThreadPoolTaskWithConnection& queued) { ++counts[queued.tag()]; });
            const UserUuid* busiest = nullptr;
            std::size_t most = 0;
            for (const auto& [user, count] : counts)
            {
                // On a tie the first user met wins, and the map's order is unspecified, so callers
                // cannot rely on which one it is.
                if (count > most)
                {
                    most = count;
                    busiest = &user;
                }
            }
            // A user with a single queued request keeps it, and a caller who is the busiest user
            // displaces nothing and waits for a slot. With a limit of 512, A holding 500, B
            // holding 12 and a request from C, A's newest gives way to C's.
            if (busiest && most >= 2 && *busiest != candidate->tag())
            {
                std::unique_ptr<ThreadPoolTaskWithConnection> newest = queue.removeNewest(*busiest);
                // The slot was freed under this same lock, so no waiting time is needed. If the
                // pool still refuses, the removed task goes back into the queue.
                if (access.pushLocked(Pool::Priority::Normal, candidate, utils::Ticks(0)) != Pool::PushResult::Queued)
                {
                    queue.pushBack(std::move(newest));
                    return replyForErrorCode(utils::ErrorCode::InvalidInput);
                }
                // From here on the candidate is the displaced task, which now waits for a slot in
                // place of the caller's, already queued.
                candidate = std::move(newest);
                displaced = true;
                displacedAny = true;
            }
        }
        // No slot is sought for a request nobody waits for. If it was the displaced one, 102 is
        // still right for the caller, whose own task is queued.
        if (candidate->isAbandoned())
        {
            dropped = std::move(candidate);
            return HttpReply::stockReply(102);
        }
        switch (access.pushLocked(Pool::Priority::Normal, candidate, m_waitForQueueSlotTimeout))
        {
        case Pool::PushResult::Queued:
            return HttpReply::stockReply(102);
        case Pool::PushResult::TimedOut: {
            std::string snapshot;
            for (const auto& [user, statistics] : access.snapshotPerTag())
                snapshot += fmt::format("{}{}: {}", snapshot.empty() ? "" : ", ", utils::toUuidString(user),
                                        statistics.toString());
            // Composed here because the snapshot needs the pool's lock and the candidate may be
            // moved away below.
            timeoutNote = fmt::format("Asynchronous requests: Timeout occurred for the request from user {} (full "
                                      "queue). Thread pool snapshot: {}",
                                      utils::toUuidString(candidate->tag()), snapshot);
            // Without displacement the task that timed out is the caller's own, so the caller gets
            // the refusal. Otherwise the caller's task is queued and gets 102, and the refusal
            // goes to the displaced client.
            if (!displaced)
                return tooManyRequests();
            refusedDisplaced = std::move(candidate);
            return HttpReply::stockReply(102);
        }
        default:
            return replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
    });

    if (displacedAny)
        m_reporting.debug("Asynchronous requests handlers - queue is full, the task will wait for a slot.");
    if (timeoutNote)
        m_reporting.debug("{}", *timeoutNote);
    // refuse() takes the connection like any other answer, so nothing is sent if the displaced
    // client was answered meanwhile.
    if (refusedDisplaced && refusedDisplaced->responder())
        refusedDisplaced->responder()->refuse(tooManyRequests());
    return reply;
}

}  // namespace web
