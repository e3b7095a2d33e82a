#pragma once

namespace events
{

// The parser that read a queued bundle in the first pass and waits with it for the second.
class IQueuedBundleParser
{
public:
    virtual ~IQueuedBundleParser() = default;
    // Drops the decoded data of the bundle it read; the parser itself stays usable.
    virtual void releaseBundle() = 0;
};

}  // namespace events
