#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace da
{

// An e-mail that brought a module onto a computer.
struct ModuleOriginEmail
{
    std::string sender;
    std::string receiver;
    std::string subject;
    // UTC; none when the agent did not know it.
    std::optional<std::tm> received;
};

// An executable that wrote a module, or one that the module wrote.
struct ModuleOriginExecutable
{
    utils::UniqueModuleIdentifier hash;
    std::int64_t moduleId = 0;
    std::optional<std::string> name;
};

// Where a module came from and what it wrote, each entry once however many computers saw it.
struct ModuleOrigins
{
    std::vector<std::string> originUrls;
    std::vector<ModuleOriginEmail> originEmails;
    std::vector<ModuleOriginExecutable> originExecutables;
    std::vector<ModuleOriginExecutable> droppedExecutables;
};

}  // namespace da
