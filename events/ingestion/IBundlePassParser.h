#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/uuid/uuid.hpp>

#include "events/ingestion/IQueuedBundleParser.h"

namespace events
{

class IEventsConsumer;

// The rule data an agent evaluated its own events with.
struct EvaluatedWithVersions
{
    std::int32_t rulesVersion = 0;
    std::int32_t exclusionsVersion = 0;
    std::int32_t safeFlagsVersion = 0;
    std::int32_t modulesTagsVersion = 0;
};

// What the processing passes ask of the bundle parser: read a bundle's framing, walk its records in one
// pass or the other, and carry the first pass's tables into the second.
class IBundlePassParser : public IQueuedBundleParser
{
public:
    // The passes, as a mask for processRecords.
    static constexpr unsigned kModulePass = 1;
    static constexpr unsigned kEventPass = 2;

    // Decodes the bundle unless its message is still held, and builds the string and path tables; false
    // when the bundle cannot be read.
    virtual bool prepareBundle(std::string_view body) = 0;
    virtual void setConsumer(IEventsConsumer& consumer) = 0;
    // False when the bundle fails as a whole (a refused record alone does not fail it).
    virtual bool processRecords(unsigned passMask) = 0;
    // Clears the process tables and the unique-identifier table, and forgets the current process.
    virtual void resetProcessState() = 0;

    // Of the decoded bundle; empty when it carries none (or nothing is decoded).
    virtual std::optional<EvaluatedWithVersions> evaluatedWith() const = 0;
    virtual std::optional<std::string> databaseId() const = 0;
    // Only a 16-byte UUID counts.
    virtual std::optional<boost::uuids::uuid> bundleUuid() const = 0;
};

// Makes a parser whose events go to the consumer; the depth limit bounds process ancestry chains.
using BundlePassParserFactory =
    std::function<std::unique_ptr<IBundlePassParser>(IEventsConsumer& consumer, int maxProcessDepth)>;

}  // namespace events
