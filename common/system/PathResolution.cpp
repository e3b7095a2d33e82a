#include "common/system/PathResolution.h"

#include <filesystem>

#include "common/config/ApplicationFileLocations.h"

namespace utils
{

namespace
{

bool hasDotDot(const std::filesystem::path& path)
{
    for (const auto& element : path)
        if (element == "..")
            return true;
    return false;
}

}  // namespace

std::string absolutePath(const std::string& path, const std::string& programDirectory)
{
    const std::filesystem::path given(path);
    if (given.is_absolute())
        return path;
    return (std::filesystem::path(programDirectory) / given).lexically_normal().string();
}

std::string absolutePath(const std::string& path)
{
    const std::string program = getApplicationFileLocations().programPath();
    return absolutePath(path, std::filesystem::path(program).parent_path().string());
}

void resolvePathAgainst(std::string& path, const std::string& base)
{
    if (path.empty())
        return;
    const std::filesystem::path given(path);
    if (given.is_absolute())
    {
        if (hasDotDot(given))
            path = given.lexically_normal().generic_string();
        return;
    }
    path = (std::filesystem::path(base) / given).lexically_normal().generic_string();
}

}  // namespace utils
