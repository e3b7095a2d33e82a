/*
 * Gives ingestion tests a real configuration manager that reads from a folder the test owns.
 * TestConfiguration writes the INI text to VqServer.ini, then builds the manager on that path,
 * with a variable store and a set of folder paths that stand in for those of the machine. A test
 * changes a setting later through set(), which goes to the variable store and leaves the INI file
 * as it was. The store locks on reads and writes, so a server thread may read while the test sets
 * a value.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/config/ApplicationFileLocations.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/ConfigurationUnit.h"
#include "common/config/EnvironmentalVariables.h"

namespace ingestiontest
{

// Variables the test sets ("VQ_Server_Key"): settings that change while the server runs.
class TestEnvironment : public utils::IEnvironmentalVariables
{
public:
    void set(const std::string& name, const std::string& value)
    {
        std::lock_guard lock(m_mutex);
        m_variables[name] = value;
    }
    std::string getVariable(const std::string& name) const override
    {
        std::lock_guard lock(m_mutex);
        const auto found = m_variables.find(name);
        // A name that was not set reads the same as one set to an empty text.
        return found == m_variables.end() ? std::string() : found->second;
    }
    std::vector<std::string> listPrefixed(const std::string&) const override { return {}; }

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_variables;
};

class FixedLocations : public utils::ApplicationFileLocations
{
public:
    explicit FixedLocations(std::filesystem::path directory) : m_directory(std::move(directory)) {}
    std::string allUsersProfileDirectory() const override { return (m_directory / "all-users").string(); }
    std::string programPath() const override { return (m_directory / "bin" / "VqServer").string(); }

private:
    std::filesystem::path m_directory;
};

// A server configuration read from an INI file written in a test folder.
class TestConfiguration
{
public:
    TestConfiguration(const std::filesystem::path& directory, const std::string& ini, IReporting& reporting)
        : m_locations(directory)
    {
        std::filesystem::create_directories(directory);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the manager gets its path.
        std::ofstream(directory / "VqServer.ini", std::ios::binary) << ini;
        manager = std::make_unique<utils::ConfigurationManager>(reporting, directory / "VqServer.ini",
                                                                utils::ConfigurationManager::Role::Server, nullptr,
                                                                std::nullopt, &m_environment, &m_locations);
    }

    void set(const std::string& name, const std::string& value) { m_environment.set(name, value); }

    std::unique_ptr<utils::ConfigurationManager> manager;

private:
    TestEnvironment m_environment;
    FixedLocations m_locations;
};

}  // namespace ingestiontest
