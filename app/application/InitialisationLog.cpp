#include "app/application/InitialisationLog.h"

#include "common/reporting/IReporting.h"

namespace application
{

void logNotBuiltYet(IReporting& reporting, std::string_view name)
{
    reporting.debug("Initialisation: {} is not part of this server yet; skipped", name);
}

}  // namespace application
