#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/telemetry/ITelemetryClient.h"
#include "cloud/telemetry/MetricInterface.h"

namespace utils
{
class ConfigurationManager;
}
class IReporting;

namespace telemetry
{

// Keeps the server's own metrics by name and the collectors. Lock order: the collect mutex before the
// metrics mutex.
class TelemetryClientBase : public ITelemetryClient
{
public:
    // Metrics by name, in byte-wise name order.
    using MetricMap = std::map<std::string, std::unique_ptr<MetricInterface>, std::less<>>;

    TelemetryClientBase(IReporting& reporting, utils::ConfigurationManager* configuration,
                        IdentificationFunction identification);
    ~TelemetryClientBase() override;

    std::size_t getMetricsCount() const override;
    void clearMetrics() override;
    void removeMetric(std::string_view name) override;
    bool isTestingEnvironment() override;
    void addMetric(std::string_view name, const MetricInterface& metric) override;
    void addCollector(std::unique_ptr<ITelemetryCollector> collector) override;

protected:
    // Stores a clone under the name, or merges into the metric stored there. Caller holds the metrics mutex.
    static void insertOrMerge(MetricMap& metrics, std::string_view name, const MetricInterface& metric);
    // Runs every collector; a failing one is logged and the others still run. Caller holds the collect mutex.
    void runCollectors();
    // A fresh copy of the prototype whose type tag matches without regard to case; null when none does.
    std::unique_ptr<MetricInterface> createFromTypeName(std::string_view typeName) const;

    IReporting& reporting() const noexcept { return m_reporting; }
    utils::ConfigurationManager* configuration() const noexcept { return m_configuration; }

    mutable std::mutex m_metricsMutex;
    std::mutex m_collectMutex;
    MetricMap m_metrics;

private:
    utils::ConfigurationManager* m_configuration;
    IReporting& m_reporting;
    std::vector<std::unique_ptr<ITelemetryCollector>> m_collectors;
    std::vector<std::unique_ptr<MetricInterface>> m_prototypes;
    bool m_testingRead = false;
    bool m_testingValue = false;
};

}  // namespace telemetry
