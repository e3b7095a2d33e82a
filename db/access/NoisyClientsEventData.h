#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace da
{

// The settings of one automatic event-filter run (section Server_AutomaticEventFilterGeneration).
struct AutomaticEventFilterConfiguration
{
    bool disabled = false;
    // Standard deviations above the clients' mean that make a client noisy.
    float clientThresholdInStdDev = 3.0F;
    std::uint64_t maximumNumberOfClients = 10;
    // Least share of a client's events a process must cause to be reported.
    float processPercentageOfEventsForClient = 0.1F;
    // Least share of a process's events an operation group needs to be filtered.
    float eventTypePercentageForProcess = 0.1F;
};

struct NoisyClientSigner
{
    std::u16string signerName;
    std::int32_t signatureType = 0;
};

// One process of a noisy client over the last day.
struct NoisyClientProcess
{
    double computerEventsShare = 0;
    std::u16string computerName;
    std::int32_t computerId = 0;
    // The process's events divided by the computer's (both at least 1).
    double moduleEventsShare = 0;
    std::int64_t processId = 0;
    // The module's path below its location (`mountPoint`, a location kind of the event model), as stored.
    std::uint32_t mountPoint = 0;
    std::u16string modulePath;
    std::u16string fileName;
    std::optional<std::u16string> optionalText4;
    std::optional<std::u16string> optionalText5;
    std::optional<NoisyClientSigner> signer;
    // Shares of the process's events: files, network, registry, HTTP, DNS.
    std::array<float, 5> operationShares{};
};

struct NoisyClientsEventData
{
    std::vector<NoisyClientProcess> entries;
};

}  // namespace da
