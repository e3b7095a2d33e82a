#include "web/settings/RemlinkRestHandler.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "web/handlers/HandlerCapabilityTelemetry.h"
#include "web/http/ErrorReplies.h"
#include "web/http/HttpReply.h"
#include "web/http/IConnection.h"
#include "web/settings/IRemoteConnectorSwitch.h"

namespace web
{

namespace
{

// The request's connection as the registration answers it, with the status it answered noted for the
// audit record.
class ObservedConnection : public IConnection
{
public:
    explicit ObservedConnection(std::shared_ptr<IConnection> inner) : m_inner(std::move(inner)) {}

    void start(int timeoutSeconds) override { m_inner->start(timeoutSeconds); }
    void reply(const HttpReply& reply) override
    {
        m_status = reply.getStatus();
        m_inner->reply(reply);
    }
    std::string remoteAddress() override { return m_inner->remoteAddress(); }
    bool isReplied() const override { return m_inner->isReplied(); }
    void setTimeoutStatus(int status) override { m_inner->setTimeoutStatus(status); }
    void replyAsync(IAsyncReply& reply) override { m_inner->replyAsync(reply); }
    void whenClosed(std::function<void()> callback) override { m_inner->whenClosed(std::move(callback)); }

    // The status of the reply sent through this object; 0 while there is none.
    int status() const noexcept { return m_status.load(); }

private:
    std::shared_ptr<IConnection> m_inner;
    std::atomic<int> m_status{0};
};

}  // namespace

RemlinkRestHandler::RemlinkRestHandler(const HandlerCapabilityTelemetry* timing, IRemoteConnectorSwitch& connector)
    : m_timing(timing), m_connector(connector)
{
}

HttpReply RemlinkRestHandler::remlinkEnable(const HttpRequest&, HttpRequestBodyView, const jwt::Token&,
                                            std::shared_ptr<IConnection> connection, AuditHandler::AuditHelper& audit)
{
    std::optional<TimingSample> sample;
    if (m_timing)
        sample.emplace(m_timing->startTimingSample("RemlinkRestHandler::remlinkEnable"));
    auto observed = std::make_shared<ObservedConnection>(std::move(connection));
    if (!m_connector.registerAgent(observed))
        return replyForErrorCode(utils::ErrorCode::Internal);
    // The registration has answered on the connection; a reply still to come is no failure to record.
    if (const int status = observed->status())
        audit.writeRecord(AuditHandler::classify(status));
    else
        audit.markWritten();
    return HttpReply::stockReply(102);
}

HttpReply RemlinkRestHandler::remlinkDisable(const HttpRequest&, HttpRequestBodyView, const jwt::Token&,
                                             std::shared_ptr<IConnection>, AuditHandler::AuditHelper&)
{
    std::optional<TimingSample> sample;
    if (m_timing)
        sample.emplace(m_timing->startTimingSample("RemlinkRestHandler::remlinkDisable"));
    m_connector.disable(true);
    return HttpReply::stockReply(200);
}

}  // namespace web
