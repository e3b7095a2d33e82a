#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vqtest
{

// The whole content of a file, byte for byte; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Replaces a file's content, making its folders first.
inline void writeFile(const std::filesystem::path& path, const std::string& content)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// The files of a folder one after the other, in the order the folder lists them (a log folder, say);
// empty when there is no such folder.
inline std::string readFolder(const std::filesystem::path& directory)
{
    std::string text;
    if (!std::filesystem::exists(directory))
        return text;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        text += readFile(entry.path());
    return text;
}

}  // namespace vqtest
