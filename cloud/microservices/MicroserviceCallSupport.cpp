/*
 * Holds what a client call needs besides the service itself: live settings, the headers and
 * deadline of one attempt, the wait before a retry and the trace text. Configuration changes reach
 * the listener through its callback, and calls read the values under the same mutex. The client
 * base asks for the deadline before each attempt, so a changed setting applies from the next
 * attempt on.
 */
#include "cloud/microservices/MicroserviceCallSupport.h"

#include <google/protobuf/message.h>
#include <google/protobuf/util/json_util.h>

#include <fmt/format.h>

#include "cloud/microservices/OperationContext.h"
#include "common/threads/StopEvent.h"
#include "common/utils/DurationText.h"
#include "common/utils/UuidText.h"

namespace microservice_api
{

void MicroserviceConfigurationListener::onConfigurationChanged()
{
    const auto* manager = configurationManager();
    if (!manager)
        return;
    const bool log = manager->getBool(m_section, "Log", false);
    std::optional<utils::Ticks> maxWait;
    if (const auto text = manager->findString(m_section, "MaxWaitUntilReady"))
    {
        // Text that does not parse leaves maxWait empty, so attemptDeadline falls back to 60
        // seconds rather than keeping the earlier value.
        utils::Ticks parsed{};
        if (utils::parseDuration(*text, parsed))
            maxWait = parsed;
    }
    // Reading and parsing are done by now, so readers wait only for two assignments.
    std::lock_guard lock(m_mutex);
    m_logEnabled = log;
    m_maxWaitUntilReady = maxWait;
}

bool MicroserviceConfigurationListener::logEnabled() const
{
    std::lock_guard lock(m_mutex);
    return m_logEnabled;
}

utils::Ticks MicroserviceConfigurationListener::attemptDeadline() const
{
    std::lock_guard lock(m_mutex);
    return m_maxWaitUntilReady.value_or(DefaultDeadline);
}

// The deadline is a length of time counted from this call. With 60 seconds, a retried call can
// take two such attempts plus the wait between them.
void addCallMetadata(grpc::ClientContext& client, const OperationContext& context, const std::string& grpcHost,
                     const boost::uuids::uuid& serverUuid, std::optional<utils::Ticks> deadline)
{
    client.AddMetadata("grpchost", grpcHost);
    client.AddMetadata("taliso-request-id", context.requestId());
    if (!serverUuid.is_nil())
        client.AddMetadata("server_uuid", utils::toUuidString(serverUuid));
    if (!context.rawToken().empty() && context.tokenHasClaims())
        client.AddMetadata("authorization", fmt::format("Bearer {}", context.rawToken()));
    // gRPC holds a deadline against the real clock, whatever time source the caller runs on.
    if (deadline)
        client.set_deadline(std::chrono::system_clock::now() +
                            std::chrono::duration_cast<std::chrono::system_clock::duration>(*deadline));
}

bool waitForRetryOrStop(std::int64_t ticks)
{
    return utils::getStopEvent().waitFor(ticks);
}

std::string messageTraceText(const google::protobuf::Message& message)
{
    google::protobuf::util::JsonPrintOptions options;
    options.add_whitespace = false;
    options.always_print_primitive_fields = true;
    std::string json;
    // A failed conversion still gives a complete entry, such as "a.B": null.
    if (!google::protobuf::util::MessageToJsonString(message, &json, options).ok())
        json = "null";
    return fmt::format("\"{}\": {}", message.GetDescriptor()->full_name(), json);
}

}  // namespace microservice_api
