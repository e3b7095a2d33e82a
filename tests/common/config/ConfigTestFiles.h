/*
 * Gives the configuration tests control over what would otherwise come from the machine: file
 * times, environment variables and the program and data folders. The two fakes implement the
 * interfaces that the configuration code reads through and hold plain values chosen by the test.
 */
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include "common/config/ApplicationFileLocations.h"
#include "common/config/EnvironmentalVariables.h"
#include "support/FileText.h"
#include "support/TempDir.h"

namespace configtest
{

using TempDir = vqtest::TempDir;

using vqtest::readFile;
using vqtest::writeFile;

// Sets a file's modification time explicitly, so tests never wait for the clock to move.
inline void setModificationTime(const std::filesystem::path& path, std::time_t time)
{
    // The call sets access and modification time together, so both get the same value.
    struct utimbuf times
    {
        time, time
    };
    ::utime(path.c_str(), &times);
}

inline std::time_t modificationTime(const std::filesystem::path& path)
{
    // Zeroed first, so a path that does not exist gives time 0.
    struct stat info
    {
    };
    ::stat(path.c_str(), &info);
    return info.st_mtime;
}

class FakeEnvironment : public utils::IEnvironmentalVariables
{
public:
    std::map<std::string, std::string> variables;

    // An unset variable and one set to empty text look the same to the caller.
    std::string getVariable(const std::string& name) const override
    {
        auto it = variables.find(name);
        return it == variables.end() ? std::string() : it->second;
    }
    std::vector<std::string> listPrefixed(const std::string& prefix) const override
    {
        // Entries come back without the prefix: VQ_Proxy_Host=p listed for VQ_Proxy gives Host=p.
        // Case matters, and a name that ends at the underscore is skipped.
        std::vector<std::string> result;
        for (const auto& [name, value] : variables)
            if (name.rfind(prefix + "_", 0) == 0 && name.size() > prefix.size() + 1)
                result.push_back(name.substr(prefix.size() + 1) + "=" + value);
        return result;
    }
};

// Replaces just the two folders, so the path logic built on them in the base class still runs.
class FakeLocations : public utils::ApplicationFileLocations
{
public:
    FakeLocations(std::string dataDirectory, std::string program)
        : m_dataDirectory(std::move(dataDirectory)), m_program(std::move(program))
    {
    }
    std::string allUsersProfileDirectory() const override { return m_dataDirectory; }
    std::string programPath() const override { return m_program; }

private:
    std::string m_dataDirectory;
    std::string m_program;
};

}  // namespace configtest
