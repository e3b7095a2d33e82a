#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/identifiers/UniqueModuleIdentifier.h"

namespace da
{

// What the console shows of one stored module when it checks, blocks or unblocks its hashes.
struct ModuleBlockState
{
    std::int64_t moduleId = 0;
    // The hashes as stored.
    utils::UniqueModuleIdentifier identifier;
    std::optional<std::string> name;
    // The computers that have seen the module.
    std::int64_t seenCount = 0;
    std::optional<std::string> signer;
    std::optional<std::int64_t> popularity;
    std::optional<std::int32_t> reputation;
    std::optional<std::int32_t> signType;
    std::int32_t status = 0;
    // Unset when the module was never blocked.
    std::optional<bool> blocked;
    // The block asks the agents to remove the file too.
    bool clean = false;
};

}  // namespace da
