/*
 * Checks a byte array whose copies share one counted buffer, the growable array that can be
 * attached to it, and the counting pointer. Each array keeps its own start and length over the
 * shared bytes, so writes show through every copy while resizing does not. Refused calls answer
 * false or -1, and the tests also look at what the target holds afterwards. Object lifetimes are
 * followed through a static counter that has to return to 0.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "corelib/pki/containers/ByteArray.h"
#include "corelib/pki/containers/CArrayNoThrow.h"
#include "corelib/pki/containers/CountedPtr.h"

using corelib::ByteArray;
using corelib::CArrayNoThrow;

namespace
{

// Takes the text without its terminating zero. EXPECT is used because ASSERT cannot return from a
// function that has a result.
ByteArray bytesOf(const char* text)
{
    ByteArray bytes;
    EXPECT_TRUE(bytes.Assign(static_cast<std::int64_t>(std::strlen(text)), text));
    return bytes;
}

// Counts default constructions against destructions. The counter is shared by the tests below, so
// each must leave it at 0.
struct Tracked
{
    static inline int alive = 0;
    Tracked() noexcept { ++alive; }
    ~Tracked() { --alive; }
};

}  // namespace

TEST(ByteArrayTest, EmptyArraysCompareEqualAndHaveNoData)
{
    ByteArray first;
    ByteArray second;
    EXPECT_EQ(first.GetData(), nullptr);
    EXPECT_TRUE(first.IsEmpty());
    EXPECT_TRUE(first.Equals(second));
    // Sizing to 0 makes a buffer, after which appending works.
    ASSERT_TRUE(first.SetSize(0));
    EXPECT_EQ(first.Append(bytesOf("abc")), 0);
    EXPECT_TRUE(first.EqualsBytes(3, "abc"));
}

TEST(ByteArrayTest, CopiesShareTheBufferButKeepTheirOwnView)
{
    ByteArray first = bytesOf("hello");
    ByteArray second = first;
    *first.ElementAt(0) = 'J';
    EXPECT_EQ(second.GetAt(0), 'J');
    // Shrinking changes the view of first alone; second still sees all five bytes.
    ASSERT_TRUE(first.SetSize(2));
    EXPECT_EQ(first.GetLength(), 2);
    EXPECT_EQ(second.GetLength(), 5);
}

TEST(ByteArrayTest, ViewsAreCheckedAgainstTheSourceLength)
{
    ByteArray source = bytesOf("abcde");
    ByteArray view;
    ASSERT_TRUE(view.SetView(source, 1, 4));
    EXPECT_TRUE(view.EqualsBytes(4, "bcde"));
    ByteArray inner;
    // 2 + 4 = 6 goes past the 4 bytes of the view.
    EXPECT_FALSE(inner.SetView(view, 2, 4));
    EXPECT_FALSE(inner.SetView(view, -1, 1));
    // An array without a buffer cannot be a source, even for an empty range.
    EXPECT_FALSE(inner.SetView(ByteArray(), 0, 0));
    // Offsets count from the start of the view, so 2 here is byte 3 of the source.
    ASSERT_TRUE(inner.SetView(view, 2, 2));
    EXPECT_TRUE(inner.EqualsBytes(2, "de"));
}

TEST(ByteArrayTest, CopyToCannotStartAtTheTargetEndButGrowsIt)
{
    ByteArray source = bytesOf("xyz");
    ByteArray target = bytesOf("ab");
    // Arguments are source offset, target, target offset and count. Offset 2 is already the end of
    // "ab".
    EXPECT_FALSE(source.CopyTo(0, target, 2, 1));
    // Overwrites the b and grows the target to 1 + 3 = 4 bytes.
    ASSERT_TRUE(source.CopyTo(0, target, 1, 3));
    EXPECT_TRUE(target.EqualsBytes(4, "axyz"));
    EXPECT_FALSE(source.CopyTo(2, target, 0, 2));
    // A count of 0 succeeds even with a source offset past the end.
    EXPECT_TRUE(source.CopyTo(5, target, 0, 0));
}

TEST(ByteArrayTest, CopyTailAndToCString)
{
    ByteArray target = bytesOf("keep");
    // Offset 0 of an empty source succeeds and leaves the target alone, while an offset equal to
    // the length of a filled source fails.
    EXPECT_TRUE(target.CopyTail(ByteArray(), 0));
    EXPECT_TRUE(target.EqualsBytes(4, "keep"));
    EXPECT_FALSE(target.CopyTail(bytesOf("abc"), 3));
    ASSERT_TRUE(target.CopyTail(bytesOf("abcdef"), 4));
    EXPECT_TRUE(target.EqualsBytes(2, "ef"));

    char text[3] = {'x', 'x', 'x'};
    // The buffer needs room for the terminator, 2 + 1 = 3, but the result counts the characters
    // without it.
    EXPECT_EQ(target.ToCString(text, 3), 2);
    EXPECT_STREQ(text, "ef");
    EXPECT_EQ(target.ToCString(text, 2), 0);
    char one[1] = {'x'};
    EXPECT_EQ(ByteArray().ToCString(one, 1), 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(ByteArrayTest, AppendRefusesItsOwnBufferAndReturnsTheOldLength)
{
    ByteArray first = bytesOf("ab");
    ByteArray same = first;
    // Both arrays share one buffer, which Append refuses as its own source.
    EXPECT_EQ(first.Append(same), -1);
    // 0 is the old length here, not a failure.
    EXPECT_EQ(ByteArray().Append(first), 0);
    EXPECT_EQ(first.Append(bytesOf("cde")), 2);
    EXPECT_TRUE(first.EqualsBytes(5, "abcde"));
    first.Reverse();
    EXPECT_TRUE(first.EqualsBytes(5, "edcba"));
}

TEST(ByteArrayTest, CompareOrdersByLengthThenContent)
{
    const ByteArray three = bytesOf("abc");
    const ByteArray five = bytesOf("abcde");
    // Lengths decide first, and the result is their difference: 3 - 5 = -2.
    EXPECT_EQ(corelib::CompareByteArrays(&three, &five), -2);
    // A null pointer gives a fixed -2 here, not the difference 0 - 5.
    EXPECT_EQ(corelib::CompareByteArrays(nullptr, &five), -2);
    EXPECT_GT(corelib::CompareByteArrays(&five, &three), 0);
    const ByteArray other = bytesOf("abd");
    EXPECT_LT(corelib::CompareByteArrays(&three, &other), 0);
    EXPECT_EQ(corelib::CompareByteArrays(&three, &three), 0);
}

TEST(ByteArrayTest, AttachedArraysAreDeletedWithTheLastView)
{
    // Attach takes over the array, so it comes from new and the test does not delete it.
    auto* array = new CArrayNoThrow<unsigned char>();
    ASSERT_TRUE(array->SetSize(3));
    ByteArray copy;
    {
        ByteArray owner;
        ASSERT_TRUE(owner.Attach(array));
        EXPECT_EQ(owner.GetLength(), 3);
        copy = owner;
    }
    // Reading through array is valid only because copy still holds it after owner is gone.
    EXPECT_EQ(copy.GetData(), array->GetData());
    EXPECT_FALSE(ByteArray().Attach(nullptr));
}

TEST(CArrayNoThrowTest, GrowthFollowsTheStepRule)
{
    CArrayNoThrow<int> array;
    ASSERT_TRUE(array.SetSize(1, 0));
    EXPECT_EQ(array.GetCapacity(), 1);
    ASSERT_TRUE(array.SetSize(2));
    // The results fit a step of an eighth of the old size, held between 4 and 1024: 1 + 4 = 5, 100
    // + 12 = 112, 20000 + 1024 = 21024.
    EXPECT_EQ(array.GetCapacity(), 5);
    CArrayNoThrow<int> hundred;
    ASSERT_TRUE(hundred.SetSize(100));
    ASSERT_TRUE(hundred.SetSize(101));
    EXPECT_EQ(hundred.GetCapacity(), 112);
    CArrayNoThrow<int> large;
    ASSERT_TRUE(large.SetSize(20000));
    ASSERT_TRUE(large.SetSize(20001));
    EXPECT_EQ(large.GetCapacity(), 21024);
    EXPECT_FALSE(large.SetSize(-1));
    EXPECT_EQ(large.GetSize(), 20001);
}

TEST(CArrayNoThrowTest, ElementsAreConstructedAndDestroyed)
{
    {
        CArrayNoThrow<Tracked> array;
        ASSERT_TRUE(array.SetSize(10));
        EXPECT_EQ(Tracked::alive, 10);
        ASSERT_TRUE(array.SetSize(3));
        EXPECT_EQ(Tracked::alive, 3);
    }
    EXPECT_EQ(Tracked::alive, 0);
}

TEST(CountedPtrTest, TheLastReleaseDestroysTheObject)
{
    corelib::CountedPtr<Tracked> first = corelib::MakeCounted<Tracked>();
    ASSERT_TRUE(first);
    EXPECT_EQ(first.block()->useCount(), 1);
    {
        corelib::CountedPtr<Tracked> second = first;
        EXPECT_EQ(first.block()->useCount(), 2);
        // Moving hands over the reference without raising the count and leaves second empty.
        corelib::CountedPtr<Tracked> third = std::move(second);
        EXPECT_TRUE(second.IsEmpty());
        EXPECT_EQ(Tracked::alive, 1);
    }
    EXPECT_EQ(first.block()->useCount(), 1);
    // Self-assignment must not release the only reference.
    first = first;
    first.reset();
    EXPECT_EQ(Tracked::alive, 0);
}
