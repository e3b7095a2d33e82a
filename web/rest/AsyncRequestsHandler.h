#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include "common/threadpool/RoundRobinTasksQueue.h"
#include "common/threadpool/TaggedThreadPoolTask.h"
#include "common/threadpool/ThreadPool.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/Ticks.h"
#include "web/auth/Token.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/HttpRequest.h"
#include "web/http/HttpRequestBodyView.h"
#include "web/http/IAsyncReply.h"
#include "web/http/IConnection.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace web
{

// Runs the handlers of the long console requests on a pool of its own ("Async Requests Pool") instead
// of the listener's threads. The listener answers 102 and the pool answers later on the same
// connection. Users are served in turn, and each user has a limit of requests running at once. A
// request of a route that allows it and that runs longer than "WaitingPeriodBeforeAccepted" is answered
// 202 with a task UUID instead; its result waits in a cache until fetched or purged.
class AsyncRequestsHandler : public std::enable_shared_from_this<AsyncRequestsHandler>
{
public:
    using UserUuid = jwt::Token::UserUuid;

    // Delivers a pooled request's reply on its connection; whoever answers first (the finished job, or
    // a refusal of a displaced request) takes the connection, the other finds it gone.
    class TaskResponder : public IAsyncReply, public std::enable_shared_from_this<TaskResponder>
    {
    public:
        TaskResponder(std::weak_ptr<AsyncRequestsHandler> handler, std::shared_ptr<IConnection> connection,
                      std::string requestText, std::shared_ptr<const std::string> body, std::future<HttpReply> result,
                      UserUuid user = {});

        // The job's reply, once; stock 400 when it was taken already. The job's exception is rethrown
        // for the connection to answer.
        HttpReply getReply(HttpRequestBodyView body) override;
        HttpRequestBodyView getBody() const override;

        // The job has ended: answer on the connection if it is still ours.
        void finished();
        // Answer with this reply instead of running (a displaced request that found no slot).
        void refuse(const HttpReply& reply);
        // The waiting period has passed with the job still running: hand the client a task UUID and
        // keep the result for a later fetch.
        void acceptInBackground();
        bool isResultReady();
        const std::string& requestText() const noexcept { return m_requestText; }
        // Who asked: the only user the result is handed to.
        const UserUuid& user() const noexcept { return m_user; }
        std::shared_ptr<AsyncRequestsHandler> handler() const { return m_handler.lock(); }

    private:
        std::shared_ptr<IConnection> takeConnection();

        std::weak_ptr<AsyncRequestsHandler> m_handler;
        std::mutex m_mutex;
        std::shared_ptr<IConnection> m_connection;
        std::string m_requestText;
        std::shared_ptr<const std::string> m_body;
        std::future<HttpReply> m_result;
        UserUuid m_user;
    };

    class ThreadPoolTaskWithConnection : public utils::TaggedThreadPoolTask<UserUuid>
    {
    public:
        ThreadPoolTaskWithConnection(std::function<void()> job, UserUuid tag,
                                     std::chrono::steady_clock::time_point creationTime)
            : utils::TaggedThreadPoolTask<UserUuid>(std::move(job), std::move(tag), creationTime)
        {
        }

        void run() override;

        void attach(std::shared_ptr<IConnection> connection, std::shared_ptr<TaskResponder> responder,
                    bool waitBeforeAccepted);
        // Its client has gone or has been answered (e.g. by the connection's own deadline).
        bool isAbandoned() const;
        const std::shared_ptr<TaskResponder>& responder() const noexcept { return m_responder; }
        bool waitBeforeAccepted() const noexcept { return m_waitBeforeAccepted; }

    private:
        std::weak_ptr<IConnection> m_connection;
        std::shared_ptr<TaskResponder> m_responder;
        bool m_waitBeforeAccepted = false;
    };

    using Pool = utils::ThreadPool<UserUuid, ThreadPoolTaskWithConnection, utils::RoundRobinTasksQueue>;

    // Who fires the acceptance waits and the purge when they are due.
    enum class Timers
    {
        OwnThread,   // a timer thread of the handler's own, on real time
        RunByOwner,  // the owner calls runDueTimers (a test driving its own clock)
    };

    // configuration may be null: every setting takes its default. `time` (steady time of the acceptance
    // wait and the purge, and the pool's clock) must outlive the handler.
    AsyncRequestsHandler(IReporting& reporting, const utils::ConfigurationManager* configuration,
                         utils::ITimeSource& time, Timers timers = Timers::OwnThread);
    ~AsyncRequestsHandler();

    AsyncRequestsHandler(const AsyncRequestsHandler&) = delete;
    AsyncRequestsHandler& operator=(const AsyncRequestsHandler&) = delete;

    // Starts "AsynchronousRequests.ThreadCount" workers (16); `workerFactory` replaces the default ones, which
    // report a task that fails to the handler's sink.
    void start(utils::ThreadWorkerFactory workerFactory = {});
    void stop();
    bool isStarted() const noexcept { return m_running.load(); }

    // Drops queued requests whose client has gone or has been answered.
    void purgeDeadTasks();
    // 102 when queued, 429 with "Retry-After: 1" when no slot came free in time, 400 when the pool refuses.
    HttpReply tryAddTask(std::unique_ptr<ThreadPoolTaskWithConnection> task);

    std::size_t queuedTaskCount();
    utils::Ticks waitingPeriodBeforeAccepted() const noexcept { return m_waitingPeriodBeforeAccepted; }

    // The result of a request answered 202, for the user who made it: the handler's reply once (then
    // 404), 202 with the same UUID while it still runs, 404 for an unknown UUID or another user's task
    // (whose results may hold what the caller is not allowed to see), 503 when the pool is not running.
    // A handler's exception is rethrown for the connection to answer.
    HttpReply fetchResult(const boost::uuids::uuid& taskUuid, const jwt::Token& caller);
    std::size_t cachedResultCount();

    // Runs what is due now: expired acceptance waits and, every 30 minutes, the purge of unclaimed
    // results. The handler's timer thread calls it; tests with their own clock call it directly.
    void runDueTimers();

    // The hand-over of one asynchronous route call: 503 when the pool is not running, else the answer of
    // tryAddTask for a task that owns copies of the request, the body bytes and the token.
    template <typename Inner>
    HttpReply execute(Inner inner, const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
                      std::shared_ptr<IConnection> connection, bool acceptInBackground)
    {
        if (!isStarted())
            return replyForErrorCode(utils::ErrorCode::Unavailable);
        purgeDeadTasks();
        return tryAddTask(makeTask(std::move(inner), request, body, token, std::move(connection), acceptInBackground));
    }

private:
    struct CachedResult
    {
        std::shared_ptr<TaskResponder> responder;
        bool marked = false;  // the result was ready at the previous purge
    };

    void armAcceptTimer(const std::shared_ptr<TaskResponder>& responder);
    void cacheResult(const boost::uuids::uuid& taskUuid, std::shared_ptr<TaskResponder> responder);
    void purgeResults();
    void timerLoop();
    void stopTimerThread();

    template <typename Inner>
    std::unique_ptr<ThreadPoolTaskWithConnection>
    makeTask(Inner inner, const HttpRequest& request, HttpRequestBodyView body, const jwt::Token& token,
             std::shared_ptr<IConnection> connection, bool acceptInBackground)
    {
        auto bodyCopy = std::make_shared<const std::string>(body.text());
        auto job = [inner = std::move(inner), request, token, connection, bodyCopy]() -> HttpReply {
            return inner(request, HttpRequestBodyView{bodyCopy->data(), bodyCopy->size()}, token, connection);
        };
        auto [task, future] = m_pool->makeTask(userTagOf(token), std::move(job));
        auto responder = std::make_shared<TaskResponder>(weak_from_this(), connection, request.path, bodyCopy,
                                                         std::move(future), userTagOf(token));
        // Throws std::bad_weak_ptr while the handler is being destroyed, before anything is queued.
        [[maybe_unused]] std::shared_ptr<AsyncRequestsHandler> self = shared_from_this();
        task->attach(std::move(connection), std::move(responder), acceptInBackground);
        return std::move(task);
    }

    // The token's user, or the nil UUID, which the per-user limit never holds back.
    static UserUuid userTagOf(const jwt::Token& token);

    IReporting& m_reporting;
    const utils::ConfigurationManager* m_configuration;
    utils::Ticks m_waitingPeriodBeforeAccepted;
    utils::Ticks m_waitForQueueSlotTimeout;
    utils::ITimeSource& m_time;
    bool m_ownTimerThread;
    std::atomic<bool> m_running{false};
    std::unique_ptr<Pool> m_pool;

    std::mutex m_cacheMutex;
    std::unordered_map<boost::uuids::uuid, CachedResult, boost::hash<boost::uuids::uuid>> m_resultCache;

    std::mutex m_timerMutex;
    std::condition_variable m_timerWake;
    bool m_timerStopping = false;
    std::multimap<std::chrono::steady_clock::time_point, std::weak_ptr<TaskResponder>> m_acceptDeadlines;
    std::chrono::steady_clock::time_point m_nextPurge{};
    std::thread m_timerThread;
};

}  // namespace web
