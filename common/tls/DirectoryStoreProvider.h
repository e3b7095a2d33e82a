#pragma once

#include <string>

#include "common/tls/ICertsProvider.h"
#include "common/tls/PemDirectoryReader.h"

namespace cert
{

// Trusted certificates from a configured directory of PEM files; its subfolder "policy" takes its place
// when it holds anything.
class DirectoryStoreProvider : public ICertsProvider
{
public:
    explicit DirectoryStoreProvider(std::string directory);

    bool open(IReporting& reporting) override;
    cert::X509Ptr next(IReporting& reporting) override;

private:
    std::string m_directory;
    cert::PemDirectoryReader m_reader;
    bool m_open = false;
};

}  // namespace cert
