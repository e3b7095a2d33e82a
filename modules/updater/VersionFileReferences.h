#pragma once

#include <string>

namespace updater
{
class UpdateDownloader;
class UpdateFileVerifier;
struct FetchedVersionFile;

// A module section of a version file may only name another version file ("ver"), which holds the section in
// full. Each such file (at most a few per run) is fetched and, when it verifies like the main one, the section is
// taken from it with its addresses made absolute against the folder it came from; a section the other file
// carries inline comes along. A reference that cannot be fetched or does not verify is left out, and the run goes
// on without it. The texts of the referenced files are returned one after the other, for "lastupd.ver".
std::string resolveVersionFileReferences(FetchedVersionFile& file, UpdateDownloader& downloader,
                                         const UpdateFileVerifier& verifier);

}  // namespace updater
