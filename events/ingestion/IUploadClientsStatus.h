#pragma once

#include <cstdint>

namespace events
{

struct EvaluatedWithVersions;

// What ingestion tells the agents' status records: that a computer sent events, and which rule data it
// evaluated them with.
class IUploadClientsStatus
{
public:
    virtual ~IUploadClientsStatus() = default;
    virtual void sentEvents(std::int32_t computerId) = 0;
    virtual void setEvaluatedWith(std::int32_t computerId, const EvaluatedWithVersions& versions) = 0;
};

}  // namespace events
