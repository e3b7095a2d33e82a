#include "corelib/runtime/CBuffer.h"
#include "corelib/runtime/CArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{

std::string contents(const corelib::CBuffer& buffer)
{
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

TEST(RuntimeBuffer, AppendsAndTheirOffsets)
{
    corelib::CBuffer buffer;
    EXPECT_EQ(buffer.append("x", 0), 0);
    EXPECT_EQ(buffer.data(), nullptr);  // nothing allocated for nothing
    EXPECT_EQ(buffer.append("abc", 3), 0);
    EXPECT_EQ(buffer.append("de", 2), 3);
    EXPECT_EQ(buffer.append("x", 0), 5);
    EXPECT_EQ(buffer.append(nullptr, 2), -1);
    EXPECT_EQ(contents(buffer), "abcde");
    EXPECT_EQ(buffer.capacity() % 4096, 0u);

    corelib::CBuffer strings;
    EXPECT_EQ(strings.appendString("one"), 0);
    EXPECT_EQ(strings.appendString("two"), 3);
    EXPECT_EQ(contents(strings), std::string("onetwo\0", 7));

    corelib::CBuffer wide;
    EXPECT_EQ(wide.appendWideString(u"ab", 2), 0);
    EXPECT_EQ(wide.appendWideString(u"c", 2), 4);  // its own terminator is kept, none added
    EXPECT_EQ(wide.size(), 8u);
    EXPECT_EQ(std::memcmp(wide.data(), u"abc", 8), 0);

    corelib::CBuffer records;
    ASSERT_TRUE(records.appendRecord(0x0102, "xyz", 3));
    ASSERT_TRUE(records.appendRecord(7, nullptr, 0));
    EXPECT_EQ(contents(records), std::string("\x02\x01\0\0\x03\0\0\0xyz\x07\0\0\0\0\0\0\0", 19));
}

TEST(RuntimeBuffer, AppendOfItsOwnBytesSurvivesTheGrowth)
{
    corelib::CBuffer buffer;
    const std::string seed(4000, 's');
    ASSERT_EQ(buffer.append(seed.data(), seed.size()), 0);
    // Twice the block's size: the source moves while it is copied.
    ASSERT_EQ(buffer.append(buffer.data(), buffer.size()), 4000);
    ASSERT_EQ(buffer.append(buffer.data(), buffer.size()), 8000);
    EXPECT_EQ(contents(buffer), std::string(16000, 's'));
}

TEST(RuntimeBuffer, EraseConsumeReserveAndCommit)
{
    corelib::CBuffer buffer;
    buffer.append("0123456789", 10);
    EXPECT_FALSE(buffer.erase(8, 3));
    EXPECT_FALSE(buffer.erase(11, 0));
    ASSERT_TRUE(buffer.erase(2, 3));
    EXPECT_EQ(contents(buffer), "0156789");
    buffer.consume(2);
    EXPECT_EQ(contents(buffer), "56789");
    // The next append moves the rest back to the block's start.
    EXPECT_EQ(buffer.append("ab", 2), 5);
    EXPECT_EQ(contents(buffer), "56789ab");

    std::uint8_t* tail = buffer.reserveTail(3);
    ASSERT_NE(tail, nullptr);
    std::memcpy(tail, "XYZ", 3);
    ASSERT_TRUE(buffer.commit(3));
    EXPECT_EQ(contents(buffer), "56789abXYZ");
    EXPECT_FALSE(buffer.commit(buffer.capacity()));
    EXPECT_EQ(buffer.reserveTail(~0ull), nullptr);
    EXPECT_EQ(contents(buffer), "56789abXYZ");
}

TEST(RuntimeBuffer, DetachClearAndTakeOver)
{
    corelib::CBuffer buffer;
    std::uint64_t size = 99;
    EXPECT_EQ(buffer.detach(&size), nullptr);
    EXPECT_EQ(size, 0u);

    buffer.append("hello", 5);
    buffer.consume(1);
    std::uint8_t* block = buffer.detach(&size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), "ello");
    buffer.release(block);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.data(), nullptr);

    buffer.append("abc", 3);
    const auto capacity = buffer.capacity();
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), capacity);

    corelib::CBuffer other;
    other.append("taken", 5);
    buffer.takeFrom(other);
    EXPECT_EQ(contents(buffer), "taken");
    EXPECT_EQ(other.size(), 0u);
    EXPECT_EQ(other.data(), nullptr);
}

// A buffer whose allocations fail after a budget: failures are answered and leave the data intact.
class BudgetBuffer : public corelib::CBuffer
{
public:
    explicit BudgetBuffer(int budget) : m_budget(budget) {}
    void* reallocate(void* block, std::size_t size) override
    {
        return m_budget-- > 0 ? std::realloc(block, size) : nullptr;
    }
    void* allocate(std::size_t size) override { return m_budget-- > 0 ? std::malloc(size) : nullptr; }

private:
    int m_budget;
};

TEST(RuntimeBuffer, FailedAllocationsKeepTheData)
{
    BudgetBuffer buffer(1);
    ASSERT_EQ(buffer.append("abc", 3), 0);
    const std::string big(10000, 'b');
    EXPECT_EQ(buffer.append(big.data(), big.size()), -1);
    EXPECT_EQ(buffer.appendString(big.c_str()), -1);
    EXPECT_FALSE(buffer.appendRecord(1, big.data(), static_cast<std::uint32_t>(big.size())));
    EXPECT_EQ(contents(buffer), "abc");
}

TEST(RuntimeArray, GrowthSteps)
{
    struct Case
    {
        std::int64_t count;
        std::int64_t growStep;
        std::int64_t capacityAfterGrowth;
    };
    const Case cases[] = {
        {100, 0, 112},      // an eighth of the count
        {10000, 0, 11024},  // at most 1024
        {8, 0, 12},         // at least 4
        {10, 3, 13},        // the stored step
    };
    for (const Case& c : cases)
    {
        corelib::CArray<int> array;
        ASSERT_TRUE(array.resize(c.count, c.growStep));
        EXPECT_EQ(array.capacity(), c.count);
        ASSERT_TRUE(array.append(7));
        EXPECT_EQ(array.capacity(), c.capacityAfterGrowth) << c.count;
        EXPECT_EQ(array.count(), c.count + 1);
        EXPECT_EQ(array[c.count], 7);
        EXPECT_EQ(array[0], 0);
    }
}

TEST(RuntimeArray, ElementsAreConstructedMovedAndDestroyed)
{
    auto tracked = std::make_shared<int>(0);
    {
        corelib::CArrayEx<std::shared_ptr<int>> array;
        for (int i = 0; i < 50; ++i)
            ASSERT_TRUE(array.append(tracked));
        EXPECT_EQ(tracked.use_count(), 51);
        ASSERT_TRUE(array.resize(10));
        EXPECT_EQ(tracked.use_count(), 11);
        EXPECT_EQ(*array[9], 0);
        ASSERT_TRUE(array.resize(0));
        EXPECT_EQ(array.data(), nullptr);
        EXPECT_EQ(tracked.use_count(), 1);
        ASSERT_TRUE(array.append(tracked));
        EXPECT_EQ(array.capacity(), 1);
        ASSERT_TRUE(array.resize(3));
        EXPECT_EQ(array[2], nullptr);
    }
    EXPECT_EQ(tracked.use_count(), 1);
    corelib::CArray<std::string> strings;
    EXPECT_FALSE(strings.resize(-1));
}

}  // namespace
