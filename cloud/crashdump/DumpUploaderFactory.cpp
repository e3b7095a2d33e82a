#include "cloud/crashdump/DumpUploaderFactory.h"

#include "cloud/crashdump/CrashDumpSettings.h"
#include "cloud/crashdump/DummyUploader.h"
#include "cloud/crashdump/VelmorDumpUploader.h"

namespace crashdump
{

IDumpUploaderPtr createDumpUploader(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                    const std::filesystem::path& diagnosticsFolder, utils::ITimeSource& time)
{
    switch (readEnumSetting(configuration, "Common.DumpUpload", dumpUploadModeTable()))
    {
    case DumpUploadNo:
        return std::make_unique<DummyUploader>();
    case DumpUploadDebug:
        return std::make_unique<VelmorDumpUploader>(reporting, configuration, true, diagnosticsFolder, time);
    default:
        return std::make_unique<VelmorDumpUploader>(reporting, configuration, false, diagnosticsFolder, time);
    }
}

}  // namespace crashdump
