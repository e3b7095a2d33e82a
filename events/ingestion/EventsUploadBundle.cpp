/*
 * Holds one uploaded bundle while it waits for processing, with its body either in memory or only
 * in the storage. setBody() and releaseBody() are the pair that changes the body, and they keep
 * the allocation counter, the process-wide byte total and the stream's buffer in step with it.
 * getStream() loads a missing body through ensureLoaded() before it rewinds. setResult() fulfils
 * the promise and ends the waiting count; the destructor does the same with false when no result
 * was set.
 */
#include "events/ingestion/EventsUploadBundle.h"

#include <atomic>
#include <cstdint>
#include <utility>

#include "common/memory/AllocationCounter.h"
#include "common/utils/ITimeSource.h"
#include "events/ingestion/IEventsBundleDataStorage.h"

namespace events
{

namespace
{

vqalloc::track::AllocationCounter& counter()
{
    return vqalloc::track::AllocationCounter::of<EventsUploadBundle>();
}

// The bytes of the bodies held in memory, exact at every moment (the allocation counter batches per thread).
std::atomic<std::int64_t>& heldBodyBytes()
{
    static std::atomic<std::int64_t> bytes{0};
    return bytes;
}

}  // namespace

void EventsUploadBundle::ReadBuffer::reset(const std::string* body)
{
    // setg takes non-const pointers; the class overrides only seeking, so reading leaves the
    // string's bytes unchanged. The pointers go stale once the string is replaced, hence the reset
    // in setBody() and releaseBody().
    char* begin = body != nullptr ? const_cast<char*>(body->data()) : nullptr;
    char* end = body != nullptr ? begin + body->size() : nullptr;
    setg(begin, begin, end);
}

EventsUploadBundle::ReadBuffer::pos_type
EventsUploadBundle::ReadBuffer::seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode)
{
    if ((mode & std::ios_base::in) == 0)
        return pos_type(off_type(-1));
    off_type base = 0;
    if (direction == std::ios_base::cur)
        base = gptr() - eback();
    else if (direction == std::ios_base::end)
        base = egptr() - eback();
    // With a 10-byte body, offset -4 from the end gives 10 - 4 = 6. Target 10 is still valid and
    // means end of data, while 11 or -1 fails and leaves the position alone.
    const off_type target = base + offset;
    if (target < 0 || target > egptr() - eback())
        return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

EventsUploadBundle::ReadBuffer::pos_type EventsUploadBundle::ReadBuffer::seekpos(pos_type position,
                                                                                 std::ios_base::openmode mode)
{
    return seekoff(off_type(position), std::ios_base::beg, mode);
}

std::int64_t EventsUploadBundle::heldBytes() noexcept
{
    return heldBodyBytes().load(std::memory_order_relaxed);
}

std::uint64_t EventsUploadBundle::countedCapacity(const std::string& body) noexcept
{
    // A default string's capacity is the size of the inline buffer, which differs between standard
    // libraries. A body within it uses no heap, so it counts as zero.
    static const std::size_t inlineCapacity = std::string().capacity();
    return body.capacity() > inlineCapacity ? body.capacity() : 0;
}

EventsUploadBundle::EventsUploadBundle(utils::MachineKey machine, IEventsBundleDataStorage* storage, const char* data,
                                       std::uint64_t size, utils::TimePoint receivedAt)
    : m_storage(storage), m_machine(std::move(machine)), m_size(size)
{
    counter().countAllocated(sizeof(EventsUploadBundle));
    setBody(std::string(data, static_cast<std::size_t>(size)));
    m_receivedAt = receivedAt;
}

EventsUploadBundle::EventsUploadBundle(utils::MachineKey machine, IEventsBundleDataStorage* storage,
                                       std::u16string name, utils::TimePoint receivedAt, std::uint64_t size)
    : m_storage(storage),
      m_machine(std::move(machine)),
      m_tag(kUnprocessedTag),
      m_name(std::move(name)),
      m_receivedAt(receivedAt),
      m_size(size),
      m_restored(true)
{
    counter().countAllocated(sizeof(EventsUploadBundle));
}

EventsUploadBundle::~EventsUploadBundle()
{
    if (!m_resultSet)
    {
        try
        {
            setResult(false);
        }
        catch (...)  // a destructor must not throw; the promise cannot be fulfilled twice anyway
        {
        }
    }
    releaseBody();
    stopCountingAsWaiting();
    counter().countReleased(sizeof(EventsUploadBundle));
}

void EventsUploadBundle::countAsWaiting(std::shared_ptr<std::atomic<std::uint64_t>> waiting)
{
    if (m_waiting || !waiting || m_resultSet)
        return;
    m_waiting = std::move(waiting);
    m_waiting->fetch_add(m_size);
}

void EventsUploadBundle::setBody(std::string bytes)
{
    releaseBody();
    m_body = std::move(bytes);
    counter().countAllocated(countedCapacity(*m_body));
    heldBodyBytes().fetch_add(static_cast<std::int64_t>(m_body->size()), std::memory_order_relaxed);
    m_buffer.reset(&*m_body);
    m_stream.rdbuf(&m_buffer);  // also clears the state
}

void EventsUploadBundle::releaseBody()
{
    if (!m_body)
        return;
    counter().countReleased(countedCapacity(*m_body));
    heldBodyBytes().fetch_sub(static_cast<std::int64_t>(m_body->size()), std::memory_order_relaxed);
    m_buffer.reset(nullptr);
    m_body.reset();
}

void EventsUploadBundle::ensureLoaded()
{
    if (m_body)
        return;
    // Loaded into a local first: if the storage throws, the bundle still has no body and the
    // counters are untouched.
    std::string bytes = m_storage->load(m_tag, m_name);
    setBody(std::move(bytes));
}

std::istream& EventsUploadBundle::getStream()
{
    ensureLoaded();
    // An earlier reader may have left failbit set, and seekg does nothing on a failed stream, so
    // the state is cleared first.
    m_stream.clear();
    m_stream.seekg(0);
    return m_stream;
}

void EventsUploadBundle::setResult(bool value)
{
    // Comes first because it throws on a second call: the stored result then keeps its first
    // value.
    m_completion.set_value(value);
    m_result = value;
    m_resultSet = true;
    // Its processing has ended: archiving it or setting it aside is no more work for the writers.
    stopCountingAsWaiting();
}

void EventsUploadBundle::stopCountingAsWaiting() noexcept
{
    // Resetting the pointer makes a second call harmless: setResult() and the destructor both come
    // here, but the size is subtracted once.
    if (m_waiting)
        m_waiting->fetch_sub(m_size);
    m_waiting.reset();
}

std::future<bool> EventsUploadBundle::takeFuture()
{
    std::future<bool> future = m_completion.get_future();
    m_futureTaken = true;
    return future;
}

void EventsUploadBundle::setStored(std::string tag, std::u16string name)
{
    m_tag = std::move(tag);
    m_name = std::move(name);
}

void EventsUploadBundle::clearStored()
{
    m_tag.clear();
    m_name.clear();
}

}  // namespace events
