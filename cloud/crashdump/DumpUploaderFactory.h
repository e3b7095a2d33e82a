#pragma once

#include <filesystem>

#include "cloud/crashdump/IDumpUploader.h"

class IReporting;
namespace utils
{
class ConfigurationManager;
}

namespace crashdump
{

// The uploader that Common.DumpUpload asks for: "No" nothing is sent, "Yes" (the default) the production
// service, "Debug" the testing service. The caller keeps it and calls start at once.
IDumpUploaderPtr createDumpUploader(IReporting& reporting, const utils::ConfigurationManager& configuration,
                                    const std::filesystem::path& diagnosticsFolder);

}  // namespace crashdump
