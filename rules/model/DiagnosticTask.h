#pragma once

#include <cstdint>
#include <optional>

#include <boost/uuid/uuid.hpp>

namespace rules
{

// A diagnostic run that asked for the evaluation of a rule to be written down.
struct DiagnosticTask
{
    std::int32_t taskId = 0;
    std::optional<boost::uuids::uuid> analysisUuid;
    bool collect = false;

    friend bool operator==(const DiagnosticTask&, const DiagnosticTask&) = default;
};

}  // namespace rules
