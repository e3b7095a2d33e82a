#pragma once

#include <grpcpp/create_channel.h>
#include <grpcpp/security/credentials.h>

#include <memory>
#include <string>

#include "support/FileText.h"
#include "support/LocalTlsFiles.h"
#include "support/ScriptPeer.h"
#include "support/TempDir.h"

namespace schemastest
{

// A fake gRPC service of the schema tests: a Python script of this folder that generates its classes from the
// schema files with the build's protoc and serves over TLS on 127.0.0.1, its certificate signed by a CA made
// for the test. Ended when the object goes.
class FakeGrpcService
{
public:
    FakeGrpcService(const std::string& folderPrefix, const std::string& script)
        : m_dir(folderPrefix),
          m_tls(m_dir.path()),
          m_peer({"/usr/bin/python3", VQ_SOURCE_DIR "/tests/proto/schemas/" + script, VQ_PROTOC, VQ_SOURCE_DIR "/proto",
                  m_dir.path().string(), m_tls.certificate(), m_tls.key()})
    {
    }

    // A channel to the service that trusts the certificates of the PEM file: the test CA (tls().ca()) or another.
    std::shared_ptr<grpc::Channel> channel(const std::string& trustedPem) const
    {
        grpc::SslCredentialsOptions tls;
        tls.pem_root_certs = vqtest::readFile(trustedPem);
        return grpc::CreateChannel("127.0.0.1:" + std::to_string(m_peer.port()), grpc::SslCredentials(tls));
    }

    const vqtest::LocalTlsFiles& tls() const { return m_tls; }

private:
    vqtest::TempDir m_dir;
    vqtest::LocalTlsFiles m_tls;
    vqtest::ScriptPeer m_peer;
};

}  // namespace schemastest
