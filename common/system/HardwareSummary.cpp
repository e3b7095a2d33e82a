#include "common/system/HardwareSummary.h"

#include "common/system/PhysicalMemory.h"
#include "common/system/ProcessorName.h"
#include "common/utils/TextConversion.h"
#include "platform/sysinfo/OperatingSystemDescription.h"

namespace machine_data
{
namespace
{

// The fixed buffer the processor's name is read into, in characters.
constexpr std::size_t kProcessorNameCapacity = 255;

}  // namespace

std::optional<HardwareSummary> readHardwareSummary(const HardwareSummarySources& sources)
{
    std::optional<std::string> caption =
        sources.osCaption ? sources.osCaption() : queryOperatingSystemProperty(u"caption");
    if (!caption)
        return std::nullopt;
    HardwareSummary summary;
    summary.osCaption = std::move(*caption);
    std::u16string name;
    const bool named = sources.processorName ? sources.processorName(name, kProcessorNameCapacity, true)
                                             : readProcessorName(name, kProcessorNameCapacity, true);
    if (named)
        summary.processorName = utils::toUtf8(name);
    summary.memoryMiB = sources.physicalMemoryMiB ? sources.physicalMemoryMiB() : readPhysicalMemoryMiB();
    return summary;
}

}  // namespace machine_data
