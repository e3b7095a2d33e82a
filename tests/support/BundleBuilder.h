#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pbEvents
{
class Event;
class EventLog;
class ProcessRecord;
}  // namespace pbEvents

namespace vqtest
{

// Builds agent bundles (pbEvents.EventLog) the way an agent writes them, from the generated message
// classes alone, so that tests feed the server's parser bytes it did not make itself. Strings and
// path entries get their ids in the order they are added; records go in the order they are added.
class BundleBuilder
{
public:
    static constexpr std::uint32_t kDefaultMinPathId = 64;

    BundleBuilder();
    ~BundleBuilder();
    BundleBuilder(const BundleBuilder&) = delete;
    BundleBuilder& operator=(const BundleBuilder&) = delete;

    // Appends a string table entry (UTF-8 bytes, taken as they are) and gives its id (from 1).
    std::uint32_t addString(std::string_view utf8);
    // Appends a path entry with a new string for `text` below `parentId` (a location kind below
    // minPathId, or an earlier path id) and gives the path id it takes when every entry before it
    // was accepted.
    std::uint32_t addPath(std::uint32_t parentId, std::string_view text);
    // Appends a raw path entry: a missing field is left out.
    std::uint32_t addPathEntry(std::optional<std::uint32_t> parentId, std::optional<std::uint32_t> stringId);

    BundleBuilder& minPathId(std::int32_t value);
    BundleBuilder& buildNumber(std::int32_t value);
    BundleBuilder& useProcessUniqueIdentifier(bool value = true);
    BundleBuilder& evaluatedWith(std::int32_t rules, std::int32_t exclusions, std::int32_t safeFlags,
                                 std::int32_t moduleTags);
    BundleBuilder& databaseId(std::string_view value);
    BundleBuilder& bundleUuid(std::string_view sixteenBytes);

    // A SetTimestampRecord with a google.protobuf.Timestamp.
    BundleBuilder& timestamp(std::int64_t seconds, std::int32_t nanos = 0);
    // A SetProcessIdRecord; the unique identifier is left out when not given.
    BundleBuilder& pid(std::uint32_t pid, std::optional<std::int64_t> uniqueIdentifier = std::nullopt);
    // A ProcessRecord with pid, pathId, umid with the SHA-1 sha1Of(pid) and startedAt (a Timestamp);
    // `fill` may change or clear any field afterwards.
    BundleBuilder& process(std::uint32_t pid, std::uint32_t pathId, std::int64_t startedAtSeconds,
                           const std::function<void(pbEvents::ProcessRecord&)>& fill = {});
    // Any record: `fill` sets one case of the Event union (or none) on a new record.
    BundleBuilder& record(const std::function<void(pbEvents::Event&)>& fill);

    // 20 bytes derived from a seed, for SHA-1 fields.
    static std::string sha1Of(std::uint32_t seed);
    // 32 bytes derived from a seed, for SHA-256 fields.
    static std::string sha256Of(std::uint32_t seed);

    pbEvents::EventLog& log() { return *m_log; }
    std::uint32_t stringCount() const;
    std::uint32_t nextPathId() const { return m_nextPathId; }

    // The bundle's bytes. Required fields are not checked, so that tests can send incomplete messages.
    std::string bytes() const;

private:
    std::unique_ptr<pbEvents::EventLog> m_log;
    std::uint32_t m_nextPathId = kDefaultMinPathId;
};

// A bundle in which one process starts from "\Tools\<image>" and creates "\Users\agent\notes<pid>.txt": two
// event rows for its pid.
std::string processWithFileBundle(std::uint32_t pid, std::int64_t startedAt, const std::string& image = "tool.exe");

}  // namespace vqtest
