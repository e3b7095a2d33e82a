/*
 * Keeps a process-wide count of registrations per directory, guarded by one mutex, and tells
 * whether a file lies directly in a registered one. Paths are made canonical before they are
 * stored or compared, so different spellings of a directory match.
 */
#include "db/bulk/LocalInfileDirectories.h"

#include <filesystem>
#include <map>
#include <mutex>

namespace dbc
{
namespace
{

std::mutex g_mutex;
std::map<std::string, int> g_directories;  // canonical path -> registrations

std::string canonical(const std::string& path)
{
    std::error_code ec;
    auto result = std::filesystem::canonical(path, ec);
    return ec ? std::string() : result.string();
}

}  // namespace

void LocalInfileDirectories::allow(const std::string& directory)
{
    std::string path = canonical(directory);
    if (path.empty())
        return;
    std::lock_guard lock(g_mutex);
    ++g_directories[path];
}

void LocalInfileDirectories::revoke(const std::string& directory)
{
    std::string path = canonical(directory);
    std::lock_guard lock(g_mutex);
    auto it = g_directories.find(path);
    // A directory allowed twice stays registered until it has been revoked twice.
    if (it != g_directories.end() && --it->second == 0)
        g_directories.erase(it);
}

bool LocalInfileDirectories::allows(const std::string& file)
{
    // Symbolic links are resolved first, so a link inside a registered directory is judged by
    // where its target lies. A file that does not exist is refused.
    std::string path = canonical(file);
    if (path.empty())
        return false;
    std::string parent = std::filesystem::path(path).parent_path().string();
    std::lock_guard lock(g_mutex);
    return g_directories.count(parent) != 0;
}

}  // namespace dbc
