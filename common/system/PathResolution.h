#pragma once

#include <string>

namespace utils
{

// An absolute path as it is; any other path joined to the running program's folder and normalised
// lexically. The file system is not consulted.
std::string absolutePath(const std::string& path);
// The same with the program's folder given.
std::string absolutePath(const std::string& path, const std::string& programDirectory);

// Resolves a configured path against `base` (the INI file's folder): empty stays empty; an absolute
// path stays as it is unless it holds "..", which is normalised away; a relative path is joined to
// the base and normalised.
void resolvePathAgainst(std::string& path, const std::string& base);

}  // namespace utils
