#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

// The file and directory names recent event rows use most, most used first.
struct PopularFilesAndDirectories
{
    std::vector<FileInfo> files;
    std::vector<DirectoryInfo> directories;
};

}  // namespace da
