#pragma once

// The base of every cloud microservice client, a template over the generated service class and the error type
// the retry throws. Included by the clients' sources only: it brings in gRPC and the generated stubs.

#include <memory>
#include <string>

#include <fmt/format.h>
#include <grpcpp/channel.h>
#include <grpcpp/client_context.h>
#include <grpcpp/support/status.h>

#include "cloud/incidents/GrpcStatusText.h"
#include "cloud/microservices/MicroserviceCallSupport.h"
#include "cloud/microservices/MicroserviceChannel.h"
#include "cloud/microservices/OperationContext.h"
#include "common/reporting/IReporting.h"

namespace microservice_api
{

// At most two attempts; only UNKNOWN and UNAVAILABLE are retried, after one wait that the server's stop ends.
// Throws Error when the retries are used up or the server stops during the wait.
template <typename Error, typename Attempt>
grpc::Status retryAttemptsWithBackoff(Attempt&& attempt)
{
    CallBackoff backoff;
    int failures = 0;
    for (;;)
    {
        grpc::Status status = attempt();
        if (status.error_code() != grpc::StatusCode::UNKNOWN && status.error_code() != grpc::StatusCode::UNAVAILABLE)
            return status;
        if (++failures >= 2)
            throw Error(fmt::format("Max retries exceeded, last status: {} ({})", status.error_message(),
                                    static_cast<int>(status.error_code())),
                        true);
        if (waitForRetryOrStop(backoff.nextWait()))
            throw Error("Shutdown after max backoff reached", false);
    }
}

template <typename Service, typename Error>
class IMicroserviceApi
{
public:
    using Stub = typename Service::StubInterface;
    using ConfigurationListener = MicroserviceConfigurationListener;

    IMicroserviceApi(const MicroserviceClientConfig& config, const MicroserviceChannel& channel, IReporting& reporting)
        : m_grpcHost(config.grpcHost),
          m_serverUuid(channel.serverUuid),
          m_channel(channel.channel),
          m_stub(Service::NewStub(m_channel)),
          m_reporting(reporting),
          m_logName(config.logName),
          m_listener(std::make_shared<ConfigurationListener>(config.configSection))
    {
    }

    virtual ~IMicroserviceApi() = default;

    // The factory registers it with the configuration manager, which applies the current values at once.
    std::shared_ptr<ConfigurationListener> listener() const { return m_listener; }

protected:
    virtual void prepareContext(const OperationContext& context, grpc::ClientContext& client, bool withDeadline) const
    {
        addCallMetadata(client, context, m_grpcHost, m_serverUuid,
                        withDeadline ? std::optional<utils::Ticks>(m_listener->attemptDeadline()) : std::nullopt);
    }

    bool isCallLoggingEnabled() const { return m_listener->logEnabled() && m_reporting.passes(Debug); }

    // At most two attempts; only UNKNOWN and UNAVAILABLE are retried, after one wait that the server's stop ends.
    template <typename Request, typename Response>
    grpc::Status callWithRetry(const OperationContext& context,
                               grpc::Status (Stub::*method)(grpc::ClientContext*, const Request&, Response*),
                               const Request& request, Response& response) const
    {
        return retryWithBackoff([&] {
            grpc::ClientContext client;
            prepareContext(context, client, true);
            grpc::Status status = (m_stub.get()->*method)(&client, request, &response);
            if (isCallLoggingEnabled())
                m_reporting.debug("{}: {{{}, {}, \"status\": {:jd}}}", m_logName, messageTraceText(request),
                                  messageTraceText(response), status);
            return status;
        });
    }

    template <typename Attempt>
    grpc::Status retryWithBackoff(Attempt&& attempt) const
    {
        return retryAttemptsWithBackoff<Error>(std::forward<Attempt>(attempt));
    }

    Stub& stub() const { return *m_stub; }

private:
    std::string m_grpcHost;
    boost::uuids::uuid m_serverUuid;
    std::shared_ptr<grpc::Channel> m_channel;
    std::unique_ptr<Stub> m_stub;
    IReporting& m_reporting;
    std::string m_logName;
    std::shared_ptr<ConfigurationListener> m_listener;
};

}  // namespace microservice_api
