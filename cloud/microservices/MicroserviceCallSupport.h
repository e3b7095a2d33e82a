#pragma once

// The parts of the client base that do not depend on the service: the per-client settings listener, the call
// metadata and deadline, and the back-off between attempts. Included by the clients' sources only, as it
// brings in gRPC.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include <boost/uuid/uuid.hpp>
#include <grpcpp/client_context.h>

#include "cloud/microservices/CallBackoff.h"
#include "common/config/ConfigurationManager.h"
#include "common/utils/Ticks.h"

namespace google::protobuf
{
class Message;
}  // namespace google::protobuf

namespace microservice_api
{

class OperationContext;

// The settings prefix of every client: its name in trace lines, the section whose Log and MaxWaitUntilReady it
// follows, and the "grpchost" value that routes its calls at the ingress.
struct MicroserviceClientConfig
{
    std::string logName;
    std::string configSection;
    std::string grpcHost;
};

// Follows Log and MaxWaitUntilReady of one section while the server runs; read and written under its mutex.
class MicroserviceConfigurationListener : public utils::ConfigurationManager::Listener
{
public:
    explicit MicroserviceConfigurationListener(std::string section) : m_section(std::move(section)) {}

    void onConfigurationChanged() override;
    bool logEnabled() const;
    // The attempt's deadline: MaxWaitUntilReady when set and valid, else the default bound, so that no call
    // waits without limit.
    utils::Ticks attemptDeadline() const;

    static constexpr utils::Ticks DefaultDeadline = std::chrono::seconds(60);

private:
    std::string m_section;
    mutable std::mutex m_mutex;
    bool m_logEnabled = false;
    std::optional<utils::Ticks> m_maxWaitUntilReady;
};

// Adds "grpchost", "taliso-request-id", "server_uuid" (when not nil) and "authorization" (when the token has
// text and claims) to the client context, and the deadline when one is given.
void addCallMetadata(grpc::ClientContext& client, const OperationContext& context, const std::string& grpcHost,
                     const boost::uuids::uuid& serverUuid, std::optional<utils::Ticks> deadline);

// Waits on the process-wide stop event; true when the server stops meanwhile.
bool waitForRetryOrStop(std::int64_t ticks);

// The trace text of one message: "\"full.type.Name\": {json}".
std::string messageTraceText(const google::protobuf::Message& message);

}  // namespace microservice_api
