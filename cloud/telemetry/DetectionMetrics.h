#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/telemetry/MetricInterface.h"
#include "db/access/DetectionTelemetryInfo.h"

namespace telemetry
{

// Details of recent detections: per detection the rule, the module and process chain, the event behind it
// and the counts of the sampled range. It only renders itself, one text per detection with a process;
// merging, reading back and visiting do nothing.
class DetectionMetrics : public MetricInterface
{
public:
    DetectionMetrics(std::vector<da::DetectionTelemetryInfo> detections, std::int64_t clientsCount);

    void merge(const MetricInterface& other) override;
    std::unique_ptr<MetricInterface> clone() const override;
    const char* typeName() const override { return "DetectionMetrics"; }
    void serialize(utils::ISerializer& serializer) const override;
    bool fromJson(const utils::JsonValuePtr& value) override;
    std::vector<std::string> toJsonEntries(std::string_view name) const override;
    void accept(MetricVisitor& visitor) const override;

    const std::vector<da::DetectionTelemetryInfo>& detections() const noexcept { return m_detections; }

private:
    std::vector<da::DetectionTelemetryInfo> m_detections;
    std::int64_t m_clientsCount = 0;
};

}  // namespace telemetry
