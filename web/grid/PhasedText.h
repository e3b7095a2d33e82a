#pragma once

#include <string>

#include "web/grid/SessionPhase.h"

namespace json_generator
{

// An SQL text of `queries.cfg` in three parts: the base, and the parts added in the select phases
// (2, 4, 5) and in the fetch phase (3).
struct PhasedText
{
    std::string base;
    std::string selectPart;
    std::string fetchPart;

    // The base, one space and the phase's part, trimmed; empty in phases other than 2 to 5.
    std::string text(SessionPhase phase) const;
    // The base or the phase's part is not empty; false in phases other than 2 to 5.
    bool present(SessionPhase phase) const noexcept;
    // Any of the three strings is not empty.
    bool any() const noexcept { return !base.empty() || !selectPart.empty() || !fetchPart.empty(); }
    // The part of the phase (select part for 2, 4 and 5, fetch part for 3); null in other phases.
    const std::string* part(SessionPhase phase) const noexcept;
    std::string* part(SessionPhase phase) noexcept;

    bool operator==(const PhasedText&) const = default;
};

}  // namespace json_generator
