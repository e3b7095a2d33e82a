#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace telemetry
{

// How large and how busy the server's database is, for the product telemetry; handed over zeroed and
// filled by the data access.
struct VQMetrics
{
    static constexpr std::size_t kDetectionTypes = 7;
    static constexpr std::size_t kSeverities = 4;
    static constexpr std::size_t kNotificationTypes = 14;
    static constexpr std::size_t kNotificationStatuses = 7;

    std::int64_t modules = 0;
    std::int64_t dlls = 0;
    std::int64_t executedModules = 0;
    std::int64_t clients = 0;
    std::int64_t ruleFamilies = 0;
    std::int64_t exclusions = 0;
    std::int64_t eventFilters = 0;
    std::int64_t detectionsPerClientPerDay = 0;
    std::int64_t detections = 0;
    std::int64_t resolvedDetections = 0;
    std::int64_t networkTrafficPerClient = 0;
    std::int64_t blockedHashes = 0;
    std::int64_t cleanedHashes = 0;
    // By detection type: unknown, rule, blocked executable, antivirus, firewall, HIPS, blocked URL.
    std::array<std::int64_t, kDetectionTypes> detectionsByType{};
    // By severity: unknown, information, warning, threat.
    std::array<std::int64_t, kSeverities> detectionsBySeverity{};
    // By notification type, then by notification status, as the notifications number them.
    std::array<std::array<std::int64_t, kNotificationStatuses>, kNotificationTypes> notifications{};
    std::int64_t newRulesMinimalSeverityScore = 0;
    std::int64_t eventsAndProcessesStorageDays = 0;
    std::int64_t alarmsAndModulesStorageDays = 0;
    double automaticIncidentsPerClientPerDay = 0.0;
};

}  // namespace telemetry
