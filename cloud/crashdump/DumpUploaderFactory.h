#pragma once

#include <filesystem>

#include "cloud/crashdump/IDumpUploader.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
class ITimeSource;
}  // namespace utils

namespace crashdump
{

// The uploader that Common.DumpUpload asks for: "No" nothing is sent, "Yes" (the default) the production
// service, "Debug" the testing service. The caller keeps it and calls start at once; time outlives it.
IDumpUploaderPtr createDumpUploader(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                    const std::filesystem::path& diagnosticsFolder, utils::ITimeSource& time);

}  // namespace crashdump
