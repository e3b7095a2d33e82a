#pragma once

#include <string>

#include "common/tls/ICertsProvider.h"
#include "common/tls/PemDirectoryReader.h"

namespace cert
{

// The machine's trusted root certificates: the PEM files of the system trust store directory.
class SystemStoreProvider : public ICertsProvider
{
public:
    static constexpr const char* kDefaultDirectory = "/etc/ssl/certs";

    explicit SystemStoreProvider(std::string directory = kDefaultDirectory);

    bool open(IReporting& reporting) override;
    cert::X509Ptr next(IReporting& reporting) override;

private:
    std::string m_directory;
    cert::PemDirectoryReader m_reader;
    bool m_open = false;
};

// The name the certificate store's callers know the machine store by.
using WindowsStoreProvider = SystemStoreProvider;

}  // namespace cert
