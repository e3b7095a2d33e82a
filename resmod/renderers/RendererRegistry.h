#pragma once

#include <cstdint>

#include "resmod/renderers/RecordRenderer.h"

namespace resmod
{
// The renderer of a record type; none for a type without one.
const RecordRenderer* rendererForType(std::uint32_t recordType, const RenderOption* options) noexcept;
}  // namespace resmod
