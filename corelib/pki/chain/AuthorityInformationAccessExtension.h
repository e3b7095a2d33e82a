#pragma once

#include <cstdint>
#include <string>

#include "corelib/pki/x509/X509Extension.h"

namespace corelib
{

// Where a certificate's issuer certificate (caIssuers) and its status service (OCSP) can be found.
class AuthorityInformationAccessExtension : public X509Extension
{
public:
    static constexpr const char* kOid = "1.3.6.1.5.5.7.1.1";
    // Kinds of a location: the GeneralName tags taken.
    static constexpr std::int32_t kRfc822Name = 1;
    static constexpr std::int32_t kDnsName = 2;
    static constexpr std::int32_t kUri = 6;
    static constexpr std::int32_t kIpAddress = 7;

    struct Location
    {
        std::int32_t kind = 0;
        std::string text;
    };

    ~AuthorityInformationAccessExtension() override = default;
    bool DecodeValue() noexcept override;

    const Location& GetCaIssuers() const noexcept { return m_caIssuers; }
    const Location& GetOcsp() const noexcept { return m_ocsp; }

private:
    Location m_caIssuers;
    Location m_ocsp;
};

}  // namespace corelib
