#include "resmod/renderers/RendererRegistry.h"

#include "resmod/renderers/DeviceControlRenderer.h"
#include "resmod/renderers/DeviceDetailRenderer.h"
#include "resmod/renderers/FeatureChangeRenderer.h"
#include "resmod/renderers/FileActionRenderer.h"
#include "resmod/renderers/ObjectDetectionRenderer.h"

namespace resmod
{
namespace
{
const DeviceControlRenderer kDeviceControlRenderer;
const DeviceDetailRenderer kDeviceDetailRenderer;
const FeatureChangeRenderer kFeatureChangeRenderer;
const ObjectDetectionRenderer kObjectDetectionRenderer;
const FileActionRenderer kFileActionRenderer;
}  // namespace

const RecordRenderer* rendererForType(std::uint32_t recordType, const RenderOption*) noexcept
{
    // Record types without a renderer here answer "no renderer" to every record message.
    switch (recordType)
    {
    case 9:
        return &kDeviceControlRenderer;
    case 17:
        return &kDeviceDetailRenderer;
    case 18:
        return &kObjectDetectionRenderer;
    case 22:
        return &kFeatureChangeRenderer;
    case 25:
        return &kFileActionRenderer;
    default:
        return nullptr;
    }
}
}  // namespace resmod
