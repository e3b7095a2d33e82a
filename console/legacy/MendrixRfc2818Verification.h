#pragma once

#include <string>
#include <utility>

#include "console/legacy/VerifyCallback.h"

class IReporting;

namespace console
{

// The console server's certificate must name the configured host itself: the host name (RFC 6125 rules,
// wildcards in the leftmost label only) or, for an address, that address.
class MendrixRfc2818Verification
{
public:
    MendrixRfc2818Verification(IReporting& reporting, std::string host)
        : m_reporting(reporting), m_host(std::move(host))
    {
    }

    // Throws std::runtime_error (a system error) for a leaf without alternative names or without a subject.
    bool operator()(bool preverified, impl::VerifyContext& context) const;

private:
    IReporting& m_reporting;
    std::string m_host;
};

}  // namespace console
