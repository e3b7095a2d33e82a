/*
 * Serves the certificates of one directory by handing the walk to the PEM reader; next yields
 * nothing until open has succeeded, and opening again restarts the walk.
 */
#include "common/tls/SystemStoreProvider.h"

#include "common/reporting/IReporting.h"

namespace cert
{

// The reader formats the second text with path and OpenSSL text; {1} picks the latter, leaving the
// path out.
SystemStoreProvider::SystemStoreProvider(std::string directory)
    : m_directory(std::move(directory)),
      m_reader({"Failed to read certificate form system cert store: {0}",
                "Failed to read certificate form system cert store: {1}"})
{
}

bool SystemStoreProvider::open(IReporting& reporting)
{
    std::error_code error;
    m_open = m_reader.start(m_directory, error);
    if (!m_open)
        reporting.error("Failed to open system cert store");
    return m_open;
}

cert::X509Ptr SystemStoreProvider::next(IReporting& reporting)
{
    if (!m_open)
        return nullptr;
    return m_reader.next(reporting);
}

}  // namespace cert
