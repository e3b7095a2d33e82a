/*
 * Stores metrics by name and runs the collectors that fill them, as the common ground for clients
 * that render a payload. A derived class calls runCollectors with the collect mutex held, and the
 * collectors come back through addMetric, which takes the metrics mutex for each call. Metrics
 * under a known name are merged, not replaced.
 */
#include "cloud/telemetry/TelemetryClientBase.h"

#include "cloud/telemetry/MetricPrototypes.h"
#include "common/config/ConfigurationManager.h"
#include "common/reporting/IReporting.h"
#include "common/utils/TextConversion.h"

namespace telemetry
{

TelemetryClientBase::TelemetryClientBase(IReporting& reporting, utils::ConfigurationManager* configuration,
                                         IdentificationFunction identification)
    : ITelemetryClient(std::move(identification)),
      m_configuration(configuration),
      m_reporting(reporting),
      m_prototypes(createMetricPrototypes())
{
}

TelemetryClientBase::~TelemetryClientBase() = default;

std::size_t TelemetryClientBase::getMetricsCount() const
{
    std::lock_guard lock(m_metricsMutex);
    return m_metrics.size();
}

void TelemetryClientBase::clearMetrics()
{
    std::lock_guard lock(m_metricsMutex);
    m_metrics.clear();
}

void TelemetryClientBase::removeMetric(std::string_view name)
{
    std::lock_guard lock(m_metricsMutex);
    if (auto found = m_metrics.find(name); found != m_metrics.end())
        m_metrics.erase(found);
}

bool TelemetryClientBase::isTestingEnvironment()
{
    std::lock_guard lock(m_metricsMutex);
    // The configuration is asked once and the answer kept, so later setting changes go unnoticed.
    // Without a configuration the answer is false.
    if (!m_testingRead)
    {
        m_testingValue = m_configuration != nullptr && m_configuration->hasUncommonSettings();
        m_testingRead = true;
    }
    return m_testingValue;
}

void TelemetryClientBase::addMetric(std::string_view name, const MetricInterface& metric)
{
    std::lock_guard lock(m_metricsMutex);
    insertOrMerge(m_metrics, name, metric);
}

void TelemetryClientBase::addCollector(std::unique_ptr<ITelemetryCollector> collector)
{
    if (!collector)
        return;
    // This mutex is held while collectors run, so a collector must not add another from within
    // collect: that would lock it twice on one thread.
    std::lock_guard lock(m_collectMutex);
    m_collectors.push_back(std::move(collector));
}

// The map owns a clone, so the caller's metric can be temporary.
void TelemetryClientBase::insertOrMerge(MetricMap& metrics, std::string_view name, const MetricInterface& metric)
{
    auto found = metrics.find(name);
    if (found == metrics.end())
        metrics.emplace(std::string(name), metric.clone());
    else
        found->second->merge(metric);
}

void TelemetryClientBase::runCollectors()
{
    // The metrics mutex must be free here, because collectors take it through addMetric and
    // removeMetric.
    for (const auto& collector : m_collectors)
    {
        try
        {
            collector->collect(*this);
        }
        catch (const std::exception& e)
        {
            m_reporting.errorWithException(e, "TelemetryClient: Error while executing {}", collector->name());
        }
    }
}

std::unique_ptr<MetricInterface> TelemetryClientBase::createFromTypeName(std::string_view typeName) const
{
    for (const auto& prototype : m_prototypes)
        if (utils::equalsIgnoringAsciiCase(prototype->typeName(), typeName))
            return prototype->clone();
    return nullptr;
}

}  // namespace telemetry
