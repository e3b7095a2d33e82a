#pragma once

#include <memory>
#include <string>

namespace utils
{

// Where the program's own files are: the program file, the all-users data folder and the INI file.
class ApplicationFileLocations
{
public:
    virtual ~ApplicationFileLocations() = default;

    // The folder for data shared by all users: /var/lib/vqserver unless VQ_DATA_DIR names another one.
    virtual std::string allUsersProfileDirectory() const = 0;
    // Full path of the running program file; empty when it cannot be read.
    virtual std::string programPath() const = 0;
    // The program's INI file: "<program>.ini" beside the program, else "vq.ini" there when only that exists,
    // else the first (missing) one. Empty when the program path is.
    virtual std::string configFilePath() const;
};

// The process-wide locations (over /proc/self/exe).
const ApplicationFileLocations& getApplicationFileLocations();

}  // namespace utils
