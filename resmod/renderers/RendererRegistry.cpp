#include "resmod/renderers/RendererRegistry.h"

#include "resmod/renderers/FeatureChangeRenderer.h"
#include "resmod/renderers/ObjectDetectionRenderer.h"

namespace resmod
{
namespace
{
const FeatureChangeRenderer kFeatureChangeRenderer;
const ObjectDetectionRenderer kObjectDetectionRenderer;
}  // namespace

const RecordRenderer* rendererForType(std::uint32_t recordType, const RenderOption*) noexcept
{
    // Record types without a renderer here answer "no renderer" to every record message.
    switch (recordType)
    {
    case 18:
        return &kObjectDetectionRenderer;
    case 22:
        return &kFeatureChangeRenderer;
    default:
        return nullptr;
    }
}
}  // namespace resmod
