#pragma once

#include <cstddef>
#include <filesystem>

namespace updater
{
class UpdateDownloader;
class UpdateFileVerifier;
struct FetchedVersionFile;

// Fetches the module packages of the version file's preliminary sections ahead of their release into the folder
// "preliminary" of updfiles, where a later run that is offered the same package takes it instead of downloading it.
// A package kept already (the module's file, build and base) is not fetched again; one that does not verify as the
// package its section describes is not kept, and kept packages of builds no newer than the installed one go. The
// number of packages fetched.
std::size_t fetchPreliminaryPackages(const FetchedVersionFile& file, UpdateDownloader& downloader,
                                     const UpdateFileVerifier& verifier, const std::filesystem::path& updfiles,
                                     const std::filesystem::path& modulesFolder);

}  // namespace updater
