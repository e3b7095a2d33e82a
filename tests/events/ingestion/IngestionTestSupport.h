#pragma once

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/config/ApplicationFileLocations.h"
#include "common/config/ConfigurationManager.h"
#include "common/config/EnvironmentalVariables.h"

namespace ingestiontest
{

class NoEnvironment : public IEnvironmentalVariables
{
public:
    std::string getVariable(const std::string&) const override { return {}; }
    std::vector<std::string> listPrefixed(const std::string&) const override { return {}; }
};

class FixedLocations : public ApplicationFileLocations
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
    TestConfiguration(const std::filesystem::path& directory, const std::string& ini, IReporting* reporting)
        : m_locations(directory)
    {
        std::filesystem::create_directories(directory);
        std::ofstream(directory / "VqServer.ini", std::ios::binary) << ini;
        manager = std::make_unique<ConfigurationManager>(reporting, directory / "VqServer.ini",
                                                         ConfigurationManager::Role::Server, nullptr, std::nullopt,
                                                         &m_environment, &m_locations);
    }

    std::unique_ptr<ConfigurationManager> manager;

private:
    NoEnvironment m_environment;
    FixedLocations m_locations;
};

}  // namespace ingestiontest
