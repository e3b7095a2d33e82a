#pragma once

#include "common/tls/OpenSslPointers.h"

class IReporting;

namespace cert
{

// A source of trusted CA certificates.
class ICertsProvider
{
public:
    virtual ~ICertsProvider() = default;
    // Prepares the enumeration; false (logged) when the source cannot be read, and then next yields nothing.
    virtual bool open(IReporting& reporting) = 0;
    // The next certificate, owned by the caller; null at the end. Unreadable entries are logged and skipped.
    virtual cert::X509Ptr next(IReporting& reporting) = 0;
};

}  // namespace cert
