#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <boost/uuid/uuid.hpp>

#include "common/utils/Ticks.h"

namespace da
{

// One registered webhook receiver as its row keeps it. The addresses are "host:port", where the host
// part may carry a path ("receiver/in/alerts:8443").
struct WebhooksReceiverDbRecord
{
    std::int32_t id = 0;
    std::string address;
    // Where the server introduces itself before the first event.
    std::string secondAddress;
    // Value of the receiver's hook-id request header; empty sends no header.
    std::string webhookId;
    // The last event of each stream already delivered.
    std::int32_t lastIncidentId = 0;
    std::int32_t lastAlarmId = 0;
    std::int64_t lastAlarmChangeId = 0;
    std::int64_t lastIncidentChangeId = 0;
    std::uint32_t failsCounter = 0;
    // Events per request; 0 counts as 1.
    std::uint32_t eventsPerMessage = 1;
    // Start of the current streak of failed deliveries.
    std::optional<utils::TimePoint> unavailableSince;
    // Read only by the full listing.
    bool enabled = false;
};

// One receiver to register: the event address and the introduction address.
struct WebhookAddressesData
{
    std::string host;
    std::int32_t port = 0;
    std::string secondHost;
    std::int32_t secondPort = 0;
};

// One new incident.
struct IncidentId
{
    std::int32_t incidentId = 0;
    std::int32_t groupId = 0;
    boost::uuids::uuid incidentUuid{};
    utils::TimePoint time{};
};

// One change of an incident: what its action-history row says changed.
struct IncidentObjectChange
{
    std::int64_t objectId = 0;
    std::int32_t objectType = 0;
    boost::uuids::uuid objectUuid{};
};

struct IncidentStatusChange
{
    std::int32_t status = 0;
    std::optional<std::int32_t> reason;
};

struct IncidentSeverityChange
{
    std::int32_t severity = 0;
};

using IncidentChangeDetail =
    std::variant<std::monostate, IncidentObjectChange, IncidentStatusChange, IncidentSeverityChange>;

struct IncidentUpdated
{
    std::int64_t actionHistoryId = 0;
    std::int32_t incidentId = 0;
    // An action-history operation number.
    std::uint32_t operation = 0;
    std::int32_t groupId = 0;
    boost::uuids::uuid incidentUuid{};
    IncidentChangeDetail detail;
    utils::TimePoint time{};
};

// One new detection.
struct AlarmId
{
    std::int32_t alarmId = 0;
    std::int32_t groupId = 0;
    boost::uuids::uuid alarmUuid{};
    utils::TimePoint time{};
    boost::uuids::uuid ruleGuid{};
};

// One change of a detection.
struct AlarmModificationInfo
{
    std::int64_t actionHistoryId = 0;
    std::int32_t alarmId = 0;
    std::uint32_t operation = 0;
    std::int32_t groupId = 0;
    boost::uuids::uuid alarmUuid{};
    utils::TimePoint time{};
};

}  // namespace da
