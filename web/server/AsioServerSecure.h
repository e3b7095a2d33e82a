#pragma once

#include <memory>

#include "web/server/AsioServerBase.h"

namespace web
{

// The HTTPS listener: one TLS context, built from the configuration, shared by all its connections.
// Building it throws CertificateError for a certificate file that does not exist and
// boost::system::system_error for every other TLS set-up failure (a wrong password included).
class AsioServerSecure : public impl::AsioServerBase
{
public:
    AsioServerSecure(IReporting& reporting, SecureListenerConfiguration configuration,
                     utils::IPeriodicScheduler* scheduler, utils::ITimeSource& time, std::string name);
    ~AsioServerSecure() override;

protected:
    std::shared_ptr<IStreamProtocol> createStream(boost::asio::io_context& socketContext) override;

private:
    struct Tls;
    std::unique_ptr<Tls> m_tls;
};

}  // namespace web
