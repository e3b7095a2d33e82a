#include "console/connector/KorvanOrvelConnectorGrpc.h"

#include <arpa/inet.h>

#include <chrono>
#include <functional>
#include <future>
#include <set>
#include <type_traits>
#include <utility>

#include <boost/uuid/random_generator.hpp>
#include <fmt/format.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>
#include <grpcpp/support/channel_arguments.h>

#include "Microservices/TovraApi/zuvi_api.grpc.pb.h"
#include "cloud/incidents/GrpcStatusText.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/system/PhysicalDnsName.h"
#include "common/utils/Base64.h"
#include "common/utils/ITimeSource.h"
#include "common/utils/TextConversion.h"
#include "common/utils/UuidText.h"
#include "console/connector/ConsoleApiValues.h"
#include "console/connector/GrpcStatusCodeCategory.h"
#include "console/connector/KorvanOrvelConnectorGrpcError.h"
#include "console/connector/KorvanOrvelGrpcConversions.h"
#include "web/auth/TokenGenerator.h"

namespace console
{

namespace
{

using Async = tovra::TovraZuviApi::StubInterface::async_interface;

constexpr const char* kAuthenticationFailed = "KorvanOrvelConnectorGrpc: failed during user authentication";
constexpr const char* kDeserializationFailed = "KorvanOrvelConnectorGrpc: failed during message deserialization";
constexpr const char* kScope = "tovra_edrc";
constexpr std::int64_t kDyvaultDestination = 0x2A02000A;
constexpr auto kPingWait = std::chrono::seconds(5);
constexpr int kUnimplemented = 12;
constexpr int kCancelled = 1;

// The RPC of each request type: its response, its name for the log line and its callback form.
template <typename Request>
struct Rpc;

#define VQ_TOVRA_RPC(NAME)                                                                                             \
    template <>                                                                                                        \
    struct Rpc<tovra::NAME##Request>                                                                                   \
    {                                                                                                                  \
        using Response = tovra::NAME##Response;                                                                        \
        static constexpr const char* kName = #NAME;                                                                    \
        static void start(Async& async, grpc::ClientContext* context, const tovra::NAME##Request* request,             \
                          Response* response, std::function<void(grpc::Status)>&& done)                                \
        {                                                                                                              \
            async.NAME(context, request, response, std::move(done));                                                   \
        }                                                                                                              \
    };

VQ_TOVRA_RPC(GetDeviceInventory)
VQ_TOVRA_RPC(GetDeviceAlertChanges)
VQ_TOVRA_RPC(AssignDeviceTags)
VQ_TOVRA_RPC(GetUserInfo)
VQ_TOVRA_RPC(GetDetectionEventStates)
VQ_TOVRA_RPC(PublishAlerts)
VQ_TOVRA_RPC(MuteDetectionEvents)
VQ_TOVRA_RPC(PublishAudits)
VQ_TOVRA_RPC(ShutdownClients)
VQ_TOVRA_RPC(RebootClients)
VQ_TOVRA_RPC(LogoutClients)
VQ_TOVRA_RPC(ScanClients)
VQ_TOVRA_RPC(IsolateClients)
VQ_TOVRA_RPC(ReintegrateClients)
VQ_TOVRA_RPC(CreateProbelogLogOnClients)
VQ_TOVRA_RPC(GetProbelogLogsInfo)
VQ_TOVRA_RPC(GetProbelogLogsData)
VQ_TOVRA_RPC(PublishSentivarOverview)
VQ_TOVRA_RPC(PublishSentivarOverviewTotals)
VQ_TOVRA_RPC(ConfigureSentivarGlobalPolicy)
VQ_TOVRA_RPC(GetDyvaultAnalyses)
VQ_TOVRA_RPC(GetUserName)

#undef VQ_TOVRA_RPC

boost::uuids::uuid nextRequestId()
{
    thread_local boost::uuids::random_generator generator;
    return generator();
}

std::string hexOf(const google::protobuf::Message& message)
{
    std::string bytes;
    if (!message.SerializeToString(&bytes))
        return {};
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char byte : bytes)
        fmt::format_to(std::back_inserter(hex), "{:02x}", static_cast<unsigned char>(byte));
    return hex;
}

template <typename T>
std::future<T> ready(T value)
{
    std::promise<T> promise;
    promise.set_value(std::move(value));
    return promise.get_future();
}

std::future<void> readyVoid()
{
    std::promise<void> promise;
    promise.set_value();
    return promise.get_future();
}

std::string instanceName()
{
    std::u16string name;
    if (!utils::getPhysicalDnsFullyQualifiedName(name) || name.empty())
        return "unknown";
    return utils::toUtf8(name);
}

std::string withoutPadding(std::string text)
{
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

// The host part of a gRPC target: without a "dns:" scheme, a trailing port and IPv6 brackets.
std::string targetHost(std::string target)
{
    if (target.rfind("dns:", 0) == 0)
        target.erase(0, target.find_first_not_of('/', 4));
    if (!target.empty() && target.front() == '[')
        return target.substr(1, target.find(']') - 1);
    const std::size_t colon = target.find(':');
    if (colon != std::string::npos && target.find(':', colon + 1) == std::string::npos)
        target.erase(colon);
    return target;
}

// Numeric forms only: a name other than localhost is never looked up here.
bool isLoopbackHost(const std::string& host)
{
    if (host == "localhost")
        return true;
    in_addr v4{};
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::shared_ptr<grpc::Channel> createGrpcChannel(const GrpcChannelSettings& settings)
{
    grpc::ChannelArguments arguments;
    if (!settings.serviceConfigJson.empty())
        arguments.SetServiceConfigJSON(settings.serviceConfigJson);
    if (settings.maxReceiveMessageSize)
        arguments.SetMaxReceiveMessageSize(*settings.maxReceiveMessageSize);
    if (settings.maxSendMessageSize)
        arguments.SetMaxSendMessageSize(*settings.maxSendMessageSize);
    std::shared_ptr<grpc::ChannelCredentials> credentials;
    if (settings.credentials)
    {
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = settings.credentials->rootCertificates;
        tls.pem_private_key = settings.credentials->privateKey;
        tls.pem_cert_chain = settings.credentials->certificateChain;
        credentials = grpc::SslCredentials(tls);
    }
    else
        credentials = grpc::InsecureChannelCredentials();
    return grpc::CreateCustomChannel(settings.targetUri, credentials, arguments);
}

}  // namespace

struct KorvanOrvelConnectorGrpc::Channel
{
    std::shared_ptr<grpc::Channel> channel;
    std::unique_ptr<tovra::TovraZuviApi::Stub> stub;
    std::set<grpc::ClientContext*> inFlight;
};

// Counts a call object for the connector's destruction; declared first in the call, so it goes last.
struct CallLifetime
{
    std::mutex& mutex;
    std::condition_variable& ended;
    std::size_t& alive;

    CallLifetime(std::mutex& callsMutex, std::condition_variable& callsEnded, std::size_t& callsAlive)
        : mutex(callsMutex), ended(callsEnded), alive(callsAlive)
    {
        std::lock_guard lock(mutex);
        ++alive;
    }
    ~CallLifetime()
    {
        std::lock_guard lock(mutex);
        --alive;
        ended.notify_all();
    }
    struct Counter
    {
        std::mutex& mutex;
        std::condition_variable& ended;
        std::size_t& alive;
    };

    CallLifetime(const CallLifetime&) = delete;
    CallLifetime& operator=(const CallLifetime&) = delete;
};

// One call: its context, request, response and the task that runs the result handler. gRPC's completion
// callback holds the call until it has queued the completion on the connector's thread.
template <typename Request, typename Handler>
struct GrpcCall : std::enable_shared_from_this<GrpcCall<Request, Handler>>
{
    using Response = typename Rpc<Request>::Response;
    using Result = std::invoke_result_t<Handler&, const grpc::Status&, const Request&, const Response&>;

    CallLifetime lifetime;
    grpc::ClientContext context;
    Request request;
    Response response;
    std::packaged_task<Result(const grpc::Status&, const Request&, const Response&)> task;

    GrpcCall(CallLifetime::Counter counter, Request&& sent, Handler&& handler,
             const std::function<void(grpc::ClientContext&)>& initialise)
        : lifetime(counter.mutex, counter.ended, counter.alive), request(std::move(sent)), task(std::move(handler))
    {
        initialise(context);
    }
};

struct KorvanOrvelConnectorGrpc::Calls
{
    static void prepareContext(KorvanOrvelConnectorGrpc& connector, grpc::ClientContext& context,
                               const boost::uuids::uuid& requestId, const OptionalAuthentication& caller)
    {
        context.AddMetadata("taliso-request-id", utils::toUuidString(requestId));
        try
        {
            const std::string token = caller ? std::get<OneTimeTokenCredentials>(caller->credentials).token
                                             : connector.m_tokenGenerator->token(connector.m_clientCredentials, kScope);
            context.AddMetadata("vq-instance-id", connector.m_instanceId);
            context.AddMetadata("vq-run-id", connector.m_runId);
            context.AddMetadata("vq-instance-name", connector.m_instanceName);
            context.AddMetadata("grpchost", "server-api-service");
            tovra::SecurityToken security;
            security.set_server_uuid(connector.m_serverUuid);
            security.set_openid_token(token);
            context.AddMetadata("tovra_token", utils::encodeBase64(security.SerializeAsString()));
            const utils::TimePoint deadline = connector.m_time.now() + connector.m_settings.requestTimeout;
            context.set_deadline(std::chrono::time_point_cast<std::chrono::system_clock::duration>(deadline));
        }
        catch (const std::exception&)
        {
            throw KorvanOrvelConnectorGrpcError(kAuthenticationFailed);
        }
    }

    template <typename Request, typename Response>
    static void logCall(IReporting& reporting, const Request& request, const Response& response,
                        const grpc::Status& status, const boost::uuids::uuid& requestId)
    {
        if (!reporting.passes(Debug))
            return;
        reporting.debug("KorvanOrvelConnectorGrpc: {0}Request{{{1}}}->{0}Response{{{2}}}, {3}, {4}",
                        Rpc<Request>::kName, hexOf(request), hexOf(response), utils::toUuidString(requestId), status);
    }

    // The result handler of a call whose reply the converter turns into the future's value.
    template <typename Request, typename Converter>
    static auto resultHandler(KorvanOrvelConnectorGrpc& connector, Converter&& converter,
                              const boost::uuids::uuid& requestId)
    {
        using Response = typename Rpc<Request>::Response;
        return [&connector, converter = std::forward<Converter>(converter),
                requestId](const grpc::Status& status, const Request& request, const Response& response) {
            const bool logging = connector.m_settings.enableLogging;
            if (logging)
                logCall(connector.m_reporting, request, response, status, requestId);
            try
            {
                if (!status.ok())
                    throw KorvanOrvelConnectorGrpcError(static_cast<int>(status.error_code()), status.error_message());
                return converter(response);
            }
            catch (KorvanOrvelConnectorGrpcError& error)
            {
                error.setRequestId(requestId);
                throw;
            }
            catch (const std::runtime_error&)
            {
                if (!logging)
                    logCall(connector.m_reporting, request, response, status, requestId);
                throw KorvanOrvelConnectorGrpcError(kDeserializationFailed, requestId);
            }
        };
    }

    // Starts the call; the future holds what the handler returns or throws. Throws at once (and sends
    // nothing) when the context cannot be prepared or the connector is stopping.
    template <typename Request, typename Handler>
    static auto start(KorvanOrvelConnectorGrpc& connector, Request&& request, Handler&& handler,
                      const boost::uuids::uuid& requestId, const OptionalAuthentication& caller)
    {
        using Call = GrpcCall<Request, std::decay_t<Handler>>;
        auto call = std::make_shared<Call>(
            CallLifetime::Counter{connector.m_callsMutex, connector.m_callsEnded, connector.m_callsAlive},
            std::move(request), std::forward<Handler>(handler),
            [&connector, &requestId, &caller](grpc::ClientContext& context) {
                prepareContext(connector, context, requestId, caller);
            });
        auto future = call->task.get_future();
        {
            std::lock_guard lock(connector.m_callsMutex);
            if (connector.m_stopping)
                throw KorvanOrvelConnectorGrpcError(kCancelled, "KorvanOrvelConnectorGrpc: connector stopping",
                                                    requestId);
            connector.m_channel->inFlight.insert(&call->context);
        }
        GrpcTaskCompletionPolicy* policy = &connector;
        Rpc<Request>::start(*connector.m_channel->stub->async(), &call->context, &call->request, &call->response,
                            [call, policy, &connector](grpc::Status status) {
                                grpc::ClientContext* context = &call->context;
                                policy->complete([call, status = std::move(status)]() mutable {
                                    call->task(status, call->request, call->response);
                                });
                                callEnded(connector, context);
                            });
        return future;
    }

    static void callEnded(KorvanOrvelConnectorGrpc& connector, grpc::ClientContext* context)
    {
        std::lock_guard lock(connector.m_callsMutex);
        connector.m_channel->inFlight.erase(context);
        // Under the lock: the destructor may free the connector as soon as it sees the last call gone.
        connector.m_callsEnded.notify_all();
    }

    template <typename Request, typename Converter>
    static auto dispatch(KorvanOrvelConnectorGrpc& connector, Request&& request, Converter&& converter,
                         const OptionalAuthentication& caller)
    {
        const boost::uuids::uuid requestId = nextRequestId();
        return start(connector, std::move(request),
                     resultHandler<Request>(connector, std::forward<Converter>(converter), requestId), requestId,
                     caller);
    }

    template <typename Request>
    static std::future<void> dispatch(KorvanOrvelConnectorGrpc& connector, Request&& request,
                                      const OptionalAuthentication& caller)
    {
        return dispatch(
            connector, std::move(request), [](const typename Rpc<Request>::Response&) {}, caller);
    }

    // The inventory, page after page: a page token seen before or more than the page cap fails the read, so
    // that the server never takes a partial inventory for the whole (the missing computers would be removed).
    struct InventoryPages
    {
        std::promise<taliso::DevicesInventory> promise;
        taliso::DevicesInventory inventory;
        std::set<std::string> tokens;
        int pages = 0;
    };

    static void requestPage(KorvanOrvelConnectorGrpc& connector, const std::shared_ptr<InventoryPages>& pages,
                            const std::string& pageToken)
    {
        tovra::GetDeviceInventoryRequest request;
        request.set_request_tenant_uuids(true);
        request.set_page_token(pageToken);
        ++pages->pages;
        const boost::uuids::uuid requestId = nextRequestId();
        auto page = resultHandler<tovra::GetDeviceInventoryRequest>(
            connector,
            [pages](const tovra::GetDeviceInventoryResponse& reply) {
                appendDevicesInventory(reply, pages->inventory);
                return reply.next_page_token();
            },
            requestId);
        auto handler = [&connector, pages, page = std::move(page)](
                           const grpc::Status& status, const tovra::GetDeviceInventoryRequest& sent,
                           const tovra::GetDeviceInventoryResponse& reply) mutable {
            try
            {
                const std::string next = page(status, sent, reply);
                if (next.empty())
                {
                    pages->promise.set_value(std::move(pages->inventory));
                    return;
                }
                if (!pages->tokens.insert(next).second)
                    throw KorvanOrvelConnectorGrpcError("KorvanOrvelConnectorGrpc: the inventory repeats a page");
                if (pages->pages >= kMaxInventoryPages)
                    throw KorvanOrvelConnectorGrpcError("KorvanOrvelConnectorGrpc: the inventory has too many pages");
                requestPage(connector, pages, next);
            }
            catch (...)
            {
                pages->promise.set_exception(std::current_exception());
            }
        };
        start(connector, std::move(request), std::move(handler), requestId, std::nullopt);
    }
};

KorvanOrvelConnectorGrpc::KorvanOrvelConnectorGrpc(IReporting& reporting, KorvanOrvelGrpcSettings settings,
                                                   std::shared_ptr<web::TokenGenerator> tokenGenerator,
                                                   utils::ITimeSource& time)
    : m_reporting(reporting),
      m_settings(std::move(settings)),
      m_tokenGenerator(std::move(tokenGenerator)),
      m_time(time),
      m_instanceId(utils::toUuidString(m_settings.vqServerUuid)),
      m_runId(fmt::format("{:x}", m_time.now().time_since_epoch().count())),
      m_instanceName(instanceName()),
      m_serverUuid(utils::toUuidString(m_settings.serverUuid)),
      m_clientCredentials(
          withoutPadding(utils::encodeBase64(fmt::format("{}:{}", m_settings.username, m_settings.password)))),
      m_channel(std::make_unique<Channel>())
{
    if (!m_settings.channel.credentials && !isLoopbackHost(targetHost(m_settings.channel.targetUri)))
        m_reporting.error("KorvanOrvelConnectorGrpc: TalisoServer.UseTls is off, so the console's tokens travel "
                          "unencrypted to {}",
                          m_settings.channel.targetUri);
    m_channel->channel = createGrpcChannel(m_settings.channel);
    m_channel->stub = tovra::TovraZuviApi::NewStub(m_channel->channel);
}

KorvanOrvelConnectorGrpc::~KorvanOrvelConnectorGrpc()
{
    {
        std::unique_lock lock(m_callsMutex);
        m_stopping = true;
        for (grpc::ClientContext* context : m_channel->inFlight)
            context->TryCancel();
        m_callsEnded.wait(lock, [this] { return m_channel->inFlight.empty(); });
    }
    // No handler may run while the members go; the completions still queued break their promises.
    stopAndJoin();
    std::unique_lock lock(m_callsMutex);
    m_callsEnded.wait(lock, [this] { return m_callsAlive == 0; });
}

bool KorvanOrvelConnectorGrpc::ping()
{
    const auto deadline = std::chrono::time_point_cast<std::chrono::system_clock::duration>(m_time.now() + kPingWait);
    grpc_connectivity_state state = m_channel->channel->GetState(true);
    while (state != GRPC_CHANNEL_READY)
    {
        if (!m_channel->channel->WaitForStateChange(state, deadline))
            return false;
        state = m_channel->channel->GetState(true);
    }
    return true;
}

ConsoleVersion KorvanOrvelConnectorGrpc::getLibraryVersion() const
{
    return {9, 0, 0, 0};
}

std::optional<ConsoleVersion> KorvanOrvelConnectorGrpc::getServerVersion() const
{
    return ConsoleVersion{9, 0, 0, 0};
}

std::optional<int> KorvanOrvelConnectorGrpc::extendedAccessRightsLevel() const
{
    return 3;
}

bool KorvanOrvelConnectorGrpc::isGrpcConnector() const
{
    return true;
}

std::string KorvanOrvelConnectorGrpc::getConsoleUrl() const
{
    return m_settings.serverConsoleUrl;
}

utils::Ticks KorvanOrvelConnectorGrpc::getRequestTimeout() const
{
    return m_settings.requestTimeout;
}

std::future<void> KorvanOrvelConnectorGrpc::exportIncidents(std::vector<taliso::Incident>)
{
    return readyVoid();
}

std::future<taliso::DevicesInventory> KorvanOrvelConnectorGrpc::getDevicesInventory()
{
    auto pages = std::make_shared<Calls::InventoryPages>();
    std::future<taliso::DevicesInventory> future = pages->promise.get_future();
    Calls::requestPage(*this, pages, {});
    return future;
}

std::future<void> KorvanOrvelConnectorGrpc::assignDevicesTags(std::vector<boost::uuids::uuid> devices,
                                                              std::vector<std::string> tagsToAssign,
                                                              std::vector<std::string> tagsToRemove)
{
    return Calls::dispatch(*this, makeAssignDeviceTagsRequest(devices, tagsToAssign, tagsToRemove), std::nullopt);
}

std::future<std::vector<IKorvanOrvelConnector::UserUuid>> KorvanOrvelConnectorGrpc::getEnabledUsers()
{
    return ready(std::vector<UserUuid>{});
}

std::future<std::vector<taliso::Alert>> KorvanOrvelConnectorGrpc::getAlerts()
{
    return Calls::dispatch(
        *this, tovra::GetDeviceAlertChangesRequest{},
        [](const tovra::GetDeviceAlertChangesResponse& reply) { return toAlerts(reply); }, std::nullopt);
}

std::future<void> KorvanOrvelConnectorGrpc::publishAlarmLogs(std::vector<da::AlarmReportingInfo> alarms)
{
    return Calls::dispatch(*this, makePublishAlertsRequest(alarms, m_settings.vqServerDetectionEndpoint), std::nullopt);
}

std::future<void> KorvanOrvelConnectorGrpc::publishAudits(std::vector<audit_log::AuditInfo> audits)
{
    return Calls::dispatch(*this, makePublishAuditsRequest(audits, m_instanceId, m_reporting), std::nullopt);
}

std::future<std::pair<std::vector<taliso::MendrixToVqDetectionEventState>, std::int64_t>>
KorvanOrvelConnectorGrpc::getDetectionEventsState(std::int64_t lastChangeSequenceNumber)
{
    tovra::GetDetectionEventStatesRequest request;
    request.set_last_csn(lastChangeSequenceNumber);
    return Calls::dispatch(
        *this, std::move(request),
        [this](const tovra::GetDetectionEventStatesResponse& reply) {
            return toDetectionEventStates(reply, m_reporting);
        },
        std::nullopt);
}

std::future<std::vector<taliso::UserUuidNamePair>> KorvanOrvelConnectorGrpc::getUserNames(std::vector<UserUuid>)
{
    return ready(std::vector<taliso::UserUuidNamePair>{});
}

std::future<std::string> KorvanOrvelConnectorGrpc::getUserName(UserUuid user)
{
    tovra::GetUserNameRequest request;
    request.set_user_uuid(utils::toUuidString(user.uuid()));
    return Calls::dispatch(*this, std::move(request), &toUserName, std::nullopt);
}

std::future<std::vector<taliso::DyvaultInfo>> KorvanOrvelConnectorGrpc::getDyvaultReport(std::int64_t lastCsn)
{
    tovra::GetDyvaultAnalysesRequest request;
    request.set_last_csn(lastCsn);
    request.set_destination(kDyvaultDestination);
    return Calls::dispatch(
        *this, std::move(request),
        [lastCsn](const tovra::GetDyvaultAnalysesResponse& reply) {
            std::optional<std::vector<taliso::DyvaultInfo>> infos = toDyvaultInfos(reply, lastCsn);
            if (!infos)
                throw KorvanOrvelConnectorGrpcError("KorvanOrvelConnectorGrpc: failed during time conversion");
            return std::move(*infos);
        },
        std::nullopt);
}

std::future<std::vector<taliso::AdExtendedUserInfo>>
KorvanOrvelConnectorGrpc::getComputerUsersInfo(std::vector<std::string>)
{
    return ready(std::vector<taliso::AdExtendedUserInfo>{});
}

std::future<boost::uuids::uuid> KorvanOrvelConnectorGrpc::createsStaffSynchronizationServerTask(std::string,
                                                                                                std::string)
{
    return ready(boost::uuids::uuid{});
}

std::future<void> KorvanOrvelConnectorGrpc::runServerTaskNow(boost::uuids::uuid)
{
    return readyVoid();
}

std::future<void> KorvanOrvelConnectorGrpc::removeServerTask(boost::uuids::uuid)
{
    return readyVoid();
}

std::future<std::vector<taliso::ServerTaskInfo>> KorvanOrvelConnectorGrpc::getServerTasks()
{
    return ready(std::vector<taliso::ServerTaskInfo>{});
}

namespace
{

template <typename Request, typename Connector, typename Dispatch>
std::future<boost::uuids::uuid>
clientTask(Connector& connector, const IKorvanOrvelConnector::NodeUuid& computer, utils::TimePoint validUntil,
           const IKorvanOrvelConnector::OptionalAuthentication& caller, Dispatch&& dispatch)
{
    using Response = typename Rpc<Request>::Response;
    return dispatch(
        connector, makeClientTaskRequest<Request>(computer.uuid(), validUntil),
        [](const Response& reply) { return toTaskUuid(reply.task_uuid()); }, caller);
}

}  // namespace

#define VQ_TOVRA_CLIENT_TASK(OPERATION, NAME)                                                                          \
    std::future<boost::uuids::uuid> KorvanOrvelConnectorGrpc::OPERATION(                                               \
        NodeUuid computer, utils::TimePoint validUntil, OptionalAuthentication caller)                                 \
    {                                                                                                                  \
        return clientTask<tovra::NAME##Request>(                                                                       \
            *this, computer, validUntil, caller, [](auto& self, auto&& request, auto&& converter, const auto& who) {   \
                return Calls::dispatch(self, std::move(request), std::move(converter), who);                           \
            });                                                                                                        \
    }

VQ_TOVRA_CLIENT_TASK(shutdownClient, ShutdownClients)
VQ_TOVRA_CLIENT_TASK(logOutUser, LogoutClients)
VQ_TOVRA_CLIENT_TASK(rebootClient, RebootClients)
VQ_TOVRA_CLIENT_TASK(scanClient, ScanClients)
VQ_TOVRA_CLIENT_TASK(createProbelogLogOnClient, CreateProbelogLogOnClients)
VQ_TOVRA_CLIENT_TASK(isolateClient, IsolateClients)
VQ_TOVRA_CLIENT_TASK(reintegrateClient, ReintegrateClients)

#undef VQ_TOVRA_CLIENT_TASK

std::future<void>
KorvanOrvelConnectorGrpc::muteDetectionEvents(std::vector<taliso::VqToMendrixDetectionEventState> states,
                                              OptionalAuthentication caller)
{
    return Calls::dispatch(*this, makeMuteDetectionEventsRequest(states), caller);
}

std::future<std::vector<taliso::ProbelogLogInfo>>
KorvanOrvelConnectorGrpc::getProbelogLogs(NodeUuid computer, OptionalAuthentication caller)
{
    tovra::GetProbelogLogsInfoRequest request;
    request.set_device_uuid(utils::toUuidString(computer.uuid()));
    return Calls::dispatch(*this, std::move(request), &toProbelogLogInfos, caller);
}

std::future<std::string> KorvanOrvelConnectorGrpc::getProbelogLog(std::int64_t logId, OptionalAuthentication caller)
{
    tovra::GetProbelogLogsDataRequest request;
    request.add_csn_list(logId);
    return Calls::dispatch(*this, std::move(request), &toProbelogLogData, caller);
}

std::future<void> KorvanOrvelConnectorGrpc::sendWakeUpCall(NodeUuid, OptionalAuthentication)
{
    return readyVoid();
}

std::future<taliso::BasicUserInfo> KorvanOrvelConnectorGrpc::getBasicUserInfo(AuthenticationInfo credentials,
                                                                              utils::Ticks)
{
    return Calls::dispatch(*this, tovra::GetUserInfoRequest{}, &toBasicUserInfo,
                           OptionalAuthentication(std::move(credentials)));
}

std::future<taliso::UserAuthorizationInfo>
KorvanOrvelConnectorGrpc::getUserAuthorizationInfo(AuthenticationInfo credentials)
{
    tovra::GetUserInfoRequest request;
    request.set_include_access_rights_matrix(true);
    return Calls::dispatch(*this, std::move(request), &toUserAuthorizationInfo,
                           OptionalAuthentication(std::move(credentials)));
}

std::future<void>
KorvanOrvelConnectorGrpc::exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics> statistics)
{
    return Calls::dispatch(*this, makePublishSentivarOverviewRequest(statistics), std::nullopt);
}

std::future<void>
KorvanOrvelConnectorGrpc::exportDetectionStatisticsTotal(std::vector<taliso::DeviceDetectionStatisticsTotal> statistics)
{
    return Calls::dispatch(*this, makePublishSentivarOverviewTotalsRequest(statistics), std::nullopt);
}

std::future<void> KorvanOrvelConnectorGrpc::configureVqGlobalPolicy(std::string policy)
{
    tovra::ConfigureSentivarGlobalPolicyRequest request;
    request.set_policy_data(std::move(policy));
    return Calls::dispatch(*this, std::move(request), std::nullopt);
}

std::future<std::pair<std::string, utils::TimePoint>> KorvanOrvelConnectorGrpc::getOneTimeToken(UserUuid)
{
    std::promise<std::pair<std::string, utils::TimePoint>> promise;
    promise.set_exception(std::make_exception_ptr(KorvanOrvelConnectorGrpcError(
        kUnimplemented, "KorvanOrvelConnectorGrpc: the cloud console issues no one-time tokens")));
    return promise.get_future();
}

void KorvanOrvelConnectorGrpc::forgetUserSession(UserUuid) {}

bool KorvanOrvelConnectorGrpc::isTransientError(const KorvanOrvelConnectorError& error) const
{
    const std::error_code code = error.code();
    const bool transient = code.value() == 4 || code.value() == 14;
    const utils::TimePoint now = m_time.now();
    std::lock_guard lock(m_failureMutex);
    bool result = true;
    if (transient || !m_lastFailure || *m_lastFailure != code)
        m_firstOccurrence = now;
    else
        result = now - m_firstOccurrence <= m_settings.transientErrorThreshold;
    m_lastFailure = code;
    return result;
}

void KorvanOrvelConnectorGrpc::startPing(int, int)
{
    ping();
}

std::future<std::vector<taliso::AccessRight>> KorvanOrvelConnectorGrpc::getAccessRights()
{
    std::promise<std::vector<taliso::AccessRight>> promise;
    promise.set_exception(std::make_exception_ptr(KorvanOrvelConnectorGrpcError(
        kUnimplemented, "KorvanOrvelConnectorGrpc: the cloud console grants the server's rights itself")));
    return promise.get_future();
}

std::future<void> KorvanOrvelConnectorGrpc::setGlobalPolicy(std::string document)
{
    return configureVqGlobalPolicy(std::move(document));
}

std::optional<bool> KorvanOrvelConnectorGrpc::supportsDetectionStatistics() const
{
    return true;
}

std::unique_ptr<KorvanOrvelConnectorGrpc> createTovraConnector(IReporting& reporting,
                                                               const utils::ConfigurationManager& configuration,
                                                               std::shared_ptr<web::TokenGenerator> tokenGenerator,
                                                               const std::string& serverBaseUrl,
                                                               utils::ITimeSource& time)
{
    KorvanOrvelGrpcSettings settings = KorvanOrvelGrpcSettings::read(configuration, serverBaseUrl);
    reporting.debug("Creating Tovra Connector with {}", settings.toString());
    return std::make_unique<KorvanOrvelConnectorGrpc>(reporting, std::move(settings), std::move(tokenGenerator), time);
}

}  // namespace console
