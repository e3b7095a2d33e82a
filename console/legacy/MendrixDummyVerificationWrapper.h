#pragma once

#include <utility>

#include "console/legacy/VerifyCallback.h"

class IReporting;

namespace console
{

// Writes the Critical line of a refusal that the settings override.
void reportDisabledFailure(IReporting& reporting);

// Verification switched off by the settings: the wrapped check still runs and logs, then its refusal is
// overridden with a Critical line.
template <typename F>
class MendrixDummyVerificationWrapper
{
public:
    MendrixDummyVerificationWrapper(IReporting& reporting, F check) : m_reporting(reporting), m_check(std::move(check))
    {
    }

    bool operator()(bool preverified, impl::VerifyContext& context) const
    {
        if (!m_check(preverified, context))
            reportDisabledFailure(m_reporting);
        return true;
    }

private:
    IReporting& m_reporting;
    F m_check;
};

}  // namespace console
