#pragma once

#include <cstdint>
#include <string>

namespace da
{

// A file name of event rows with its id (the file and directory id cache).
struct FileInfo
{
    std::u16string name;
    std::int64_t id = 0;
};

// A directory name of event rows with its id.
struct DirectoryInfo
{
    std::u16string name;
    std::int64_t id = 0;
};

}  // namespace da
