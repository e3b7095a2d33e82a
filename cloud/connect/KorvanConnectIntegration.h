#pragma once

#include <memory>
#include <mutex>

#include "cloud/connect/ConnectDataSuppliers.h"
#include "cloud/connect/ConnectServerSettings.h"
#include "cloud/connect/IService.h"

class IReporting;
namespace grpc
{
class Server;
}
namespace utils
{
class ConfigurationManager;
}

namespace vq::server::connect_integration
{

class IGrpcAuthenticator;
class IHeaderAuthenticator;
class IPublicApiBridge;

// The cloud connect API's gRPC server with the services that answer it through the public REST API in
// this process. The service objects and the authenticator live as long as the host; the gRPC server is
// built at each start from the same settings.
class KorvanConnectIntegration : public IService
{
public:
    KorvanConnectIntegration(IReporting& reporting, std::shared_ptr<IHeaderAuthenticator> gate,
                             ConnectDataSuppliers data, ConnectServerSettings settings,
                             std::shared_ptr<IPublicApiBridge> publicApi,
                             const utils::ConfigurationManager& configuration);
    ~KorvanConnectIntegration() override;

    KorvanConnectIntegration(const KorvanConnectIntegration&) = delete;
    KorvanConnectIntegration& operator=(const KorvanConnectIntegration&) = delete;

    void start() override;
    void stop() override;

    // The port the server listens on while it serves, else 0.
    int listeningPort() const;

private:
    struct Services;

    IReporting& m_reporting;
    ConnectServerSettings m_settings;
    std::unique_ptr<IGrpcAuthenticator> m_authenticator;
    std::shared_ptr<IPublicApiBridge> m_publicApi;
    std::unique_ptr<Services> m_services;
    mutable std::mutex m_serverLock;
    std::unique_ptr<grpc::Server> m_server;
    int m_port = 0;
};

std::unique_ptr<IService> createConnectIntegration(IReporting& reporting, std::shared_ptr<IHeaderAuthenticator> gate,
                                                   ConnectDataSuppliers data, ConnectServerSettings settings,
                                                   std::shared_ptr<IPublicApiBridge> publicApi,
                                                   const utils::ConfigurationManager& configuration);

}  // namespace vq::server::connect_integration
