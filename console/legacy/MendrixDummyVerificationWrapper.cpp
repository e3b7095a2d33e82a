/*
 * Writes one Critical line about a failed but disabled certificate validation, provided the
 * reporter's level admits Critical messages.
 */
#include "console/legacy/MendrixDummyVerificationWrapper.h"

#include "common/reporting/IReporting.h"

namespace console
{

void reportDisabledFailure(IReporting& reporting)
{
    if (reporting.level() <= Critical)
        reporting.report(Critical, "Certificate validation has failed and is disabled, check configuration if is "
                                   "intended");
}

}  // namespace console
