#pragma once

#include <string>

struct stack_st_X509;

namespace corelib
{

// The runtime's default verifier of TLS peers: the chain (leaf first) must lead to a trusted root, and a
// given host name or IP address must match the leaf, or the peer is refused. The roots are the system's
// (/etc/ssl/certs) unless a PEM file of roots is given; with besideSystemRoots the given PEM file or folder of
// roots is trusted in addition to the system's.
class TlsChainVerifier
{
public:
    explicit TlsChainVerifier(std::string rootsFile = std::string(), bool besideSystemRoots = false);

    // An empty host checks only the chain.
    bool verify(stack_st_X509* chain, const std::string& host) const;

private:
    std::string m_rootsFile;
    bool m_besideSystemRoots;
};

}  // namespace corelib
