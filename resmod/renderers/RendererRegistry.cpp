#include "resmod/renderers/RendererRegistry.h"

#include "resmod/renderers/AccountDeviceRenderer.h"
#include "resmod/renderers/AddressEventRenderer.h"
#include "resmod/renderers/AiToolDetectionRenderer.h"
#include "resmod/renderers/ApplicationActionRenderer.h"
#include "resmod/renderers/DetectionRenderer.h"
#include "resmod/renderers/DeviceControlRenderer.h"
#include "resmod/renderers/DeviceDetailRenderer.h"
#include "resmod/renderers/ExclusionRenderer.h"
#include "resmod/renderers/FeatureChangeRenderer.h"
#include "resmod/renderers/FileActionRenderer.h"
#include "resmod/renderers/LocalizedEventRenderer.h"
#include "resmod/renderers/MailLogRenderer.h"
#include "resmod/renderers/NetworkAddressRenderer.h"
#include "resmod/renderers/NetworkEventRenderer.h"
#include "resmod/renderers/NetworkObjectRenderer.h"
#include "resmod/renderers/ObjectDetectionRenderer.h"
#include "resmod/renderers/PatchEventRenderer.h"
#include "resmod/renderers/PatchRecordRenderer.h"
#include "resmod/renderers/PluginEventRenderer.h"
#include "resmod/renderers/RestoreRecordRenderer.h"
#include "resmod/renderers/RuleOperationRenderer.h"
#include "resmod/renderers/ScanLogRenderer.h"
#include "resmod/renderers/ScanStatisticsRenderer.h"
#include "resmod/renderers/ScanSummaryRenderer.h"
#include "resmod/renderers/ShortNetworkEventRenderer.h"
#include "resmod/renderers/SpamLogRenderer.h"
#include "resmod/renderers/SubmittedFileRenderer.h"
#include "resmod/renderers/UpdateEventRenderer.h"
#include "resmod/renderers/UrlCategoryRenderer.h"
#include "resmod/renderers/UrlFilterRenderer.h"
#include "resmod/renderers/VulnerabilityScanRenderer.h"

namespace resmod
{
namespace
{
const AccountDeviceRenderer kAccountDeviceRenderer;
const AddressEventRenderer kAddressEventRenderer;
const AiToolDetectionRenderer kAiToolDetectionRenderer;
const ApplicationActionRenderer kApplicationActionRenderer;
const DetectionRenderer kDetectionRenderer1(1);
const DetectionRenderer kDetectionRenderer3(3);
const DetectionRenderer kDetectionRenderer14(14);
const DeviceControlRenderer kDeviceControlRenderer;
const DeviceDetailRenderer kDeviceDetailRenderer;
const ExclusionRenderer kExclusionRenderer;
const FeatureChangeRenderer kFeatureChangeRenderer;
const ObjectDetectionRenderer kObjectDetectionRenderer;
const PatchEventRenderer kPatchEventRenderer;
const PatchRecordRenderer kPatchRecordRenderer;
const PluginEventRenderer kPluginEventRenderer;
const FileActionRenderer kFileActionRenderer;
const LocalizedEventRenderer kLocalizedEventRenderer;
const MailLogRenderer kMailLogRenderer;
const NetworkAddressRenderer kNetworkAddressRenderer;
const NetworkEventRenderer kNetworkEventRenderer;
const NetworkObjectRenderer kNetworkObjectRenderer;
const RestoreRecordRenderer kRestoreRecordRenderer;
const RuleOperationRenderer kRuleOperationRenderer;
const ScanLogRenderer kScanLogRenderer12(1);
const ScanLogRenderer kScanLogRenderer23(2);
const ScanLogRenderer kScanLogRenderer20(3);
const ScanStatisticsRenderer kScanStatisticsRenderer;
const ScanSummaryRenderer kScanSummaryRenderer;
const ShortNetworkEventRenderer kShortNetworkEventRenderer;
const SpamLogRenderer kSpamLogRenderer;
const SubmittedFileRenderer kSubmittedFileRenderer;
const UpdateEventRenderer kUpdateEventRenderer;
const UrlCategoryRenderer kUrlCategoryRenderer;
const UrlFilterRenderer kUrlFilterRenderer;
const VulnerabilityScanRenderer kVulnerabilityScanRenderer;
}  // namespace

const RecordRenderer* rendererForType(std::uint32_t recordType, const RenderOption* options) noexcept
{
    // Record types without a renderer here answer "no renderer" to every record message.
    switch (recordType)
    {
    case 1:
        return &kDetectionRenderer1;
    case 2:
        return &kPluginEventRenderer;
    case 3:
        return &kDetectionRenderer3;
    case 4:
        // Option 3 asks for the renderer of records whose endpoints are in the short form.
        if (findRenderOption(options, 3).value_or(0) != 0)
            return &kShortNetworkEventRenderer;
        return &kNetworkEventRenderer;
    case 5:
        return &kSpamLogRenderer;
    case 6:
        return &kNetworkAddressRenderer;
    case 7:
        return &kRuleOperationRenderer;
    case 8:
        return &kUrlFilterRenderer;
    case 9:
        return &kDeviceControlRenderer;
    case 10:
        return &kUrlCategoryRenderer;
    case 11:
        return &kNetworkObjectRenderer;
    case 12:
        return &kScanLogRenderer12;
    case 13:
        return &kScanStatisticsRenderer;
    case 14:
        return &kDetectionRenderer14;
    case 15:
        return &kMailLogRenderer;
    case 16:
        return &kScanSummaryRenderer;
    case 17:
        return &kDeviceDetailRenderer;
    case 18:
        return &kObjectDetectionRenderer;
    case 19:
        return &kSubmittedFileRenderer;
    case 20:
        return &kScanLogRenderer20;
    case 21:
        return &kAddressEventRenderer;
    case 22:
        return &kFeatureChangeRenderer;
    case 23:
        return &kScanLogRenderer23;
    case 24:
        return &kExclusionRenderer;
    case 25:
        return &kFileActionRenderer;
    case 26:
        return &kPatchEventRenderer;
    case 27:
        return &kApplicationActionRenderer;
    case 28:
        return &kVulnerabilityScanRenderer;
    case 29:
        return &kRestoreRecordRenderer;
    case 30:
        return &kPatchRecordRenderer;
    case 31:
        return &kUpdateEventRenderer;
    case 32:
        return &kAccountDeviceRenderer;
    case 33:
        return &kLocalizedEventRenderer;
    case 34:
        return &kAiToolDetectionRenderer;
    default:
        return nullptr;
    }
}
}  // namespace resmod
