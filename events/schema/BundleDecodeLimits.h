#pragma once

#include <cstdint>

namespace bundle
{

// Bounds on decoding one bundle. A bundle's body is outside input, and its decoded message can take
// far more memory than its bytes: a record that costs two bytes on the wire costs a message object
// in memory, so a body of empty records decodes to about seventy times its size. Bundles past either
// bound are refused as undecodable.
struct BundleDecodeLimits
{
    static constexpr const char* kSettingSection = "Server";
    static constexpr const char* kMaxBundleSizeSetting = "MaxBundleSizeBytes";
    static constexpr const char* kMaxDecodedMemorySetting = "MaxBundleDecodedMemoryBytes";
    static constexpr std::uint64_t kDefaultMaxBundleSize = std::uint64_t{64} << 20;    // 64 MiB
    static constexpr std::uint64_t kDefaultMaxDecodedMemory = std::uint64_t{1} << 30;  // 1 GiB

    // Bytes of one bundle's body.
    std::uint64_t maxBundleSize = kDefaultMaxBundleSize;
    // Bytes of the decoder's arena while it decodes one bundle.
    std::uint64_t maxDecodedMemory = kDefaultMaxDecodedMemory;
};

}  // namespace bundle
