#include "resmod/renderers/RendererRegistry.h"

namespace resmod
{
const RecordRenderer* rendererForType(std::uint32_t, const RenderOption*) noexcept
{
    // The record types' renderers join this registry with their layouts; until then no type has one.
    return nullptr;
}
}  // namespace resmod
