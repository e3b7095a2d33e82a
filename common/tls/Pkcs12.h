#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <openssl/ssl.h>

#include "common/tls/OpenSslPointers.h"

namespace utils
{
class ConfigurationManager;
class ConfiguredFile;
}  // namespace utils

namespace cert
{

// What a PKCS#12 file holds: the private key, its certificate and further certificates (may be null).
struct Pkcs12Contents
{
    EvpPkeyPtr key;
    X509Ptr certificate;
    X509StackPtr chain;
};

// Parses PKCS#12 bytes with the password (UTF-8). Every failure, a wrong password included, throws
// boost::system::system_error.
Pkcs12Contents parsePkcs12(std::string_view bytes, const std::string& password);

// Makes the file's certificate and key the context's own; with addChain the further certificates that
// are not self-issued go into the context's chain. Returns the certificate. Throws on failure, and then
// the context's certificate and key are left as they were.
X509Ptr useCertificateFromPkcs12(SSL_CTX* context, std::string_view bytes, const std::string& password, bool addChain);

// The file's key (unencrypted), certificate and, when asked for and present, further certificates as PEM.
void exportPkcs12AsPem(utils::ConfiguredFile& file, const std::string& password, std::string& keyPem,
                       std::string& certificatePem, std::string* chainPem);

// Whether the certificate in a PKCS#12 file is a wildcard certificate (see hasWildcardName). Throws when
// the file cannot be read or parsed.
bool pkcs12FileHasWildcardName(const std::string& path, const char* password);

// The one-line subject of the agent certificate the server presents to agents
// (Agent.AgentCertificateForServerConnection), loaded into `context` on the way; nothing when the
// setting names no content. Its password comes from the credential store of the configuration's role
// (the server's without a configuration), else from the configuration. Loading errors throw.
std::optional<std::string> agentCertificateSubject(const utils::ConfigurationManager* configuration, SSL_CTX* context);
// The same with the password given.
std::optional<std::string> agentCertificateSubject(const utils::ConfigurationManager* configuration, SSL_CTX* context,
                                                   const std::string& password);

}  // namespace cert
