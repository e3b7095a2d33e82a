/*
 * Runs the gRPC server of the connect API: it builds the services once, at construction, and opens
 * or closes the listener around them on start and stop. Construction chooses the authenticator,
 * and the services work through that authenticator and the public API bridge, so both must outlive
 * them. Starting settles the transport first, TLS or plain text, then binds the address and
 * registers the services. One lock guards the server and its port, so starting, stopping and
 * asking for the port may come from different threads. After a stop the same object can be started
 * again.
 */
#include "cloud/connect/KorvanConnectIntegration.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <utility>

#include <grpcpp/security/server_credentials.h>
#include <grpcpp/server.h>
#include <grpcpp/server_builder.h>

#include <fmt/format.h>

#include "cloud/connect/ApplicationsServiceImp.h"
#include "cloud/connect/DetectionGroupsServiceImpl.h"
#include "cloud/connect/DetectionsImpl.h"
#include "cloud/connect/DetectionsV2ServiceImpl.h"
#include "cloud/connect/EdrRuleExclusionsImpl.h"
#include "cloud/connect/EdrRulesImpl.h"
#include "cloud/connect/EnvelopeService.h"
#include "cloud/connect/GrpcJwtAuthenticator.h"
#include "cloud/connect/ModulesImpl.h"
#include "cloud/connect/ProcessesImpl.h"
#include "common/reporting/IReporting.h"
#include "common/tls/Pkcs12.h"

namespace vq::server::connect_integration
{

namespace
{

// Maps the setting to gRPC's request types, which combine three questions: whether a client
// certificate is asked for, whether it is required, and whether it is verified.
grpc_ssl_client_certificate_request_type certificateRequestOf(ClientVerification verification)
{
    switch (verification)
    {
    // A client may connect without a certificate, and one that it does send is not checked by
    // gRPC.
    case ClientVerification::NotRequired:
        return GRPC_SSL_REQUEST_CLIENT_CERTIFICATE_BUT_DONT_VERIFY;
    // The client must send a certificate here, but gRPC does not check who issued it.
    case ClientVerification::DoNotVerify:
        return GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_BUT_DONT_VERIFY;
    case ClientVerification::Verify:
        return GRPC_SSL_REQUEST_AND_REQUIRE_CLIENT_CERTIFICATE_AND_VERIFY;
    // Shares its result with default, so a value outside the enum asks for no certificate.
    case ClientVerification::NotRequested:
    default:
        return GRPC_SSL_DONT_REQUEST_CLIENT_CERTIFICATE;
    }
}

// Token checks are dropped only when the setting asks for it and the listener is on loopback. With
// the setting on any other address, the function logs that it is ignored and goes on to the JWT
// authenticator.
std::unique_ptr<IGrpcAuthenticator> makeAuthenticator(IReporting& reporting, const ConnectServerSettings& settings,
                                                      std::shared_ptr<IHeaderAuthenticator> gate)
{
    if (settings.disableJwtAuthentication)
    {
        if (settings.loopback)
        {
            reporting.critical("The connect API on {} admits every caller without a token "
                               "(ServerKorvanConnectGrpc.DisableJwtAuthentication); calls that change data are refused",
                               settings.listenAddress);
            // The gate is left unused in this branch. The caller is default-constructed and is
            // handed out for every call.
            return std::make_unique<AcceptEverythingAuthenticator>(ConnectCaller{});
        }
        reporting.critical("ServerKorvanConnectGrpc.DisableJwtAuthentication is ignored: the connect API listens on "
                           "{}, which is not a loopback address, and checks every caller's token",
                           settings.listenAddress);
    }
    return std::make_unique<GrpcJwtAuthenticator>(reporting, std::move(gate));
}

}  // namespace

// Holds the service objects that gRPC calls into. The envelope keeps pointers to its siblings, so
// the struct must not be copied or moved once built; it lives on the heap behind a unique_ptr and
// stays at one address.
struct KorvanConnectIntegration::Services
{
    // The suppliers arrive by value and each is moved into the one service that uses it, so none
    // may be read twice here. The authenticator, bridge and configuration are shared by reference
    // among the services.
    Services(IReporting& reporting, const IGrpcAuthenticator& authenticator, ConnectDataSuppliers data,
             const IPublicApiBridge& publicApi, const utils::ConfigurationManager& configuration)
        : rules(reporting, authenticator, publicApi, configuration),
          exclusions(reporting, authenticator, std::move(data.exclusions), publicApi, configuration),
          detectionsV2(reporting, authenticator, std::move(data.detectionsV2), publicApi, configuration),
          processes(reporting, authenticator, std::move(data.processes), publicApi, configuration),
          detections(reporting, authenticator, std::move(data.detections), publicApi, configuration),
          modules(reporting, authenticator, std::move(data.modules), publicApi, configuration),
          detectionGroups(reporting, authenticator, std::move(data.detectionGroups), publicApi, configuration),
          envelope(reporting, internal::EnvelopeTargets{&rules, &exclusions, &detectionsV2, &processes, &detections,
                                                        &modules, &detectionGroups})
    {
    }

    internal::EdrRulesImpl rules;
    internal::EdrRuleExclusionsImpl exclusions;
    internal::DetectionsV2ServiceImpl detectionsV2;
    internal::ProcessesImpl processes;
    internal::DetectionsImpl detections;
    internal::ModulesImpl modules;
    internal::DetectionGroupsServiceImpl detectionGroups;
    // Takes none of the shared dependencies and is not among the envelope's targets.
    internal::ApplicationsServiceImp applications;
    // Made last: it reaches the services above.
    internal::EnvelopeService envelope;
};

// The initialisers depend on each other: the authenticator reads m_settings because the parameter
// has been moved from, and the services take references to *m_authenticator and *m_publicApi.
// Members are initialised in the order of their declaration, so the class must declare them in
// this order. The bridge must not be null, as it is dereferenced here.
KorvanConnectIntegration::KorvanConnectIntegration(IReporting& reporting, std::shared_ptr<IHeaderAuthenticator> gate,
                                                   ConnectDataSuppliers data, ConnectServerSettings settings,
                                                   std::shared_ptr<IPublicApiBridge> publicApi,
                                                   const utils::ConfigurationManager& configuration)
    : m_reporting(reporting),
      m_settings(std::move(settings)),
      m_authenticator(makeAuthenticator(reporting, m_settings, std::move(gate))),
      m_publicApi(std::move(publicApi)),
      m_services(std::make_unique<Services>(reporting, *m_authenticator, std::move(data), *m_publicApi, configuration))
{
}

KorvanConnectIntegration::~KorvanConnectIntegration()
{
    // The server holds plain pointers to the services, so it has to be shut down before the
    // members are destroyed. After an earlier stop this does nothing.
    stop();
}

void KorvanConnectIntegration::start()
{
    std::lock_guard lock(m_serverLock);
    // Makes a second start harmless. After a failed start m_server is empty, so a later call tries
    // again from the beginning.
    if (m_server)
        return;
    // Plain text on a loopback address passes without a word, since the tokens do not leave the
    // machine.
    if (!m_settings.useTls && !m_settings.loopback)
    {
        // The callers' bearer tokens would cross the network in clear: only the operator's explicit word
        // opens such a listener.
        if (!m_settings.allowPlainTextFromRemoteHosts)
            throw std::runtime_error(
                fmt::format("The connect API refuses to listen in plain text on {}, which is not a loopback "
                            "address; give ServerKorvanConnectGrpc.addrUri the https scheme or set "
                            "ServerKorvanConnectGrpc.AllowPlainTextFromRemoteHosts",
                            m_settings.listenAddress));
        m_reporting.info("Warning: the connect API listens in plain text on {}, which is not a loopback address "
                         "(ServerKorvanConnectGrpc.AllowPlainTextFromRemoteHosts): bearer tokens cross the network "
                         "in clear",
                         m_settings.listenAddress);
    }
    std::shared_ptr<grpc::ServerCredentials> credentials;
    if (m_settings.useTls)
    {
        // A missing certificate is logged and start() returns normally, whereas one that is
        // configured but cannot be read throws further down.
        if (!m_settings.certificate)
        {
            m_reporting.error("The connect API is not served: TLS needs ServerKorvanConnectGrpc.CertificateFile or "
                              "Server.CertificateFileForWeb");
            return;
        }
        grpc::SslServerCredentialsOptions options(certificateRequestOf(m_settings.clientVerification));
        std::string key;
        std::string certificate;
        std::string chain;
        // Throws when the container cannot be read with its password: a configuration to mend, not to skip.
        cert::exportPkcs12AsPem(*m_settings.certificate, m_settings.certificatePassword, key, certificate, &chain);
        // Only a message: the start goes on, and the listener opens with an empty set of roots.
        if (m_settings.clientVerification == ClientVerification::Verify && chain.empty())
            m_reporting.error("ServerKorvanConnectGrpc.clientVerification is Verify, but the certificate container "
                              "holds no CA certificate to verify clients against: no client can connect");
        // The order in the pair is fixed by gRPC: private key first, then certificate.
        options.pem_key_cert_pairs.push_back({std::move(key), std::move(certificate)});
        // The CA certificates from the container serve as the roots against which client
        // certificates are verified; they are not added to the certificate that the server
        // presents.
        options.pem_root_certs = std::move(chain);
        credentials = grpc::SslServerCredentials(options);
    }
    else
    {
        // Reached only for a loopback address or when plain text from remote hosts has been
        // allowed, as checked above.
        credentials = grpc::InsecureServerCredentials();
    }
    grpc::ServerBuilder builder;
    // gRPC shares a port among processes by default: another process on the same address would take part of
    // the calls. The address must be this server's alone, and a taken one fails the start.
    builder.AddChannelArgument(GRPC_ARG_ALLOW_REUSEPORT, 0);
    // AddListeningPort only records the address of this variable. BuildAndStart writes the bound
    // port into it, so it must stay in scope until then, and it remains 0 when binding fails.
    int port = 0;
    builder.AddListeningPort(m_settings.listenAddress, credentials, &port);
    // The builder keeps the pointers without taking ownership, so m_services must outlive the
    // server.
    builder.RegisterService(&m_services->rules);
    builder.RegisterService(&m_services->exclusions);
    builder.RegisterService(&m_services->detectionsV2);
    builder.RegisterService(&m_services->processes);
    builder.RegisterService(&m_services->detections);
    builder.RegisterService(&m_services->modules);
    builder.RegisterService(&m_services->detectionGroups);
    builder.RegisterService(&m_services->applications);
    builder.RegisterService(&m_services->envelope);
    m_server = builder.BuildAndStart();
    // Either sign counts as failure: no server object, or no bound port.
    if (!m_server || port == 0)
    {
        // Leaves m_server empty, which is what lets a later start() try again and makes stop() a
        // no-op.
        m_server.reset();
        m_reporting.error("The connect API cannot listen on {}; it is not served until the next start",
                          m_settings.listenAddress);
        return;
    }
    // Kept from the bind and not taken from the settings: if the address asks for port 0, the
    // system picks a free one and this is the only record of it.
    m_port = port;
    m_reporting.info("The connect API listens on {}", m_settings.listenAddress);
}

// The lock is held until the last call has ended, so start() and listeningPort() from other
// threads wait meanwhile. A service handler must not call any of the three: during a stop it would
// wait for the lock while the stop waits for the handler.
void KorvanConnectIntegration::stop()
{
    std::lock_guard lock(m_serverLock);
    if (!m_server)
        return;
    // Without a deadline: the calls in progress end first.
    m_server->Shutdown();
    // Returns once the shutdown is complete; only then may the server be destroyed.
    m_server->Wait();
    // Clearing the server and the port returns the object to its state before the first start.
    m_server.reset();
    m_port = 0;
}

// Gives 0 while nothing is being served, which covers the time before a start, after a failed one
// and after a stop.
int KorvanConnectIntegration::listeningPort() const
{
    std::lock_guard lock(m_serverLock);
    return m_port;
}

// Only builds the object and does not listen yet; the caller has to call start(). The reporting
// and configuration references must stay valid for as long as the returned service.
std::unique_ptr<IService> createConnectIntegration(IReporting& reporting, std::shared_ptr<IHeaderAuthenticator> gate,
                                                   ConnectDataSuppliers data, ConnectServerSettings settings,
                                                   std::shared_ptr<IPublicApiBridge> publicApi,
                                                   const utils::ConfigurationManager& configuration)
{
    return std::make_unique<KorvanConnectIntegration>(reporting, std::move(gate), std::move(data), std::move(settings),
                                                      std::move(publicApi), configuration);
}

}  // namespace vq::server::connect_integration
