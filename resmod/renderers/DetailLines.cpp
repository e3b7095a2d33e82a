/*
 * Serializes line tables through the common finishDetails, with the cell count fixed at one.
 */
#include "resmod/renderers/DetailLines.h"

#include "resmod/renderers/RendererTexts.h"

namespace resmod
{
std::uint32_t finishDetailLines(const DetailLines& lines, std::uint8_t* out, std::uint64_t capacity) noexcept
{
    return finishDetails(lines.table(), out, capacity, 1);
}
}  // namespace resmod
