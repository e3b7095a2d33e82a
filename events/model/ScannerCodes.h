#pragma once

#include <cstdint>

// Codes of the agents' local security product, stored and forwarded unchanged.
namespace vq
{

enum class ScannerDetectionTriggerPoint : std::int32_t
{
};

enum class ScannerAction : std::int32_t
{
};

enum class ScannerDetectedType : std::int32_t
{
};

}  // namespace vq
