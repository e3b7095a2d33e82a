/*
 * Brokers remote terminals between a web console and the agent on a computer, with one session per
 * computer id. A session starts in InitialState and takes one of two paths: agent polls and posted
 * output lead to LegacyConnectedState, while a WebSocket from the agent and then one from the
 * console lead, after a token check, to LiveTerminalConnectedState, where the two sockets relay to
 * each other. Console operations run on the control channel's strand, and jobs answer the agent's
 * polls. They meet in the sessions table, whose mutex is taken before a session's own.
 */
#include "agents/shell/ShellCommanderHandler.h"

#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

#include <boost/asio/error.hpp>
#include <boost/beast/websocket/error.hpp>
#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agents/control/IControlHandler.h"
#include "agents/control/MachineKeyArgument.h"
#include "common/errors/LogCaught.h"
#include "common/json/JsonObject.h"
#include "common/json/JsonParserError.h"
#include "common/json/JsonValue.h"
#include "common/reporting/IReporting.h"
#include "common/serialization/JsonSerializer.h"
#include "common/utils/DurationText.h"
#include "common/vocabulary/audit/ActionHistoryRecord.h"
#include "common/vocabulary/audit/ActionHistoryVocabulary.h"
#include "db/groups/IMachineDirectory.h"
#include "web/auth/IActionHistoryStore.h"
#include "web/auth/RequestAuthHandler.h"
#include "web/auth/Token.h"
#include "web/handlers/ShellAccessRights.h"
#include "web/http/ErrorReplies.h"
#include "web/server/CredentialMasking.h"

namespace shell_commander
{

// The session types and reply builders of this file; a named namespace because the handler's members use them.
namespace shell_session
{

constexpr const char* jobName = "shellJob";
constexpr const char* jsonSource = "ShellCommander";
constexpr const char* upgradeMessage =
    "This feature is not supported by the Korvan Sentivar Connector running on the computer you are trying to "
    "connect to. Upgrade the Korvan Sentivar Connector to the latest available version.";

// WebSocket close codes. 1008 goes to a console socket whose handshake ended before it was
// authorised; the other closes use 1000 or pass on the code that the agent sent.
constexpr std::uint16_t closeNormal = 1000;
constexpr std::uint16_t closePolicyViolation = 1008;
// What an agent may send before the console's socket has authorised; the rest is dropped.
constexpr std::size_t earlyAgentOutputLimit = 1024 * 1024;

// Indexed by State::index(), so the order has to match the alternatives of State and the
// enumerators that index() is compared with. A state added or moved in one of them alone would
// give wrong names in the log and wrong branches in the switches.
constexpr std::array<const char*, 7> stateNames = {"Initial",
                                                   "WaitingForAgentSocket",
                                                   "WaitingForFrontendSocket",
                                                   "WaitingForAuthorization",
                                                   "LiveTerminalConnected",
                                                   "LegacyConnected",
                                                   "Disconnecting"};

// A parked console request and the first output index it wants.
struct WebConnection
{
    // Index of the first history entry that the request has not seen. Connect requests are parked
    // with 0 and so get the history from its beginning.
    std::size_t lastIdx = 0;
    std::shared_ptr<web::IConnection> connection;
};
using WebConnections = std::vector<WebConnection>;

struct HandshakeSignal;
using HandshakePtr = std::shared_ptr<HandshakeSignal>;

// One agent socket's wait for the console: ended by the console's authorised socket, by a failure, by the
// state leaving the waiting states, or by the handshake time. Whichever comes first runs finish, once, on
// the control channel's strand, so no listener thread ever waits for the console.
struct HandshakeSignal
{
    bool signalled = false;  // under the session's mutex
    bool finished = false;   // under the session's mutex
    // Set by whichever comes first, finishSoon or the timer of onAgentOpen; the exchange lets only
    // that one run finish. Atomic because the timer touches it without holding the session's
    // mutex.
    std::atomic<bool> finishPosted{false};
    // The agent socket reads from its opening on, so what the agent sends before the relay exists waits
    // here (under the session's mutex) and reaches the console first, in order.
    std::vector<std::string> earlyOutput;
    // Sum of the message sizes in earlyOutput, compared with earlyAgentOutputLimit before another
    // message is held.
    std::size_t earlyBytes = 0;
    // Limits the overflow error to one log line per handshake.
    bool earlyOverflow = false;
    std::weak_ptr<IShellSocket> relayTarget;          // the authorised console socket, once the early output went out
    std::function<void(const HandshakePtr&)> finish;  // set before the state publishes the handshake
};
using SocketPtr = std::shared_ptr<IShellSocket>;

// The console has asked for a terminal and the agent has neither attached a socket nor sent
// output. startedAt plus autoLogout is the last moment at which statusJob repeats the connect
// message. On success the parked requests move on into the next state without having been
// answered.
struct InitialState
{
    WebConnections webConnections;
    utils::Ticks autoLogout{};
    utils::TimePoint startedAt{};
};
// Lasts from the creation of the agent's socket until its WebSocket handshake is complete. The
// connect requests stay parked meanwhile, because onAgentOpen answers them only once the socket is
// open.
struct WaitingForAgentSocketState
{
    WebConnections webConnections;
};
// The agent's socket is open and the handshake time is running. The parked requests were answered
// on the way in, so this state has no list and webConnectionsOf gives null for it.
struct WaitingForFrontendSocketState
{
    SocketPtr agentSocket;
    HandshakePtr handshake;
};
// Both sockets have the same type, so an initialiser with frontend and agent swapped would still
// compile; keep the frontend first. The handshake is carried over from the previous state, which
// is how setState knows that the wait goes on.
struct WaitingForAuthorizationState
{
    SocketPtr frontendSocket;
    SocketPtr agentSocket;
    HandshakePtr handshake;
};
// Has no handshake member, so on entry setState sees the wait as over and ends it.
struct LiveTerminalConnectedState
{
    SocketPtr frontendSocket;
    SocketPtr agentSocket;
};
// The terminal of an agent that works through polls and posted output. output is not trimmed while
// the session lasts, because the consoles' lastIdx counts from its first entry. pendingCommands
// holds what the console typed until a command job picks it up.
struct LegacyConnectedState
{
    WebConnections webConnections;
    std::deque<std::string> pendingCommands;
    std::vector<std::string> output;
    utils::Ticks autoLogout{};
};
// Waits for the disconnect job, which answers the parked requests and removes the session. The
// socket paths pass through this state too, with an empty list, and remove the session right
// afterwards.
struct DisconnectingState
{
    WebConnections webConnections;
};

using State =
    std::variant<InitialState, WaitingForAgentSocketState, WaitingForFrontendSocketState, WaitingForAuthorizationState,
                 LiveTerminalConnectedState, LegacyConnectedState, DisconnectingState>;

// One console's session on one computer. doConnect fills the user and session ids before the entry
// enters the table and nothing changes them later, which is why submit may compare sessionId
// without this mutex. state does change and is touched only under the mutex once the entry is in
// the table.
struct ShellInfo
{
    ShellCommanderHandler::UserUuid userId;
    std::string userName;
    ShellCommanderHandler::SessionUuid sessionId;
    State state;
    std::mutex mutex;
};
using ShellInfoPtr = std::shared_ptr<ShellInfo>;

// The serializer writes bools as numbers; the console and the agent read JSON true and false.
void writeBool(utils::JsonSerializer& s, bool value)
{
    s.writeRaw(value ? "true" : "false");
}

// Runs fill on a fresh serializer and returns the text. fill has to close what it opens, as
// nothing is added after it.
template <typename Fill>
std::string jsonText(Fill&& fill)
{
    utils::JsonSerializer serializer(false, std::string());
    fill(serializer);
    return serializer.takeText();
}

// lastIdx is the size of the whole history, and output holds the entries from "from" on. With 5
// entries and from 3 the reply carries entries 3 and 4 and lastIdx 5, and 5 is what the console
// asks for next. A null history counts as empty, and a from beyond the size gives an empty array.
web::HttpReply terminalStatusReply(bool connected, bool supportsLiveTerminal, const std::vector<std::string>* history,
                                   std::size_t from)
{
    const std::size_t size = history ? history->size() : 0;
    return web::HttpReply::jsonReply(200, jsonText([&](utils::JsonSerializer& s) {
                                         s.beginObject();
                                         s.writeName("connected");
                                         writeBool(s, connected);
                                         s.writeName("lastIdx");
                                         s.writeNumber(static_cast<std::uint64_t>(size));
                                         s.writeName("supportsLiveTerminal");
                                         writeBool(s, supportsLiveTerminal);
                                         s.writeName("output");
                                         s.beginArray();
                                         for (std::size_t i = from; i < size; ++i)
                                         {
                                             s.nextElement();
                                             s.writeString((*history)[i]);
                                         }
                                         s.endArray();
                                         s.endObject();
                                     }));
}

web::HttpReply notConnectedReply(bool supportsLiveTerminal = false)
{
    return terminalStatusReply(false, supportsLiveTerminal, nullptr, 0);
}

// An acknowledgement with connected true, lastIdx 0 and no output. The terminal's text reaches the
// console through output requests, so the 0 here says nothing about the size of the history.
web::HttpReply acceptedReply(bool supportsLiveTerminal = false)
{
    return terminalStatusReply(true, supportsLiveTerminal, nullptr, 0);
}

// "user" is written only when a name is passed; replies that are not about another console's
// session go out without it.
web::HttpReply messageReply(int status, const std::string& message, const std::string* user = nullptr)
{
    return web::HttpReply::jsonReply(status, jsonText([&](utils::JsonSerializer& s) {
                                         s.beginObject();
                                         s.writeName("message");
                                         s.writeString(message);
                                         if (user)
                                         {
                                             s.writeName("user");
                                             s.writeString(*user);
                                         }
                                         s.endObject();
                                     }));
}

web::HttpReply conflictReply(const std::string& owner)
{
    return messageReply(409, fmt::format("User '{}' is currently logged on this computer!", owner), &owner);
}

web::HttpReply forcedCloseReply(const std::string& owner)
{
    return messageReply(
        202, fmt::format("You have successfully closed another user's terminal ({}) on this computer", owner), &owner);
}

// Wraps the inner members into one named object, so a resize to 80 by 24 becomes
// {"shellResize":{"cols":80,"rows":24}}. A fillInner that writes nothing gives an empty object, as
// in the disconnect message.
web::HttpReply agentJsonReply(const std::string& member, const std::function<void(utils::JsonSerializer&)>& fillInner)
{
    return web::HttpReply::jsonReply(200, jsonText([&](utils::JsonSerializer& s) {
                                         s.beginObject();
                                         s.writeName(member);
                                         s.beginObject();
                                         fillInner(s);
                                         s.endObject();
                                         s.endObject();
                                     }));
}

web::HttpReply connectJobReply(utils::Ticks autoLogout, bool liveTerminal)
{
    return agentJsonReply("shellConnect", [&](utils::JsonSerializer& s) {
        s.writeName("shellTime");
        // The agent gets whole seconds, with the fraction cut off: a limit of 90.5 seconds goes
        // out as 90.
        s.writeNumber(static_cast<std::int64_t>(autoLogout.count() / utils::kTicksPerSecond));
        s.writeName("shellLiveTerminal");
        writeBool(s, liveTerminal);
    });
}

// Clears the list after replying, so a request that was answered here cannot be answered again by
// a later state change.
void answerAll(WebConnections& connections, const web::HttpReply& reply)
{
    for (const WebConnection& parked : connections)
        parked.connection->reply(reply);
    connections.clear();
}

WebConnections* webConnectionsOf(State& state)
{
    return std::visit(
        [](auto& s) -> WebConnections* {
            // Chosen at compile time for each state type, so a new state with a webConnections
            // member is picked up here without a change.
            if constexpr (requires { s.webConnections; })
                return &s.webConnections;
            else
                return nullptr;
        },
        state);
}

// Only the two waiting states have a handshake. setState compares the result before and after a
// change to tell whether the wait has ended.
HandshakePtr handshakeOf(const State& state)
{
    if (const auto* s = std::get_if<WaitingForFrontendSocketState>(&state))
        return s->handshake;
    if (const auto* s = std::get_if<WaitingForAuthorizationState>(&state))
        return s->handshake;
    return nullptr;
}

std::string sessionIdText(const ShellCommanderHandler::SessionUuid& id)
{
    return fmt::format("[{}]", fmt::join(id.begin(), id.end(), ", "));
}

// Text for the log lines: counts and flags, not the commands or the output themselves. The last
// branch serves the two states with both sockets, so a new state without these members does not
// compile until it gets a branch of its own.
std::string stateDetails(const State& state)
{
    const auto present = [](const SocketPtr& socket) { return socket ? "true" : "false"; };
    return std::visit(
        [&](const auto& s) -> std::string {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, InitialState>)
                return fmt::format("webConnections={}, autoLogoutSec={}", s.webConnections.size(),
                                   utils::formatDuration(s.autoLogout));
            else if constexpr (std::is_same_v<T, WaitingForAgentSocketState> || std::is_same_v<T, DisconnectingState>)
                return fmt::format("webConnections={}", s.webConnections.size());
            else if constexpr (std::is_same_v<T, WaitingForFrontendSocketState>)
                return fmt::format("agentSocket={}", present(s.agentSocket));
            else if constexpr (std::is_same_v<T, LegacyConnectedState>)
                return fmt::format("webConnections={}, pendingCommands={}, historySize={}, autoLogoutSec={}",
                                   s.webConnections.size(), s.pendingCommands.size(), s.output.size(),
                                   utils::formatDuration(s.autoLogout));
            else
                return fmt::format("agentSocket={}, frontendSocket={}", present(s.agentSocket),
                                   present(s.frontendSocket));
        },
        state);
}

// closed means that the closing handshake was completed, and operation_aborted is what Asio
// reports for cancelled operations. Neither is logged as an error; onSocketClosed still tears the
// session down.
bool isCleanEnd(const boost::system::error_code& error)
{
    return !error || error == boost::beast::websocket::error::closed || error == boost::asio::error::operation_aborted;
}

}  // namespace shell_session

using namespace shell_session;

// Callbacks and queued tasks take weak_from_this(), so an Impl has to be owned by a shared_ptr.
// Without one the weak pointer is empty and the callbacks would do nothing.
struct ShellCommanderHandler::Impl : std::enable_shared_from_this<ShellCommanderHandler::Impl>
{
    using AuditOperation = ah::ActionHistoryOperation;
    using AuditStatus = ah::ActionHistoryStatus;

    Impl(IReporting& reporting, audit_log::IActionHistoryStore* audit, groups::IMachineDirectory& machines,
         utils::ITimeSource& time)
        : reporting(reporting), audit(audit), machines(machines), time(time)
    {
    }

    IReporting& reporting;
    // The pointers set from outside are atomic and are loaded once into a local where they are
    // used, so a setter may run at the same time as a check followed by a call.
    std::atomic<audit_log::IActionHistoryStore*> audit;
    groups::IMachineDirectory& machines;
    utils::ITimeSource& time;
    std::atomic<control_channel::IControlHandler*> control{nullptr};
    std::atomic<web::RequestAuthHandler*> auth{nullptr};
    // Stored as a plain tick count so that it fits in an atomic; onAgentOpen turns it back into a
    // duration.
    std::atomic<std::chrono::steady_clock::duration::rep> handshakeTimeout{
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(defaultHandshakeTimeout).count()};
    // Guards the table. When a session's mutex is needed as well, this one is taken first;
    // onHandshakeEnd, which starts with the session's mutex, releases it before coming here. The
    // opposite order could deadlock with the jobs and console operations.
    mutable std::mutex sessionsMutex;
    // Keyed by computer id. Jobs and callbacks may still hold an entry after its removal, so
    // compare the pointer or the session id before acting on what is found here.
    std::unordered_map<int, ShellInfoPtr> sessions;

    // ----- helpers; the caller holds what each one says

    std::string machineLabel(int computerId)
    {
        // A computer that the directory does not know is named by its number, so log lines have a
        // label in either case.
        if (const std::shared_ptr<groups::INode> node = machines.findNode(computerId))
            return node->name().toUtf8String();
        return std::to_string(computerId);
    }

    // Under the session's mutex.
    void logState(const char* context, int computerId, const ShellInfo& info)
    {
        // Checked first so that the text, with its visit of the state, is not built when debug
        // lines are off.
        if (!reporting.passes(Debug))
            return;
        reporting.report(Debug,
                         fmt::format("ShellCommander: [{}] state={} (computerId={}, sessionId={}, user='{}', {})",
                                     context, stateNames[info.state.index()], computerId, sessionIdText(info.sessionId),
                                     info.userName, stateDetails(info.state)));
    }

    // Under the session's mutex. Leaving the waiting states ends the agent socket's wait for the console.
    void setState(ShellInfo& info, int computerId, State next, const char* reason)
    {
        const std::size_t previous = info.state.index();
        // Read before the assignment, which destroys the old state together with its reference to
        // the handshake.
        const HandshakePtr handshake = handshakeOf(info.state);
        info.state = std::move(next);
        // WaitingForFrontendSocket to WaitingForAuthorization keeps the same handshake, so the
        // pointers are equal and the wait goes on. A move to a state without one gives null here
        // and ends it.
        if (handshake && handshakeOf(info.state) != handshake)
            finishSoon(handshake);
        if (reporting.passes(Info))
            reporting.report(
                Info, fmt::format("ShellCommander: state {} -> {} (computerId={}, sessionId={}, user='{}', context={})",
                                  stateNames[previous], stateNames[info.state.index()], computerId,
                                  sessionIdText(info.sessionId), info.userName, reason));
    }

    // Auditing does not hold up a session: without a store nothing is written, and an exception
    // from the store is logged and goes no further.
    void writeAudit(int computerId, AuditOperation operation, AuditStatus status, const UserUuid& user)
    {
        audit_log::IActionHistoryStore* store = audit.load();
        if (!store)
            return;
        try
        {
            store->tryStoreObject(ah::ActionHistoryRecord(
                computerId, static_cast<std::int32_t>(ah::DatabaseObjectType::Computer),
                static_cast<std::int32_t>(operation), static_cast<std::int32_t>(status), user.uuid(), std::nullopt));
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(reporting, "Live terminal: cannot write the audit record");
        }
    }

    // Under the session's mutex.
    void writeTeardownAudit(int computerId, const ShellInfo& info)
    {
        // The kind of record depends on the state at this moment, so callers write it before
        // setState. A live terminal gives a successful disconnect, and an earlier state gives a
        // failed connect.
        if (info.state.index() == LiveTerminalConnected)
            writeAudit(computerId, AuditOperation::RemoteDisconnect, AuditStatus::Success, info.userId);
        else
            writeAudit(computerId, AuditOperation::RemoteConnect, AuditStatus::Failure, info.userId);
    }

    // Under the sessions mutex: removes the computer's entry only while it is still this session, so a
    // late clean-up never drops a newer session of the same computer.
    void removeSession(int computerId, const ShellInfoPtr& info)
    {
        auto it = sessions.find(computerId);
        if (it != sessions.end() && it->second == info)
            sessions.erase(it);
    }

    // The outer edge of callbacks and posted tasks. An exception ends here as a log line instead
    // of travelling into the strand or the socket that made the call.
    template <typename F>
    void guarded(const char* what, F&& f) noexcept
    {
        try
        {
            f();
        }
        catch (...)
        {
            utils::logCaughtException(reporting, fmt::format("ShellCommander: {} failed", what));
        }
    }

    // Runs a console operation in the control channel's strand; without a channel the console is told at
    // once that the service is not there.
    void postConsole(const std::shared_ptr<web::IConnection>& connection, std::function<void()> task)
    {
        control_channel::IControlHandler* channel = control.load();
        if (!channel)
        {
            reporting.error("ShellCommander: the agents' control channel is not ready");
            connection->reply(web::replyForErrorCode(utils::ErrorCode::Unavailable));
            return;
        }
        // The weak reference lets a queued request outlive the handler without running on it.
        // While the task runs, self keeps the Impl alive, and the public methods rely on that when
        // they capture a raw pointer.
        channel->post([weak = weak_from_this(), task = std::move(task)] {
            if (auto self = weak.lock())
                self->guarded("console request", task);
        });
    }

    // ----- jobs

    // A job bound to one console session: without that session the agent's poll is answered 400 and the
    // job is done. body runs under both mutexes and returns the job's result.
    using JobBody = std::function<bool(web::IConnection& poll, const std::string& body, int computerId, ShellInfo& info,
                                       std::unique_lock<std::mutex>& sessionLock, const ShellInfoPtr& keep)>;

    // Queues body for polls of computerId's agent. doConnect and other callers hold sessionsMutex
    // at this point and the job locks the same mutex, so the job has to run from a later poll and
    // not inside submitJob.
    void submit(int computerId, SessionUuid sessionId, JobBody body)
    {
        control_channel::IControlHandler* channel = control.load();
        if (!channel)
        {
            reporting.error("ShellCommander: the agents' control channel is not ready");
            return;
        }
        channel->submitJob(computerId, jobName,
                           [weak = weak_from_this(), sessionId,
                            body = std::move(body)](std::shared_ptr<web::IConnection> poll, const std::string& text,
                                                    int id, const std::string&) {
                               // False leaves the poll as it is and the job queued, so the message
                               // is kept for a poll that can still be answered.
                               if (poll->isReplied())
                                   return false;
                               auto self = weak.lock();
                               if (!self)
                                   return false;
                               std::lock_guard sessionsLock(self->sessionsMutex);
                               auto it = self->sessions.find(id);
                               // The computer may have a newer session by now. Comparing the id
                               // keeps a job left over from an old session from acting on the new
                               // one.
                               if (it == self->sessions.end() || it->second->sessionId != sessionId)
                               {
                                   poll->reply(web::replyForErrorCode(utils::ErrorCode::InvalidInput));
                                   return true;
                               }
                               // Declared before the lock and so destroyed after it. body may
                               // erase the table's reference, and the mutex has to outlive the
                               // lock that holds it.
                               const ShellInfoPtr keep = it->second;
                               std::unique_lock sessionLock(keep->mutex);
                               return body(*poll, text, id, *keep, sessionLock, keep);
                           });
    }

    // Tells the agent once to start its shell and is then done. Repeating the message to an agent
    // that has not started yet is up to the status job.
    void submitConnectJob(SessionUuid sessionId, int computerId, utils::Ticks autoLogout, bool liveTerminal)
    {
        submit(computerId, sessionId,
               [autoLogout, liveTerminal](web::IConnection& poll, const std::string&, int, ShellInfo&,
                                          std::unique_lock<std::mutex>&, const ShellInfoPtr&) {
                   poll.reply(connectJobReply(autoLogout, liveTerminal));
                   return true;
               });
    }

    void submitStatusJob(SessionUuid sessionId, int computerId, utils::Ticks autoLogout, bool liveTerminal)
    {
        // The raw pointer is covered by the shared reference that submit's lambda holds while body
        // runs.
        submit(computerId, sessionId,
               [self = this, autoLogout, liveTerminal](web::IConnection& poll, const std::string& body, int id,
                                                       ShellInfo& info, std::unique_lock<std::mutex>& sessionLock,
                                                       const ShellInfoPtr& keep) {
                   return self->statusJob(poll, body, id, info, sessionLock, keep, autoLogout, liveTerminal);
               });
    }

    // Handles one status poll. True ends the job and false leaves it queued, which is how one job
    // follows the session from poll to poll until the terminal ends. Where it returns true it has
    // first removed the session and answered the poll. Both mutexes are held on entry.
    bool statusJob(web::IConnection& poll, const std::string& body, int computerId, ShellInfo& info,
                   std::unique_lock<std::mutex>& sessionLock, const ShellInfoPtr& keep, utils::Ticks autoLogout,
                   bool liveTerminal)
    {
        int code = 0;
        std::string message;
        bool connected = false;
        try
        {
            const utils::JsonValuePtr root = utils::JsonValue::parseTextDefault(body);
            // There are three outcomes. Without a "shellError" member the agent is taken as too
            // old, with 501 and the upgrade text. A filled one gives 503 with the agent's own
            // text. An empty one means no error, and only then is "shellConnected" read.
            const utils::JsonValuePtr error = root->asObject().find("shellError");
            if (!error)
            {
                code = 501;
                message = upgradeMessage;
            }
            else
            {
                code = 503;
                message = error->asString();
            }
            if (message.empty())
                connected = utils::JsonValue::getPath(root, "shellConnected")->asBool();
        }
        catch (const utils::JsonParserError& e)
        {
            if (reporting.passes(Error))
                reporting.report(Error, web::describeRequestJsonError(e, jsonSource, body));
            // A poll that cannot be read changes nothing in the session, and the job waits for the
            // next one.
            return false;
        }

        logState("statusJob", computerId, info);
        if (message.empty())
        {
            // A session with a limit of 15 minutes that started at 10:00 has the connect message
            // repeated up to and including 10:15. After that a poll without a connected shell gets
            // no reply from this job.
            if (auto* initial = std::get_if<InitialState>(&info.state))
            {
                if (connected)
                {
                    writeAudit(computerId, AuditOperation::RemoteConnect, AuditStatus::Success, info.userId);
                    // Built as a local first, because initial points into info.state, which
                    // setState overwrites. The parked connect requests move along unanswered and
                    // get their reply with the first output.
                    LegacyConnectedState legacy{std::move(initial->webConnections), {}, {}, initial->autoLogout};
                    setState(info, computerId, std::move(legacy), "agent reported connected console");
                }
                else if (time.now() <= initial->startedAt + initial->autoLogout)
                {
                    // The agent has not started its shell yet: ask again, and stay queued for the next polls.
                    poll.reply(connectJobReply(autoLogout, liveTerminal));
                }
                return false;
            }
            if (auto* legacy = std::get_if<LegacyConnectedState>(&info.state))
            {
                // While the shell is up this job has no use for the poll and leaves it unanswered,
                // free for a command, resize or disconnect job.
                if (connected)
                    return false;
                // The agent's shell has ended by itself. The parked requests are answered while
                // the session's mutex is still held, and the entry is removed under the sessions
                // mutex that submit's lambda holds.
                writeAudit(computerId, AuditOperation::RemoteDisconnect, AuditStatus::Success, info.userId);
                answerAll(legacy->webConnections, messageReply(410, "Computer disconnected itself!"));
                sessionLock.unlock();
                removeSession(computerId, keep);
                poll.reply(web::replyForErrorCode(utils::ErrorCode::InvalidInput));
                return true;
            }
            // In the socket states and in Disconnecting, a poll without an error calls for no
            // action. The session moves on through its sockets or the disconnect job.
            return false;
        }

        const web::HttpReply errorReply = messageReply(code, message);
        // The agent reported an error, so the session ends whatever its state. A failed connect is
        // recorded only for states that had not reached a terminal. webConnectionsOf is
        // dereferenced only for states that have a list, so it is not null there.
        switch (info.state.index())
        {
        case Initial:
        case WaitingForAgentSocket:
            writeAudit(computerId, AuditOperation::RemoteConnect, AuditStatus::Failure, info.userId);
            answerAll(*webConnectionsOf(info.state), errorReply);
            break;
        case WaitingForFrontendSocket:
        case WaitingForAuthorization:
            writeAudit(computerId, AuditOperation::RemoteConnect, AuditStatus::Failure, info.userId);
            break;
        case LegacyConnected:
        case Disconnecting:
            answerAll(*webConnectionsOf(info.state), errorReply);
            break;
        default:
            break;
        }
        sessionLock.unlock();
        removeSession(computerId, keep);
        poll.reply(web::replyForErrorCode(utils::ErrorCode::InvalidInput));
        return true;
    }

    // One job is queued per command. Two commands make two jobs, each of which takes the front
    // entry, so the commands leave in the order they came, one per poll.
    void submitCommandJob(SessionUuid sessionId, int computerId)
    {
        // A job that answers nothing reports false: reporting true would use the agent's status request up
        // without a reply, leaving the agent waiting for its time-out.
        submit(computerId, sessionId,
               [](web::IConnection& poll, const std::string&, int, ShellInfo& info, std::unique_lock<std::mutex>&,
                  const ShellInfoPtr&) {
                   auto* legacy = std::get_if<LegacyConnectedState>(&info.state);
                   if (!legacy)
                       return false;
                   std::optional<std::string> next;
                   // With no command left the reply is still sent, as {"shellTransmit":{}}, and
                   // the job is done.
                   if (!legacy->pendingCommands.empty())
                   {
                       next = std::move(legacy->pendingCommands.front());
                       legacy->pendingCommands.pop_front();
                   }
                   poll.reply(agentJsonReply("shellTransmit", [&](utils::JsonSerializer& s) {
                       if (next)
                       {
                           s.writeName("shellCommand");
                           s.writeString(*next);
                       }
                   }));
                   return true;
               });
    }

    void submitResizeJob(SessionUuid sessionId, int computerId, int cols, int rows)
    {
        // The message reached the agent in every state, so the job is done in every state: staying queued
        // would answer every later poll with the same message and starve the jobs behind it.
        submit(computerId, sessionId,
               [cols, rows](web::IConnection& poll, const std::string&, int, ShellInfo&, std::unique_lock<std::mutex>&,
                            const ShellInfoPtr&) {
                   poll.reply(agentJsonReply("shellResize", [&](utils::JsonSerializer& s) {
                       s.writeName("cols");
                       s.writeNumber(cols);
                       s.writeName("rows");
                       s.writeNumber(rows);
                   }));
                   return true;
               });
    }

    void submitDisconnectJob(SessionUuid sessionId, int computerId)
    {
        submit(computerId, sessionId,
               [self = this](web::IConnection& poll, const std::string&, int id, ShellInfo& info,
                             std::unique_lock<std::mutex>& sessionLock, const ShellInfoPtr& keep) {
                   // Only a session that is being closed is ended here; otherwise the poll stays
                   // unanswered and the job stays queued.
                   auto* disconnecting = std::get_if<DisconnectingState>(&info.state);
                   if (!disconnecting)
                       return false;
                   // A repeated disconnect request queues another of these jobs. The first to run
                   // answers the parked requests together and removes the session; the ones behind
                   // it no longer find the session and end in submit.
                   poll.reply(agentJsonReply("shellDisconnect", [](utils::JsonSerializer&) {}));
                   answerAll(disconnecting->webConnections, web::HttpReply::stockReply(200));
                   sessionLock.unlock();
                   self->removeSession(id, keep);
                   self->reporting.info("Live terminal: disconnected session for {}", self->machineLabel(id));
                   return true;
               });
    }

    // ----- console operations (inside the strand)

    void doConnect(const std::shared_ptr<web::IConnection>& connection, int computerId, SessionUuid sessionId,
                   const User& user, utils::Ticks autoLogout, bool liveTerminal)
    {
        // Runs on the strand. A computer without a session gets a new one, whose console is not
        // answered now but parked until the agent shows up. An existing session accepts only the
        // console that owns it.
        std::lock_guard sessionsLock(sessionsMutex);
        auto it = sessions.find(computerId);
        if (it == sessions.end())
        {
            auto info = std::make_shared<ShellInfo>();
            info->userId = user.first;
            info->userName = user.second;
            info->sessionId = sessionId;
            // The limit counts from this moment, not from the agent's first poll.
            info->state = InitialState{WebConnections{{0, connection}}, autoLogout, time.now()};
            sessions.emplace(computerId, info);
            reporting.info("Live terminal: initiating session for {}", machineLabel(computerId));
            {
                std::lock_guard sessionLock(info->mutex);
                logState("connect/new-session", computerId, *info);
            }
            // The jobs look the session up in the table, so they are queued after the emplace. The
            // connect job comes first: the agent needs the shellConnect message before its polls
            // can report a shell. The session's mutex is already released, while the table stays
            // locked.
            submitConnectJob(sessionId, computerId, autoLogout, liveTerminal);
            submitStatusJob(sessionId, computerId, autoLogout, liveTerminal);
            return;
        }
        const ShellInfoPtr info = it->second;
        std::lock_guard sessionLock(info->mutex);
        // Sessions are told apart by session id and not by user, so the same user in a second
        // console gets the 409 as well, with their own name in it.
        if (info->sessionId != sessionId)
        {
            writeAudit(computerId, AuditOperation::RemoteConnect, AuditStatus::Failure, user.first);
            connection->reply(conflictReply(info->userName));
            return;
        }
        // The owner has connected again. While the agent is still awaited the request joins the
        // parked ones, and a running legacy terminal sends its history from entry 0. The remaining
        // states answer 409, so a live or closing terminal is not joined.
        if (auto* initial = std::get_if<InitialState>(&info->state))
            initial->webConnections.push_back({0, connection});
        else if (const auto* legacy = std::get_if<LegacyConnectedState>(&info->state))
            connection->reply(terminalStatusReply(true, false, &legacy->output, 0));
        else
            connection->reply(conflictReply(info->userName));
    }

    // Runs a console operation on the computer's session when it is this console's, both locks held and the state
    // logged under the operation's name; otherwise the console is told why, after refused (its audit, where the
    // operation has one).
    template <typename Refused, typename Operation>
    void onOwnSession(const std::shared_ptr<web::IConnection>& connection, int computerId, SessionUuid sessionId,
                      const char* operation, Refused refused, Operation run)
    {
        std::lock_guard sessionsLock(sessionsMutex);
        auto it = sessions.find(computerId);
        if (it == sessions.end())
        {
            // refused runs before the reply, so a failed operation is on record by the time the
            // console hears of it.
            refused();
            connection->reply(notConnectedReply());
            return;
        }
        const ShellInfoPtr info = it->second;
        std::lock_guard sessionLock(info->mutex);
        if (info->sessionId != sessionId)
        {
            refused();
            connection->reply(conflictReply(info->userName));
            return;
        }
        logState(operation, computerId, *info);
        run(*info);
    }

    void doCommand(const std::shared_ptr<web::IConnection>& connection, int computerId, SessionUuid sessionId,
                   const User& user, std::string text)
    {
        // Shared by the three ways to fail: no session, a session of another console, and a
        // session that is not a legacy terminal.
        const auto refused = [&] {
            writeAudit(computerId, AuditOperation::RemoteCommand, AuditStatus::Failure, user.first);
        };
        onOwnSession(connection, computerId, sessionId, "command", refused, [&](ShellInfo& info) {
            auto* legacy = std::get_if<LegacyConnectedState>(&info.state);
            if (!legacy)
            {
                refused();
                connection->reply(notConnectedReply());
                return;
            }
            // Success means that the command was accepted and queued; the agent has not had it
            // yet. What the command prints comes back later through output requests.
            writeAudit(computerId, AuditOperation::RemoteCommand, AuditStatus::Success, user.first);
            legacy->pendingCommands.push_back(std::move(text));
            submitCommandJob(sessionId, computerId);
            connection->reply(acceptedReply());
        });
    }

    void doOutput(const std::shared_ptr<web::IConnection>& connection, int computerId, SessionUuid sessionId,
                  std::uint64_t lastIdx)
    {
        // The empty function is the refused step: output requests leave no audit record.
        onOwnSession(
            connection, computerId, sessionId, "output", [] {},
            [&](ShellInfo& info) {
                auto* legacy = std::get_if<LegacyConnectedState>(&info.state);
                if (!legacy)
                {
                    connection->reply(notConnectedReply());
                    return;
                }
                // With 5 entries, lastIdx 3 is answered at once with entries 3 and 4. lastIdx 5 is
                // parked until the agent posts entry 5, so a console that has seen everything
                // waits instead of asking over and over.
                if (lastIdx < legacy->output.size())
                    connection->reply(
                        terminalStatusReply(true, false, &legacy->output, static_cast<std::size_t>(lastIdx)));
                else
                    legacy->webConnections.push_back({static_cast<std::size_t>(lastIdx), connection});
            });
    }

    void doResize(const std::shared_ptr<web::IConnection>& connection, int computerId, SessionUuid sessionId, int cols,
                  int rows)
    {
        onOwnSession(
            connection, computerId, sessionId, "resize", [] {},
            [&](ShellInfo&) {
                // The console is told at once that the resize was accepted, whatever the session's
                // state; the agent gets the new size with a later poll.
                submitResizeJob(sessionId, computerId, cols, rows);
                connection->reply(acceptedReply());
            });
    }

    void doDisconnect(const std::shared_ptr<web::IConnection>& connection, int computerId, SessionUuid sessionId,
                      const User& user, bool force)
    {
        // How a session ends depends on how far it got: removed at once, ended through the
        // disconnect job, or ended through the handshake. force matters only for another console's
        // session. Without a session the answer is 200, so a console may ask again after the end.
        std::lock_guard sessionsLock(sessionsMutex);
        auto it = sessions.find(computerId);
        if (it == sessions.end())
        {
            connection->reply(web::HttpReply::stockReply(200));
            return;
        }
        const ShellInfoPtr info = it->second;
        std::unique_lock sessionLock(info->mutex);
        logState(force ? "disconnect/force" : "disconnect", computerId, *info);

        if (info->sessionId == sessionId)
        {
            switch (info->state.index())
            {
            // The agent has no shell and no socket yet, so removing the entry is enough. The
            // connect and status jobs still queued then find no session, and submit ends them at
            // the agent's next polls.
            case Initial:
                sessionLock.unlock();
                removeSession(computerId, info);
                connection->reply(web::HttpReply::stockReply(200));
                return;
            case WaitingForAgentSocket: {
                auto& waiting = std::get<WaitingForAgentSocketState>(info->state);
                // The disconnect request joins the connect requests that are still parked, and the
                // disconnect job answers the whole list with 200 once the agent polls.
                waiting.webConnections.push_back({0, connection});
                DisconnectingState next{std::move(waiting.webConnections)};
                setState(*info, computerId, std::move(next), "user disconnect while waiting for agent socket");
                submitDisconnectJob(sessionId, computerId);
                return;
            }
            case WaitingForFrontendSocket: {
                // The teardown follows on the strand: onHandshakeEnd closes the agent's socket if
                // it still exists, writes the failed connect and removes the session. The state
                // change below finds the end already posted and adds no second one.
                signal(handshakeOf(info->state));
                setState(*info, computerId, DisconnectingState{}, "user disconnect while waiting for frontend socket");
                connection->reply(web::HttpReply::stockReply(200));
                return;
            }
            case WaitingForAuthorization:
                // The state is left as it is, because onHandshakeEnd looks in it for the console's
                // socket that it has to close.
                signal(handshakeOf(info->state));
                connection->reply(web::HttpReply::stockReply(200));
                return;
            case LiveTerminalConnected:
                // Nothing is closed here. A live terminal ends when one of its sockets goes, and
                // onSocketClosed then closes the other one, writes the record and removes the
                // session.
                connection->reply(web::HttpReply::stockReply(200));
                return;
            case LegacyConnected: {
                // The record is written now, but the console's answer waits until the agent polls
                // and takes the disconnect message.
                writeAudit(computerId, AuditOperation::RemoteDisconnect, AuditStatus::Success, user.first);
                auto& legacy = std::get<LegacyConnectedState>(info->state);
                legacy.webConnections.push_back({0, connection});
                DisconnectingState next{std::move(legacy.webConnections)};
                setState(*info, computerId, std::move(next), "user disconnect (legacy)");
                submitDisconnectJob(sessionId, computerId);
                return;
            }
            default:
                // Only DisconnectingState is left for this branch, so std::get cannot throw. The
                // request waits with the earlier ones.
                std::get<DisconnectingState>(info->state).webConnections.push_back({0, connection});
                submitDisconnectJob(sessionId, computerId);
                return;
            }
        }

        // The session belongs to another console. Without force the attempt is recorded as failed
        // and the owner's terminal is not touched.
        if (!force)
        {
            writeAudit(computerId, AuditOperation::RemoteDisconnect, AuditStatus::Failure, user.first);
            connection->reply(conflictReply(info->userName));
            return;
        }
        writeAudit(computerId, AuditOperation::RemoteDisconnect, AuditStatus::Success, user.first);
        // Sessions in the other states have no open socket to close. They are only taken out of
        // the table, and the agent's next poll for one of their jobs is turned down by submit.
        if (auto* s = std::get_if<WaitingForAuthorizationState>(&info->state))
        {
            s->agentSocket->close(closeNormal);
            s->frontendSocket->close(closeNormal);
        }
        else if (auto* live = std::get_if<LiveTerminalConnectedState>(&info->state))
        {
            live->agentSocket->close(closeNormal);
            live->frontendSocket->close(closeNormal);
        }
        else if (auto* waiting = std::get_if<WaitingForFrontendSocketState>(&info->state))
        {
            waiting->agentSocket->close(closeNormal);
        }
        reporting.info("Live terminal: terminal for '{}' on machine {} disconnected by '{}'", info->userName,
                       machineLabel(computerId), user.second);
        connection->reply(forcedCloseReply(info->userName));
        // The entry goes under the sessionsMutex held since the start, so onSocketClosed finds no
        // session afterwards and writes no second record. It takes both mutexes itself, so a
        // socket's close() must not run the close handler before it returns.
        sessionLock.unlock();
        removeSession(computerId, info);
    }

    // Under the session's mutex.
    void signal(const HandshakePtr& handshake)
    {
        // Null when the state has no handshake; there is nothing to end then.
        if (!handshake)
            return;
        handshake->signalled = true;
        finishSoon(handshake);
    }

    // The handshake's end runs later on the strand: the caller may hold the session's mutex, which the
    // end takes.
    void finishSoon(const HandshakePtr& handshake)
    {
        // exchange returns the old value: the first caller sees false and goes on, later callers
        // see true and stop. A failed token followed by a state change therefore ends the
        // handshake once.
        if (handshake->finishPosted.exchange(true))
            return;
        // The posted task owns a reference to the handshake, so it can run even when the session
        // has dropped its own.
        if (control_channel::IControlHandler* channel = control.load())
            channel->post([handshake] { handshake->finish(handshake); });
        else
            reporting.error("Live terminal: no control channel to end the handshake on");
    }

    // ----- agent output (listener thread)

    web::HttpReply doShellOutput(const web::HttpRequest& request, web::HttpRequestBodyView body)
    {
        // Takes text that an agent posted and adds it to the legacy terminal's history. The agent
        // is identified by the machine key of its request and reaches the session through the
        // computer id.
        utils::MachineKey key;
        if (body.empty() || !control_channel::getMachineKey(request, key))
        {
            reporting.error("Cannot get machine for console output");
            return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        const int computerId = machines.findOrAddMachine(key, groups::IMachineDirectory::agentPollKind)->getId();

        // Held to the end, so the session cannot leave the table between the lookup and the new
        // history entry.
        std::lock_guard sessionsLock(sessionsMutex);
        auto it = sessions.find(computerId);
        if (it == sessions.end())
            return web::replyForErrorCode(utils::ErrorCode::InvalidInput);

        std::string text;
        const std::string_view bodyText = body.text();
        try
        {
            text = utils::JsonValue::getPath(utils::JsonValue::parseTextDefault(bodyText), "shellOutput")->asString();
        }
        catch (const utils::JsonParserError& e)
        {
            if (reporting.passes(Error))
                reporting.report(Error, web::describeRequestJsonError(e, jsonSource, bodyText));
            return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        // Empty text is acknowledged but adds no entry, so it neither wakes parked requests nor
        // turns an initial session into a legacy one.
        if (text.empty())
            return web::HttpReply::stockReply(200);

        const ShellInfoPtr info = it->second;
        std::lock_guard sessionLock(info->mutex);
        // Called after the new entry has been stored. Each parked request is answered from its own
        // lastIdx: with 6 entries now, one parked with 5 gets entry 5 and one parked with 0 gets
        // all six.
        const auto answerParked = [](LegacyConnectedState& legacy) {
            for (const WebConnection& parked : legacy.webConnections)
                parked.connection->reply(terminalStatusReply(true, false, &legacy.output, parked.lastIdx));
            legacy.webConnections.clear();
        };
        // Output may arrive before a poll reports a connected shell. It then makes the session a
        // legacy terminal itself, with this text as entry 0, and the parked connect requests are
        // answered at once.
        if (auto* initial = std::get_if<InitialState>(&info->state))
        {
            LegacyConnectedState legacy{std::move(initial->webConnections), {}, {std::move(text)}, initial->autoLogout};
            setState(*info, computerId, std::move(legacy), "first agent output received");
            answerParked(std::get<LegacyConnectedState>(info->state));
        }
        else if (auto* legacy = std::get_if<LegacyConnectedState>(&info->state))
        {
            legacy->output.push_back(std::move(text));
            answerParked(*legacy);
        }
        else
        {
            // The text is dropped, but the agent still gets 200 below, as it does for stored
            // output.
            reporting.info("ShellCommander: dropping agent output in state {} (computerId={})",
                           stateNames[info->state.index()], computerId);
        }
        return web::HttpReply::stockReply(200);
    }

    // ----- live terminal sockets

    ShellSocketRouteResult doAttachAgent(const web::HttpRequest& request, const ShellSocketFactory& makeSocket)
    {
        // Prepares the agent's WebSocket before its handshake. A refusal goes back as an HTTP
        // reply; otherwise the caller gets the socket with its open and close handlers installed,
        // and onAgentOpen goes on from there.
        utils::MachineKey key;
        if (!control_channel::getMachineKey(request, key))
        {
            reporting.error("Live terminal: cannot get machine from agent websocket request");
            return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        const int computerId = machines.findOrAddMachine(key, groups::IMachineDirectory::agentPollKind)->getId();
        ShellInfoPtr info;
        {
            // The table is locked for the lookup only. The shared pointer keeps the session usable
            // below even when it is removed from the table meanwhile.
            std::lock_guard sessionsLock(sessionsMutex);
            auto it = sessions.find(computerId);
            if (it == sessions.end())
            {
                reporting.error("Live terminal: trying to attach agent websocket to non-existing session");
                return web::replyForErrorCode(utils::ErrorCode::Internal);
            }
            info = it->second;
        }
        const std::string label = key.toUtf8String();
        {
            std::lock_guard sessionLock(info->mutex);
            logState("attachAgentSocket", computerId, *info);
        }
        reporting.info("Live terminal: attaching agent websocket to session for {}", label);

        SocketPtr socket = makeSocket("agent");
        {
            std::lock_guard sessionLock(info->mutex);
            // The state changes now and not at the opening, so that during the handshake neither
            // statusJob nor doShellOutput can turn the session into a legacy one: both do so only
            // from InitialState.
            if (auto* initial = std::get_if<InitialState>(&info->state))
            {
                WaitingForAgentSocketState next{std::move(initial->webConnections)};
                setState(*info, computerId, std::move(next), "agent socket attached");
            }
            else
            {
                reporting.info("ShellCommander: agent socket attach ignored in state {} (computerId={})",
                               stateNames[info->state.index()], computerId);
            }
        }
        // The socket keeps these handlers, so they refer to it weakly; a strong reference would be
        // a cycle that keeps the socket alive. The session is held weakly too, so a late callback
        // finds nothing once it has gone.
        const std::weak_ptr<ShellInfo> weakInfo = info;
        const std::weak_ptr<IShellSocket> weakSocket = socket;
        socket->setOpenHandler([weak = weak_from_this(), computerId, label, weakInfo, weakSocket] {
            auto self = weak.lock();
            auto agentSocket = weakSocket.lock();
            if (self && agentSocket)
                self->guarded("agent socket open",
                              [&] { self->onAgentOpen(computerId, label, weakInfo, agentSocket); });
        });
        socket->setCloseHandler(
            [weak = weak_from_this(), computerId, label, weakInfo](const boost::system::error_code& error) {
                if (auto self = weak.lock())
                    self->guarded("agent socket close",
                                  [&] { self->onSocketClosed(true, computerId, label, weakInfo, nullptr, error); });
            });
        return socket;
    }

    void onAgentOpen(int computerId, const std::string& label, const std::weak_ptr<ShellInfo>& weakInfo,
                     const SocketPtr& agentSocket)
    {
        const ShellInfoPtr info = weakInfo.lock();
        if (!info)
            return;
        std::unique_lock sessionLock(info->mutex);
        // A session that was disconnected between the attach and the opening is no longer waiting,
        // and its socket is closed again.
        auto* waiting = std::get_if<WaitingForAgentSocketState>(&info->state);
        if (!waiting)
        {
            reporting.info("Live terminal: disconnecting agent socket from machine {}, connection is in invalid state",
                           label);
            agentSocket->close(closeNormal);
            return;
        }
        // The console's connect requests are answered now, with connected and supportsLiveTerminal
        // both true. The next step is the console's own socket, within the handshake time.
        answerAll(waiting->webConnections, acceptedReply(true));
        const auto handshake = std::make_shared<HandshakeSignal>();
        // finish receives the handshake as an argument, because capturing the shared pointer in
        // its own member would be a cycle that is never freed. Socket and session are captured
        // weakly for the same reason.
        handshake->finish = [weak = weak_from_this(), computerId, label, weakInfo,
                             weakSocket = std::weak_ptr<IShellSocket>(agentSocket)](const HandshakePtr& self) {
            if (auto impl = weak.lock())
                impl->guarded("live terminal handshake end",
                              [&] { impl->onHandshakeEnd(computerId, label, weakInfo, weakSocket.lock(), self); });
        };
        // Installed inside the open handler: the socket reads no message before that handler
        // returns, so the agent's first output already finds this handler.
        agentSocket->setMessageHandler([weak = weak_from_this(), weakInfo, handshake](std::string& message) {
            if (auto self = weak.lock())
                self->guarded("early agent output", [&] { self->onEarlyAgentOutput(weakInfo, handshake, message); });
        });
        setState(*info, computerId, WaitingForFrontendSocketState{agentSocket, handshake},
                 "agent socket connected, awaiting frontend");
        sessionLock.unlock();

        control_channel::IControlHandler* channel = control.load();
        if (!channel)
        {
            reporting.error("Live terminal: no control channel to time the handshake of {} on", label);
            return;
        }
        // Runs on the strand when the time is up. If the handshake has ended before, finishPosted
        // is already true and the timer does nothing, so it needs no cancelling.
        channel->postAfter(std::chrono::steady_clock::duration(handshakeTimeout.load()), [handshake] {
            if (!handshake->finishPosted.exchange(true))
                handshake->finish(handshake);
        });
    }

    // On the agent socket's thread, for the messages it reads before the relay took its place. A message that
    // raced the authorisation goes straight to the console, after the held ones.
    void onEarlyAgentOutput(const std::weak_ptr<ShellInfo>& weakInfo, const HandshakePtr& handshake,
                            std::string& message)
    {
        const ShellInfoPtr info = weakInfo.lock();
        if (!info)
            return;
        std::lock_guard sessionLock(info->mutex);
        // Set once the console is authorised. A message that was already on its way to this
        // handler then goes straight on, and the session's mutex guarantees that the held output
        // was sent before it.
        if (auto target = handshake->relayTarget.lock())
        {
            target->send(message);
            return;
        }
        // Nobody will read the output of a handshake that has ended without a console.
        if (handshake->finished)
            return;
        // The limit itself still fits. With 1,048,000 bytes held, a message of 576 bytes brings
        // the sum to 1,048,576 and is kept, while one of 577 bytes is dropped.
        if (handshake->earlyBytes + message.size() > earlyAgentOutputLimit)
        {
            if (!handshake->earlyOverflow)
                reporting.error("Live terminal: agent output before the console's authorization exceeds {} bytes; "
                                "the rest is dropped",
                                earlyAgentOutputLimit);
            handshake->earlyOverflow = true;
            return;
        }
        handshake->earlyBytes += message.size();
        handshake->earlyOutput.push_back(std::move(message));
    }

    // On the strand, once per handshake: a session that did not reach the live terminal is torn down.
    void onHandshakeEnd(int computerId, const std::string& label, const std::weak_ptr<ShellInfo>& weakInfo,
                        const SocketPtr& agentSocket, const HandshakePtr& handshake)
    {
        const ShellInfoPtr info = weakInfo.lock();
        if (!info)
            return;
        std::unique_lock sessionLock(info->mutex);
        // Tested and set under the session's mutex, so the teardown below runs at most once per
        // handshake.
        if (handshake->finished)
            return;
        handshake->finished = true;
        handshake->earlyOutput.clear();
        // The console was authorised and the handshake simply ends. onWebSocketAuthorized posts
        // this end before it changes the state but holds the mutex until afterwards, so the new
        // state is what is seen here.
        if (info->state.index() == LiveTerminalConnected)
            return;

        reporting.error("Live terminal: frontend socket didn't attach, cancelling session for {}", label);
        // Written before setState, which would hide the state that the record depends on. A
        // time-out, a failed token and a user's disconnect during the wait come through here.
        writeTeardownAudit(computerId, *info);
        if (auto* authorizing = std::get_if<WaitingForAuthorizationState>(&info->state))
        {
            reporting.error("Live terminal: did not receive authorization token in time");
            authorizing->frontendSocket->close(closePolicyViolation);
        }
        // Null when the agent's socket has already gone, since it was passed in from a weak
        // pointer.
        if (agentSocket)
            agentSocket->close(closeNormal);
        setState(*info, computerId, DisconnectingState{}, "frontend socket handshake timeout");
        // Released before sessionsMutex is taken, to keep the lock order. The entry may be
        // replaced in the gap, and removeSession then leaves the newer session alone.
        sessionLock.unlock();
        std::lock_guard sessionsLock(sessionsMutex);
        removeSession(computerId, info);
    }

    ShellSocketRouteResult doAttachFrontend(const web::HttpRequest& request, const ShellSocketFactory& makeSocket)
    {
        std::int32_t computerId = 0;
        // The console names the computer by its number in the MACHINE argument, whereas an agent
        // is recognised by its machine key.
        if (!request.getUriArgument(computerId, "MACHINE"))
        {
            reporting.error("Live terminal: cannot get machine from frontend websocket request");
            return web::replyForErrorCode(utils::ErrorCode::InvalidInput);
        }
        ShellInfoPtr info;
        {
            std::lock_guard sessionsLock(sessionsMutex);
            auto it = sessions.find(computerId);
            if (it == sessions.end())
            {
                reporting.error("Live terminal: trying to attach frontend websocket to non-existing session");
                return web::replyForErrorCode(utils::ErrorCode::Internal);
            }
            info = it->second;
        }
        {
            std::lock_guard sessionLock(info->mutex);
            logState("attachFrontendSocket", computerId, *info);
        }
        const std::string label = machineLabel(computerId);
        reporting.info("Live terminal: attaching frontend websocket to session for {}", label);

        SocketPtr socket = makeSocket("frontend");
        const std::weak_ptr<ShellInfo> weakInfo = info;
        const std::weak_ptr<IShellSocket> weakSocket = socket;
        // Shared by the open and close handlers of this one socket. onFrontendOpen sets it when it
        // turns the socket away, and the close handler then knows that the running session is not
        // to be torn down with it.
        const auto refused = std::make_shared<std::atomic<bool>>(false);
        socket->setOpenHandler([weak = weak_from_this(), computerId, label, weakInfo, weakSocket, refused] {
            auto self = weak.lock();
            auto frontendSocket = weakSocket.lock();
            if (self && frontendSocket)
                self->guarded("frontend socket open",
                              [&] { self->onFrontendOpen(computerId, label, weakInfo, frontendSocket, *refused); });
        });
        socket->setCloseHandler([weak = weak_from_this(), computerId, label, weakInfo,
                                 refused](const boost::system::error_code& error) {
            if (auto self = weak.lock())
                self->guarded("frontend socket close",
                              [&] { self->onSocketClosed(false, computerId, label, weakInfo, refused.get(), error); });
        });
        return socket;
    }

    void onFrontendOpen(int computerId, const std::string& label, const std::weak_ptr<ShellInfo>& weakInfo,
                        const SocketPtr& frontendSocket, std::atomic<bool>& refused)
    {
        const ShellInfoPtr info = weakInfo.lock();
        // The session ended while the console's handshake was going on, so there is nothing to
        // attach to.
        if (!info)
        {
            frontendSocket->close(closeNormal);
            return;
        }
        std::lock_guard sessionLock(info->mutex);
        auto* waiting = std::get_if<WaitingForFrontendSocketState>(&info->state);
        if (!waiting)
        {
            // A live terminal is never taken over by a second console socket.
            refused = true;
            reporting.info("Live terminal: a new connection attempt was detected for machine {}. The new connection "
                           "will be closed, and the previous connection will remain active.",
                           label);
            frontendSocket->close(closeNormal);
            return;
        }
        // Takes over the agent's socket and the same handshake, so the time that started when the
        // agent's socket opened keeps running. The console has what is left of it to open its
        // socket and send the token.
        WaitingForAuthorizationState next{frontendSocket, waiting->agentSocket, waiting->handshake};
        setState(*info, computerId, std::move(next), "frontend socket connected");
        reporting.info("Live terminal: connected session for {}", label);
        // Until authorisation the console's messages are read as tokens and are not passed to the
        // agent; onWebSocketAuthorized replaces this handler with the relay.
        frontendSocket->setMessageHandler([weak = weak_from_this(), computerId, weakInfo](std::string& message) {
            if (auto self = weak.lock())
                self->guarded("authorization", [&] { self->onToken(computerId, weakInfo, message); });
        });
    }

    bool authorize(const std::string& tokenText, const UserUuid& owner)
    {
        // Without an auth handler no token is accepted.
        web::RequestAuthHandler* handler = auth.load();
        if (!handler)
            return false;
        try
        {
            const jwt::Token token = jwt::Token::fromRequestText(tokenText);
            // Two conditions: the token has to grant the shell rights, and it has to belong to the
            // user who opened the session. Another user with the same rights is turned down.
            if (handler->authorizeToStatus(token, true, web::shellAccessRights()) != 200)
                return false;
            return token.getUserUuid() == owner;
        }
        catch (const std::exception&)
        {
            utils::logCaughtException(reporting, "Live terminal: cannot read the authorization token");
            return false;
        }
    }

    void onToken(int computerId, const std::weak_ptr<ShellInfo>& weakInfo, const std::string& message)
    {
        const ShellInfoPtr info = weakInfo.lock();
        if (!info)
            return;
        std::lock_guard sessionLock(info->mutex);
        // A message in a different state is ignored, for example one that arrives after the
        // handshake was cancelled.
        auto* authorizing = std::get_if<WaitingForAuthorizationState>(&info->state);
        if (!authorizing)
            return;
        if (!authorize(message, info->userId))
        {
            reporting.error("Live terminal: websocket authorization failed for computer {}", computerId);
            // The console gets no reply on the socket. The handshake's end closes both sockets and
            // removes the session.
            signal(authorizing->handshake);
            return;
        }
        onWebSocketAuthorized(computerId, *info);
        writeAudit(computerId, AuditOperation::RemoteConnect, AuditStatus::Success, info->userId);
        reporting.info("Live terminal: websocket authorization success for computer {}", computerId);
    }

    // Under the session's mutex, in WaitingForAuthorization: from here on both sockets relay verbatim.
    void onWebSocketAuthorized(int computerId, ShellInfo& info)
    {
        auto& authorizing = std::get<WaitingForAuthorizationState>(info.state);
        // Each relay holds its target weakly. Strong references would make the two sockets keep
        // each other alive, as each one stores the other's handler.
        const auto relayTo = [](const SocketPtr& target) {
            return [weakTarget = std::weak_ptr<IShellSocket>(target)](std::string& message) {
                if (auto socket = weakTarget.lock())
                    socket->send(message);
            };
        };
        HandshakeSignal& handshake = *authorizing.handshake;
        // Sent before the relay is installed, so the console sees the agent's output from its
        // beginning and in order. The session's mutex keeps onEarlyAgentOutput from adding a
        // message in between.
        for (const std::string& early : handshake.earlyOutput)
            authorizing.frontendSocket->send(early);
        handshake.earlyOutput.clear();
        handshake.earlyBytes = 0;
        // From here on a message still inside the early handler goes to the console as well,
        // instead of being held with nobody left to send it.
        handshake.relayTarget = authorizing.frontendSocket;
        authorizing.agentSocket->setMessageHandler(relayTo(authorizing.frontendSocket));
        authorizing.frontendSocket->setMessageHandler(relayTo(authorizing.agentSocket));
        signal(authorizing.handshake);
        // Copied out of the old state before setState destroys it; authorizing must not be used
        // after that call.
        LiveTerminalConnectedState next{authorizing.frontendSocket, authorizing.agentSocket};
        setState(info, computerId, std::move(next), "websocket authorized");
    }

    void onSocketClosed(bool agent, int computerId, const std::string& label, const std::weak_ptr<ShellInfo>& weakInfo,
                        const std::atomic<bool>* refused, const boost::system::error_code& error)
    {
        // Logged even when the session has gone, and the teardown below does not depend on the
        // error.
        if (!isCleanEnd(error))
            reporting.logErrorCode(error, "{}",
                                   agent ? "Live terminal: agent socket disconnected with an error"
                                         : "Live terminal: frontend socket disconnected with an error");
        const ShellInfoPtr info = weakInfo.lock();
        if (!info)
            return;
        if (agent)
            reporting.info("Live terminal: agent socket disconnected for {}", label);
        else
            reporting.info("Live terminal: frontend socket disconnected for {}", label);
        // Held to the end, as removeSession needs it, and taken before the session's mutex.
        std::lock_guard sessionsLock(sessionsMutex);
        // A session already taken out of the table (a forced disconnect, a cancelled handshake) was torn
        // down and audited by whoever removed it.
        if (auto it = sessions.find(computerId); it == sessions.end() || it->second != info)
            return;
        std::unique_lock sessionLock(info->mutex);
        // The closing socket was a second console's and had been turned away. The session belongs
        // to the first one and goes on.
        if (refused && refused->load())
            return;
        // Comes before the state changes below: a live terminal is recorded as a disconnect, an
        // earlier state as a failed connect.
        writeTeardownAudit(computerId, *info);
        if (agent)
        {
            if (auto* waiting = std::get_if<WaitingForAgentSocketState>(&info->state))
            {
                // The agent's socket ended before it opened, so the connect requests are still
                // parked. They get connected false but supportsLiveTerminal true.
                answerAll(waiting->webConnections, notConnectedReply(true));
            }
            else
            {
                // Both stay null when no console socket was attached, and there is then nobody to
                // tell.
                SocketPtr frontend;
                SocketPtr agentSocket;
                if (auto* s = std::get_if<WaitingForAuthorizationState>(&info->state))
                {
                    frontend = s->frontendSocket;
                    agentSocket = s->agentSocket;
                }
                else if (auto* live = std::get_if<LiveTerminalConnectedState>(&info->state))
                {
                    frontend = live->frontendSocket;
                    agentSocket = live->agentSocket;
                }
                if (frontend)
                {
                    // The console learns why the agent went: its close code is passed on. A socket that ended
                    // without a close frame has no code to pass, and 1005/1006 cannot be sent.
                    const std::uint16_t code = agentSocket->peerCloseCode();
                    // 1001 is passed on as 1001, while 0, 1005 and 1006 become 1000.
                    frontend->close(code != 0 && code != 1005 && code != 1006 ? code : closeNormal);
                }
            }
            setState(*info, computerId, DisconnectingState{}, "agent socket peer disconnected");
        }
        else
        {
            // The console has gone, so the agent's socket is closed in whichever state holds one.
            // It stays null in the other states.
            SocketPtr agentSocket;
            if (auto* s = std::get_if<WaitingForFrontendSocketState>(&info->state))
                agentSocket = s->agentSocket;
            else if (auto* s = std::get_if<WaitingForAuthorizationState>(&info->state))
                agentSocket = s->agentSocket;
            else if (auto* live = std::get_if<LiveTerminalConnectedState>(&info->state))
                agentSocket = live->agentSocket;
            if (agentSocket)
                agentSocket->close(closeNormal);
            setState(*info, computerId, DisconnectingState{}, "frontend socket peer disconnected");
        }
        // The local shared pointer keeps the session and its mutex alive past the removal of the
        // table's reference.
        sessionLock.unlock();
        removeSession(computerId, info);
    }
};

// The Impl is created by make_shared, since it needs a shared owner for weak_from_this(). It keeps
// references to reporting, machines and time, which therefore have to outlive it.
ShellCommanderHandler::ShellCommanderHandler(IReporting& reporting, audit_log::IActionHistoryStore* audit,
                                             groups::IMachineDirectory& machines, utils::ITimeSource& time)
    : m_impl(std::make_shared<Impl>(reporting, audit, machines, time))
{
}

// Callbacks and queued tasks hold the Impl weakly, so those that start later do nothing. One that
// is running at this moment keeps it alive until it is done.
ShellCommanderHandler::~ShellCommanderHandler() = default;

// Until a channel is set, console requests are answered as unavailable and no job is queued. The
// new pointer is used from the next load on; jobs already queued stay with the channel they were
// given to.
void ShellCommanderHandler::setControlHandler(control_channel::IControlHandler* controlHandler)
{
    m_impl->control = controlHandler;
}

// With null, tokens are refused, and a live terminal can then not get past
// WaitingForAuthorization.
void ShellCommanderHandler::setAuthHandler(web::RequestAuthHandler* authHandler)
{
    m_impl->auth = authHandler;
}

// Null turns the audit records off without affecting the sessions.
void ShellCommanderHandler::setAuditStore(audit_log::IActionHistoryStore* audit)
{
    m_impl->audit = audit;
}

// Read when an agent's socket opens, so a handshake that is already running keeps its old time.
void ShellCommanderHandler::setHandshakeTimeout(std::chrono::steady_clock::duration timeout)
{
    m_impl->handshakeTimeout = timeout.count();
}

void ShellCommanderHandler::connect(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId,
                                    User user, utils::Ticks autoLogout, bool liveTerminal)
{
    // The raw pointer is valid because postConsole runs the task only while it holds a shared
    // reference to the Impl. The connection is captured by shared pointer, so it lives until it is
    // answered or parked. The other console operations follow the same pattern.
    m_impl->postConsole(connection, [impl = m_impl.get(), connection, computerId, sessionId, user = std::move(user),
                                     autoLogout, liveTerminal] {
        impl->doConnect(connection, computerId, sessionId, user, autoLogout, liveTerminal);
    });
}

void ShellCommanderHandler::command(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId,
                                    User user, std::string command)
{
    // mutable, because the command text is moved out of the closure. That is sound only because
    // the task runs once.
    m_impl->postConsole(connection, [impl = m_impl.get(), connection, computerId, sessionId, user = std::move(user),
                                     command = std::move(command)]() mutable {
        impl->doCommand(connection, computerId, sessionId, user, std::move(command));
    });
}

void ShellCommanderHandler::output(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId,
                                   User, std::uint64_t lastIdx)
{
    // The user is not passed on, as reading output writes no audit record.
    m_impl->postConsole(connection, [impl = m_impl.get(), connection, computerId, sessionId, lastIdx] {
        impl->doOutput(connection, computerId, sessionId, lastIdx);
    });
}

void ShellCommanderHandler::resize(std::shared_ptr<web::IConnection> connection, int computerId, SessionUuid sessionId,
                                   User, int cols, int rows)
{
    m_impl->postConsole(connection, [impl = m_impl.get(), connection, computerId, sessionId, cols, rows] {
        impl->doResize(connection, computerId, sessionId, cols, rows);
    });
}

void ShellCommanderHandler::disconnect(std::shared_ptr<web::IConnection> connection, int computerId,
                                       SessionUuid sessionId, User user, bool force)
{
    // The user goes along for the audit records and, on a forced close, for the log line that
    // names who ended the terminal.
    m_impl->postConsole(connection, [impl = m_impl.get(), connection, computerId, sessionId, user = std::move(user),
                                     force] { impl->doDisconnect(connection, computerId, sessionId, user, force); });
}

ShellSocketRouteResult ShellCommanderHandler::attachAgentSocket(const web::HttpRequest& request,
                                                                const ShellSocketFactory& makeSocket)
{
    // Called directly and not through the strand, since the caller needs the socket or the refusal
    // as the return value.
    return m_impl->doAttachAgent(request, makeSocket);
}

ShellSocketRouteResult ShellCommanderHandler::attachFrontendSocket(const web::HttpRequest& request,
                                                                   const ShellSocketFactory& makeSocket)
{
    return m_impl->doAttachFrontend(request, makeSocket);
}

web::HttpReply ShellCommanderHandler::onShellOutput(const web::HttpRequest& request, web::HttpRequestBodyView body,
                                                    std::shared_ptr<web::IConnection>)
{
    return m_impl->doShellOutput(request, body);
}

void ShellCommanderHandler::stop()
{
    // Locks the table and then one session at a time, in the usual order.
    std::lock_guard sessionsLock(m_impl->sessionsMutex);
    m_impl->reporting.info("ShellCommander: stopping, dropping {} active session(s)", m_impl->sessions.size());
    for (const auto& [computerId, info] : m_impl->sessions)
    {
        std::lock_guard sessionLock(info->mutex);
        m_impl->logState("stop", computerId, *info);
    }
    // Drops the table's references without closing sockets or writing audit records. Jobs still
    // queued find no session afterwards, and socket callbacks find no entry for theirs and leave
    // early.
    m_impl->sessions.clear();
}

std::optional<int> ShellCommanderHandler::sessionState(int computerId) const
{
    std::lock_guard sessionsLock(m_impl->sessionsMutex);
    auto it = m_impl->sessions.find(computerId);
    if (it == m_impl->sessions.end())
        return std::nullopt;
    // The number is the position of the state in State, the same one that stateNames is indexed
    // with. It is a snapshot and may be out of date once the locks are released.
    std::lock_guard sessionLock(it->second->mutex);
    return static_cast<int>(it->second->state.index());
}

std::size_t ShellCommanderHandler::sessionCount() const
{
    // Counts sessions in whatever state, including those still waiting for an agent or being
    // disconnected.
    std::lock_guard sessionsLock(m_impl->sessionsMutex);
    return m_impl->sessions.size();
}

}  // namespace shell_commander
