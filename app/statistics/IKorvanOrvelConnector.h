#pragma once

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/statistics/DeviceDetectionStatistics.h"
#include "common/vocabulary/rights/AccessRight.h"

class KorvanOrvelConnectorError;

// The management console connector: what the application's start-up and the periodic exports use of it.
class IKorvanOrvelConnector
{
public:
    virtual ~IKorvanOrvelConnector() = default;

    // Keeps the console session alive: a ping every interval, giving up after the retries.
    virtual void startPing(int updateIntervalSeconds, int maxRetryCount) = 0;
    // The access rights of the server's console account.
    virtual std::future<std::vector<taliso::AccessRight>> getAccessRights() = 0;
    // Empty while the console has not said whether it knows the extended user access rights.
    virtual std::optional<bool> supportsExtendedUserAccessRights() = 0;
    // Sends the agents' global policy document to the console.
    virtual std::future<void> setGlobalPolicy(std::string document) = 0;

    // The futures' get() throws KorvanOrvelConnectorError when the console call failed.
    virtual std::future<void> exportDetectionStatistics(std::vector<taliso::DeviceDetectionStatistics> statistics) = 0;
    virtual std::future<void> exportDetectionStatisticsTotal(
        std::vector<taliso::DeviceDetectionStatisticsTotal> statistics) = 0;

    // Empty while the console's version is not known; else whether it accepts detection statistics.
    virtual std::optional<bool> supportsDetectionStatistics() const = 0;

    // True when the error is a transient failure the connector still tolerates (logged at Debug only).
    virtual bool isToleratedTransientFailure(const KorvanOrvelConnectorError&) { return false; }
};
