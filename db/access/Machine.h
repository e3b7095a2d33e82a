/*
 * A plain record of one computer: its identity, versions, event and alarm counts, tags and
 * isolation state. It has no behaviour of its own, and a default-constructed Machine holds defined
 * values throughout, so a reader can fill in just what it found.
 */
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <boost/uuid/uuid.hpp>

#include "common/system/OsFamily.h"
#include "db/access/LocalizedName.h"

namespace da
{

// One computer as its detail page shows it. Times are broken-down UTC; a year field of 0 is unset.
struct Machine
{
    enum class IsolationType : std::int32_t
    {
        NotIsolated = 0,
        Isolated = 1,
        IsolatedByRule = 2,
    };

    std::int32_t id = 0;
    std::string name;
    // tm_year counts from 1900, so an unset time would print as the year 1900 unless the year
    // field is tested first.
    std::tm lastEvents{};
    std::string agentVersion;
    bool removed = false;
    std::tm lastConnected{};
    std::tm lastStatusCheck{};
    bool endpoint = false;
    machine_data::OsFamily osFamily = machine_data::OsFamily::Any;
    std::int32_t osArchitecture = 0;
    std::string osVersion;
    std::string groupName;
    // Unset, rather than a UUID of zeros, when no UUID is known.
    std::optional<boost::uuids::uuid> uuid;
    std::int64_t eventsReceived = 0;
    std::int64_t eventsStored = 0;
    std::string endpointVersion;
    std::int32_t status = 0;
    std::int32_t statusScore = 0;
    std::int32_t informationalAlarms = 0;
    std::int32_t warningAlarms = 0;
    std::int32_t threatAlarms = 0;
    std::string fqdn;
    std::string description;
    std::uint32_t fileHashType = 0;
    std::vector<LocalizedName> tags;
    IsolationType isolated = IsolationType::NotIsolated;
    std::string osName;
    bool supportsNetworkIsolation = false;
};

}  // namespace da
