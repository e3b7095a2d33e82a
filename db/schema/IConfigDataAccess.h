#pragma once

#include <string>

namespace dbc
{

// The stored server state that the database creation and update read and write: rows of the
// database's `config` table and the program version last committed to the database. Every operation
// returns true on success.
class IConfigDataAccess
{
public:
    virtual ~IConfigDataAccess() = default;
    // True when the key has a stored value, which is then in value.
    virtual bool getConfigValue(const std::string& key, std::string& value) = 0;
    virtual bool setConfigValue(const std::string& key, const std::string& value) = 0;
    virtual bool removeConfigValue(const std::string& key) = 0;
    // False when no version was ever committed.
    virtual bool getLastCommittedServerVersion(std::string& version) = 0;
    virtual bool commitLastServerVersion(const std::string& version) = 0;
};

}  // namespace dbc
