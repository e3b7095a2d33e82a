#pragma once

#include <future>
#include <optional>
#include <vector>

#include "app/statistics/DeviceDetectionStatistics.h"

class KorvanOrvelConnectorError;

// The management console connector as the periodic exports use it.
class IKorvanOrvelConnector
{
public:
    virtual ~IKorvanOrvelConnector() = default;

    // The futures' get() throws KorvanOrvelConnectorError when the console call failed.
    virtual std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics> statistics) = 0;
    virtual std::future<void> exportDetectionStatisticsTotal(
        std::vector<taliso::DeviceDetectionStatisticsTotal> statistics) = 0;

    // Empty while the console's version is not known; else whether it accepts detection statistics.
    virtual std::optional<bool> supportsDetectionStatistics() const = 0;

    // True when the error is a transient failure the connector still tolerates (logged at Debug only).
    virtual bool isToleratedTransientFailure(const KorvanOrvelConnectorError&) { return false; }
};
