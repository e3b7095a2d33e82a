#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "modules/exports/ModuleExportsBase.h"
#include "modules/exports/TamselRpcHelper.h"

namespace korvan_modules_framework
{

class IKorvanModulesFramework;
class KorvanModuleManager;

// The configuration engine (module 40): policy-edit transactions over JSON-RPC (message 21504).
class TamselExports : public ModuleExportsBase, public TamselRpcHelper
{
public:
    static constexpr std::uint32_t kModuleId = 40;

    enum AddToPolicyFlag : std::uint32_t
    {
        GlobalPolicy = 2,
    };

    explicit TamselExports(IKorvanModulesFramework& framework);

    // The module's init function: tells the engine which product talks to it (21500).
    static bool registerProduct(KorvanModuleManager& manager);

    bool sendRequest(const std::string& request, std::string& reply) override;
};

}  // namespace korvan_modules_framework
