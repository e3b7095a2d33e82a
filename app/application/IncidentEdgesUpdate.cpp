#include "app/application/IncidentEdgesUpdate.h"

#include <charconv>
#include <exception>
#include <string>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/IConfigurationData.h"

namespace application
{

namespace
{

constexpr const char* kUpdateIncidentEdges = "updateIncidentEdges";

bool rebuildRequested(da::IConfigurationData& settings)
{
    const std::optional<std::string> stored = settings.getConfigValue(kUpdateIncidentEdges);
    if (!stored)
        return false;
    const std::string& value = *stored;
    long long number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    return error == std::errc() && number != 0;
}

}  // namespace

void updateIncidentEdgesWhenRequested(IReporting& reporting, da::IConfigurationData& settings,
                                      const events::IncidentGraphAreas& graph, events::IStoredEventsSource* events)
{
    try
    {
        if (!rebuildRequested(settings))
            return;
        reporting.log(Debug, "Update incident graph edges");
        events::IncidentGraphWriter writer(graph, events, utils::defaultTimeSource());
        if (writer.updateAllIncidentEdges() && settings.removeConfigValue(kUpdateIncidentEdges))
            return;
    }
    catch (const std::exception& e)
    {
        reporting.logWithException(Error, e, "Failed to update incident graph edges");
        return;
    }
    reporting.log(Error, "Failed to update incident graph edges");
}

}  // namespace application
