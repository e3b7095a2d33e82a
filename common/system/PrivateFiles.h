#pragma once

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace utils
{

// Files the server writes about itself (logs among them) may quote requests, paths and names; they are
// kept from the machine's other users by their own modes, not by the umask the server happened to start
// with.

// Makes the folder, and any parent it lacks, and leaves the folder itself open to its owner alone (0700);
// one that exists already loses what its group and others may do. The parents get the usual modes. False, with the error, when the
// folder cannot be made or tightened.
bool createPrivateDirectory(const std::filesystem::path& directory, std::error_code& error);

// Opens the file for appending ("a"), created with mode 0600; one that exists already loses what its group
// and others may do, where its owner allows. Null, with errno set, when it cannot be opened.
std::FILE* openPrivateFileForAppend(const std::filesystem::path& path);

}  // namespace utils
