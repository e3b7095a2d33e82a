#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "events/schema/BundleDecodeLimits.h"

class IReporting;

namespace google::protobuf
{
class Arena;
}

namespace pbEvents
{
class EventLog;
}

namespace bundle
{

// Decodes a bundle's body into one EventLog held in an arena of its own, within the decoding limits.
// Decoding is all or nothing: a body that is malformed, lacks a required field or passes a limit
// leaves no message behind and is reported as a failed decode, so that it is set aside as a bad
// bundle. Used by one thread at a time.
class BundleDecoder
{
public:
    enum class Result
    {
        Decoded,
        Malformed,      // not one whole EventLog with every required field
        TooLarge,       // the body is larger than maxBundleSize
        TooMuchMemory,  // decoding needed more than maxDecodedMemory
    };

    // The error of a bundle that does not decode, as the reader's diagnostics line writes it before
    // any record is read.
    static constexpr const char* kFailedDecodeLine =
        "Failed to parse pb messages, event type Unknown(0), build number (0).";

    BundleDecoder(IReporting& reporting, BundleDecodeLimits limits);
    ~BundleDecoder();

    BundleDecoder(const BundleDecoder&) = delete;
    BundleDecoder& operator=(const BundleDecoder&) = delete;

    // Drops any message held before, then decodes the body.
    Result decode(std::string_view body);

    // The decoded message; nullptr unless the last decode succeeded and nothing was released since.
    const pbEvents::EventLog* bundle() const noexcept { return m_bundle; }

    // Bytes of arena memory the held message takes (its strings' heap copies of body bytes aside).
    std::uint64_t decodedMemory() const noexcept;

    // Drops the message, freeing the arena in one step.
    void release() noexcept;

    const BundleDecodeLimits& limits() const noexcept { return m_limits; }

private:
    IReporting& m_reporting;
    BundleDecodeLimits m_limits;
    std::unique_ptr<google::protobuf::Arena> m_arena;
    pbEvents::EventLog* m_bundle = nullptr;
};

}  // namespace bundle
