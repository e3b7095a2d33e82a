// The thread, random-byte and input-stream helpers on real threads and the kernel's generator.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "corelib/pki/os/InputStreamHelpers.h"
#include "corelib/pki/os/ThreadHelpers.h"

namespace
{

// Thread start routine: it stores its own id through out and returns a number dressed as a
// pointer, which threadJoin should hand back as the exit code. out must point to a std::uint64_t
// that outlives the thread.
void* reportOwnId(void* out)
{
    *static_cast<std::uint64_t*>(out) = corelib::threadIdOf(nullptr);
    return reinterpret_cast<void*>(std::uintptr_t{0x1234});
}

TEST(OsHelpersTest, ThreadIdsAndJoiningReportTheThreadsOwnValues)
{
    const std::uint64_t mine = corelib::threadIdOf(nullptr);
    EXPECT_EQ(mine, static_cast<std::uint64_t>(::syscall(SYS_gettid)));
    std::uint64_t theirs = 0;
    pthread_t thread;
    ASSERT_EQ(::pthread_create(&thread, nullptr, &reportOwnId, &theirs), 0);
    // Asked before the join, because a pthread_t must not be used once its thread has been joined.
    EXPECT_NE(corelib::threadIdOf(&thread), 0U);
    std::uint32_t exitCode = 0;
    ASSERT_TRUE(corelib::threadJoin(thread, &exitCode));
    EXPECT_EQ(exitCode, 0x1234U);
    // The join orders the thread's write to theirs before these reads, so no lock or atomic is
    // needed.
    EXPECT_NE(theirs, 0U);
    EXPECT_NE(theirs, mine);
}

TEST(OsHelpersTest, RandomBytesFillTheBufferAndRefuseHugeLengths)
{
    std::vector<std::uint8_t> first(256, 0xAA);
    // Both buffers start out equal, so the comparison below fails if neither of them is written.
    std::vector<std::uint8_t> second(256, 0xAA);
    EXPECT_EQ(corelib::randomBytes(first.data(), first.size()), 256);
    EXPECT_EQ(corelib::randomBytes(second.data(), second.size()), 256);
    EXPECT_NE(first, second);
    std::vector<std::uint8_t> untouched(16, 0xAA);
    // The length claimed is far beyond the 16 octets the vector owns, so the refusal has to come
    // before the first write.
    EXPECT_EQ(corelib::randomBytes(untouched.data(), 0xFFFFFFFFULL), -1);
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(16, 0xAA));
}

// An input over bytes that offers only the operations it is told to, and can fail reads.
class OfferingStream : public corelib::IInputStream
{
public:
    OfferingStream(std::size_t size, bool seeks, bool visits, std::int32_t readFailure)
        : m_bytes(size, 7), m_seeks(seeks), m_visits(visits), m_readFailure(readFailure)
    {
    }
    // All or nothing: a count beyond the end leaves the position alone. m_position never exceeds
    // the size, so the subtraction cannot wrap; 200 asked of 100 bytes returns kInputShort with
    // the position still 0.
    std::int32_t seekForward(std::uint64_t count) noexcept override
    {
        if (!m_seeks)
            return kInputNotOffered;
        if (count > m_bytes.size() - m_position)
            return kInputShort;
        m_position += count;
        return 0;
    }
    std::int32_t visit(corelib::InputVisitor visitor, std::uint8_t* destination, std::uint64_t count,
                       std::uint64_t* offered) noexcept override
    {
        if (!m_visits)
            return kInputNotOffered;
        // The visitor sees the rest of the bytes as one piece, cut to count, and the position
        // moves by what it reports as taken. With 100 bytes and a count of 200 it is offered 100.
        const std::uint64_t available = std::min<std::uint64_t>(count, m_bytes.size() - m_position);
        std::uint64_t taken = 0;
        const std::int32_t status = visitor(this, destination, m_bytes.data() + m_position, 0, available, &taken);
        m_position += taken;
        *offered = taken;
        return status;
    }
    std::int32_t read(std::uint8_t* buffer, std::uint64_t count, std::uint64_t* got) noexcept override
    {
        // Counted before the failure check, so a read that fails still shows up in reads().
        ++m_reads;
        if (m_readFailure != 0)
            return m_readFailure;
        const std::uint64_t available = std::min<std::uint64_t>(count, m_bytes.size() - m_position);
        std::copy_n(m_bytes.data() + m_position, available, buffer);
        m_position += available;
        *got = available;
        return 0;
    }
    std::uint64_t position() const { return m_position; }
    int reads() const { return m_reads; }

private:
    std::vector<std::uint8_t> m_bytes;
    bool m_seeks;
    bool m_visits;
    std::int32_t m_readFailure;
    std::uint64_t m_position = 0;
    int m_reads = 0;
};

TEST(OsHelpersTest, SkippingSeeksVisitsOrReadsAsTheStreamOffers)
{
    struct Case
    {
        const char* name;
        std::size_t size;
        bool seeks;
        bool visits;
        std::int32_t readFailure;
        std::uint64_t skip;
        std::int32_t status;
        std::uint64_t position;
        int reads;
    };
    // The position and read count show which route was taken. The refused seek stays at 0 although
    // visiting is offered, so a short seek must not fall back to a visit. 9000 bytes take three
    // reads; a 5000-byte stream is drained in two, with no third attempt. A failing read's status,
    // 5, comes back unchanged, and a skip of 0 never reaches the failing read.
    const std::vector<Case> cases = {
        {"seeks", 10000, true, true, 0, 9000, 0, 9000, 0},
        {"seek beyond the end", 100, true, true, 0, 200, 9, 0, 0},
        {"visits", 10000, false, true, 0, 9000, 0, 9000, 0},
        {"visit offers fewer", 100, false, true, 0, 200, 9, 100, 0},
        {"reads in chunks", 10000, false, false, 0, 9000, 0, 9000, 3},
        {"read falls short", 5000, false, false, 0, 9000, 9, 5000, 2},
        {"read fails", 5000, false, false, 5, 100, 5, 0, 1},
        {"nothing to skip", 10, false, false, 5, 0, 0, 0, 0},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        OfferingStream stream(entry.size, entry.seeks, entry.visits, entry.readFailure);
        EXPECT_EQ(corelib::skipInputBytes(&stream, entry.skip), entry.status);
        EXPECT_EQ(stream.position(), entry.position);
        EXPECT_EQ(stream.reads(), entry.reads);
    }
    EXPECT_EQ(corelib::skipInputBytes(nullptr, 5), 13);
}

TEST(OsHelpersTest, VisitorsCopyOrCount)
{
    const std::uint8_t source[4] = {1, 2, 3, 4};
    std::uint8_t destination[6] = {};
    std::uint64_t taken = 0;
    // The offset 2 applies to the destination, not the source: four octets land at indexes 2 to 5
    // and the first two stay 0.
    EXPECT_EQ(corelib::copyingVisitor(nullptr, destination, source, 2, 4, &taken), 0);
    EXPECT_EQ(taken, 4U);
    EXPECT_EQ(std::vector<std::uint8_t>(destination, destination + 6), (std::vector<std::uint8_t>{0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(corelib::copyingVisitor(nullptr, nullptr, source, 0, 4, &taken), 13);
    // Clears what the earlier calls left, so the 3 below comes from the counting visitor, which
    // needs no destination.
    taken = 0;
    EXPECT_EQ(corelib::countingVisitor(nullptr, nullptr, source, 0, 3, &taken), 0);
    EXPECT_EQ(taken, 3U);
}

}  // namespace
