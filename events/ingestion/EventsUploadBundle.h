#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <istream>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>

#include "common/identifiers/MachineKey.h"
#include "common/utils/Ticks.h"

namespace events
{

class IEventsBundleDataStorage;

// One uploaded bundle from admission until its processing has ended: who sent it, its bytes (in memory,
// or read back from the bundle storage on demand), where it is stored and the promise a synchronous
// upload waits on. Used by one thread at a time.
class EventsUploadBundle
{
public:
    static constexpr const char* kUnprocessedTag = "UnprocessedEvents";

    // A fresh bundle: copies the bytes; receivedAt is now.
    EventsUploadBundle(utils::MachineKey machine, IEventsBundleDataStorage* storage, const char* data,
                       std::uint64_t size, utils::TimePoint receivedAt);
    // A bundle found under "UnprocessedEvents" at start-up; its body is read on first use.
    EventsUploadBundle(utils::MachineKey machine, IEventsBundleDataStorage* storage, std::u16string name,
                       utils::TimePoint receivedAt, std::uint64_t size);
    // Reports false to a waiting upload when no result was set.
    ~EventsUploadBundle();

    EventsUploadBundle(const EventsUploadBundle&) = delete;
    EventsUploadBundle& operator=(const EventsUploadBundle&) = delete;

    // Loads a missing body from the storage; the storage's errors pass through and a later call retries.
    void ensureLoaded();
    // The stream over the body, at its first byte.
    std::istream& getStream();
    // Fulfils the promise; std::future_error when it was fulfilled before.
    void setResult(bool value);
    void releaseBody();
    // Once only: std::future_error ("future already retrieved") on a second call.
    std::future<bool> takeFuture();

    const utils::MachineKey& machine() const noexcept { return m_machine; }
    IEventsBundleDataStorage* storage() const noexcept { return m_storage; }
    bool hasBody() const noexcept { return m_body.has_value(); }
    // Only while hasBody().
    const std::string& body() const { return *m_body; }
    const std::string& tag() const noexcept { return m_tag; }
    const std::u16string& name() const noexcept { return m_name; }
    // Set by the storage set-up as the bundle moves between tags.
    void setStored(std::string tag, std::u16string name);
    void clearStored();
    utils::TimePoint receivedAt() const noexcept { return m_receivedAt; }
    bool isResultSet() const noexcept { return m_resultSet; }
    bool result() const noexcept { return m_result; }
    std::uint64_t size() const noexcept { return m_size; }
    bool isRestored() const noexcept { return m_restored; }
    // Adds the bundle's size to `waiting` until its result is set or the bundle ends, whether its rows were
    // stored, it was set aside or it was dropped: what admission let in and processing has not finished yet.
    // Once only.
    void countAsWaiting(std::shared_ptr<std::atomic<std::uint64_t>> waiting);

    // The bytes of the bodies that bundles hold in memory in the whole process.
    static std::int64_t heldBytes() noexcept;
    // The heap bytes of a body, as counted for this type (zero while it fits the string's own buffer).
    static std::uint64_t countedCapacity(const std::string& body) noexcept;

private:
    // Reads a buffer in place; seeking is allowed within it.
    class ReadBuffer : public std::streambuf
    {
    public:
        void reset(const std::string* body);

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode mode) override;
    };

    void setBody(std::string bytes);
    void stopCountingAsWaiting() noexcept;

    IEventsBundleDataStorage* m_storage;
    utils::MachineKey m_machine;
    std::optional<std::string> m_body;
    ReadBuffer m_buffer;
    std::istream m_stream{nullptr};
    std::string m_tag;
    std::u16string m_name;
    utils::TimePoint m_receivedAt{};
    std::promise<bool> m_completion;
    bool m_futureTaken = false;
    bool m_resultSet = false;
    bool m_result = false;
    std::uint64_t m_size = 0;
    bool m_restored = false;
    std::shared_ptr<std::atomic<std::uint64_t>> m_waiting;
};

}  // namespace events
