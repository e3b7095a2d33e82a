#pragma once

#include <string>

namespace dbc
{

// The directories whose files the client may send for LOAD DATA LOCAL INFILE. Only the private bulk
// directories of this process are registered, so a statement can never make the client read any
// other file of the machine.
class LocalInfileDirectories
{
public:
    static void allow(const std::string& directory);
    static void revoke(const std::string& directory);
    // True when the file's canonical parent directory is registered.
    static bool allows(const std::string& file);
};

}  // namespace dbc
