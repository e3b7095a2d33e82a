#include "common/config/ApplicationFileLocations.h"

#include <filesystem>
#include <system_error>

#include "common/config/EnvironmentalVariables.h"

namespace utils
{

namespace
{

constexpr const char* DefaultDataDirectory = "/var/lib/vqserver";
constexpr const char* DataDirectoryVariable = "VQ_DATA_DIR";

class LinuxApplicationFileLocations : public ApplicationFileLocations
{
public:
    std::string allUsersProfileDirectory() const override
    {
        auto configured = EnvironmentalVariables::instance().getVariable(DataDirectoryVariable);
        return configured.empty() ? std::string(DefaultDataDirectory) : configured;
    }

    std::string programPath() const override
    {
        std::error_code ec;
        auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
        return ec ? std::string() : path.string();
    }
};

bool existsQuietly(const std::filesystem::path& path)
{
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

}  // namespace

std::string ApplicationFileLocations::configFilePath() const
{
    const std::string program = programPath();
    if (program.empty())
        return {};
    std::filesystem::path own(program);
    own.replace_extension(".ini");
    if (existsQuietly(own))
        return own.string();
    const auto shared = own.parent_path() / "vq.ini";
    if (existsQuietly(shared))
        return shared.string();
    return own.string();
}

const ApplicationFileLocations& getApplicationFileLocations()
{
    static const LinuxApplicationFileLocations locations;
    return locations;
}

}  // namespace utils
