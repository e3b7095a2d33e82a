#pragma once

#include <mutex>
#include <string>

#include "common/tls/OpenSslPointers.h"
#include "common/tls/SystemStoreProvider.h"

class IReporting;

namespace telemetry
{

// The roots that telemetry connections verify their server with: the machine's and those of the configured
// folder. Reading and parsing them costs more than sending a document, and a cycle sends hundreds, so the store
// is read once and shared; it is read again as soon as a file of either folder was added, removed or rewritten,
// so that a root put in place is trusted from the next document on, as it was when every document read them.
class TelemetryTrustStore
{
public:
    // directory: the folder of further roots, empty for none.
    explicit TelemetryTrustStore(std::string directory,
                                 std::string systemDirectory = cert::SystemStoreProvider::kDefaultDirectory);

    // A reference of its own to the current store for one connection, which the caller owns (SSL_CTX_set_cert_store
    // takes it over); null when no store could be made.
    X509_STORE* acquire(IReporting& reporting);

private:
    // The names, sizes and modification times of both folders' entries: what a change of the roots changes.
    std::string listing() const;

    std::string m_directory;
    std::string m_systemDirectory;
    std::mutex m_mutex;
    std::string m_listing;
    cert::X509StorePtr m_store;
};

}  // namespace telemetry
