#pragma once

#include <cstddef>
#include <filesystem>

namespace entry
{

// Makes the list of deletions and moves kept for the next start (a file in the data folder) the process's,
// and with carryOut set first carries out what earlier runs recorded there. Answers how many of those
// failed; never throws.
std::size_t installPendingFileOperations(const std::filesystem::path& dataDirectory, bool carryOut);

}  // namespace entry
