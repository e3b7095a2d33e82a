#include <gtest/gtest.h>

#include <limits>

#include "ComparatorTestHelpers.h"

using events::PrefixedPath;

namespace
{

using Op = rules::EComparisonOperator;
using rules::PT_Bool;
using rules::PT_Hash;
using rules::PT_Integer;
using rules::PT_Path;
using rules::PT_UnsignedInteger;
using vqtest::matches;

TEST(NumberComparisons, SignedAndUnsignedOrderAndBitTests)
{
    EXPECT_TRUE((matches<PT_Integer, Op::Less>(0, -1)));
    EXPECT_FALSE((matches<PT_UnsignedInteger, Op::Less>(1, std::numeric_limits<std::uint64_t>::max())));
    EXPECT_TRUE((matches<PT_UnsignedInteger, Op::Greater>(1, std::numeric_limits<std::uint64_t>::max())));
    EXPECT_FALSE((matches<PT_Integer, Op::Less>(5, 5)));
    EXPECT_FALSE((matches<PT_Integer, Op::Greater>(5, 5)));
    EXPECT_TRUE((matches<PT_Integer, Op::Is>(-7, -7)));

    EXPECT_TRUE((matches<PT_Integer, Op::Contains>(6, 7)));
    EXPECT_TRUE((matches<PT_Integer, Op::Contains>(6, 14)));
    EXPECT_FALSE((matches<PT_Integer, Op::Contains>(6, 4)));
    EXPECT_TRUE((matches<PT_UnsignedInteger, Op::Contains>(0, 0)));
    EXPECT_TRUE((matches<PT_UnsignedInteger, Op::Contains>(0, 12345)));

    EXPECT_TRUE((matches<PT_Integer, Op::IsEmpty>(0, 0)));
    EXPECT_FALSE((matches<PT_Integer, Op::IsEmpty>(0, -1)));
    EXPECT_TRUE((matches<PT_UnsignedInteger, Op::In>({3, 9}, 9)));
    EXPECT_FALSE((matches<PT_UnsignedInteger, Op::In>({3, 9}, 4)));
}

TEST(NumberComparisons, FlagIsEmptyOnlyWhenMissing)
{
    EXPECT_TRUE((matches<PT_Bool, Op::Is>(false, false)));
    EXPECT_FALSE((matches<PT_Bool, Op::Is>(true, false)));
    EXPECT_FALSE((matches<PT_Bool, Op::IsEmpty>(false, false)));
    EXPECT_EQ((vqtest::compare<PT_Bool, Op::IsEmpty>(false, true)), rules::ConditionValue::False);

    vqtest::FakePropertiesProvider provider(u"Module", {{u"Signed", PT_Bool}});
    std::u16string out;
    rules::PropertyComparator<PT_Bool, Op::IsEmpty>(&provider, 0, false).print({}, 0, out);
    EXPECT_EQ(out, u"  Module::Signed isempty \"false\"\n");
}

PrefixedPath path(std::uint32_t kind, std::u16string text)
{
    return PrefixedPath(kind, std::move(text));
}

struct PathRow
{
    Op op;
    rules::PathView property;
    std::uint32_t valueKind;
    std::u16string_view valueText;
    bool expected;
};

bool pathMatch(Op op, const rules::PathView& property, const PrefixedPath& value)
{
    switch (op)
    {
    case Op::Is:
        return matches<PT_Path, Op::Is>(value, property);
    case Op::Starts:
        return matches<PT_Path, Op::Starts>(value, property);
    case Op::Contains:
        return matches<PT_Path, Op::Contains>(value, property);
    case Op::Ends:
        return matches<PT_Path, Op::Ends>(value, property);
    default:
        ADD_FAILURE();
        return false;
    }
}

TEST(PathComparisons, KindsTrailingSeparatorsAndSearchableText)
{
    // Kind 0 and 256 have no location; kind 5 is a location with the backslash separator.
    const PathRow rows[] = {
        {Op::Is, {0, u"c:\\tools\\a.exe"}, 256, u"c:\\tools\\a.exe", true},
        {Op::Is, {0, u"c:\\tools\\"}, 0, u"c:\\tools", true},
        {Op::Is, {0, u"c:\\tools"}, 0, u"c:\\tools\\", false},
        {Op::Is, {5, u"system32\\a.exe"}, 0, u"system32\\a.exe", false},
        {Op::Is, {5, u"system32\\a.exe"}, 5, u"system32\\a.exe", true},
        {Op::Starts, {0, u"c:\\tools\\a.exe"}, 256, u"c:\\tools", true},
        {Op::Starts, {5, u"system32\\a.exe"}, 0, u"system32", false},
        {Op::Contains, {5, u"system32\\a.exe"}, 0, u"\\system32\\a.exe", true},
        {Op::Contains, {5, u"system32\\a.exe"}, 0, u"32\\a", true},
        {Op::Contains, {5, u"system32\\a.exe"}, 5, u"system32", true},
        {Op::Contains, {5, u"system32\\a.exe"}, 5, u"32", false},
        {Op::Contains, {5, u"x"}, 5, u"", true},
        {Op::Contains, {5, u"x"}, 0, u"", false},
        {Op::Contains, {64, u"x"}, 0, u"", true},
        {Op::Ends, {5, u"system32\\a.exe"}, 0, u"\\system32\\a.exe", true},
        {Op::Ends, {5, u"system32\\a.exe"}, 0, u"a.exe", true},
        {Op::Ends, {5, u"system32\\a.exe"}, 0, u"", true},
        {Op::Ends, {5, u"system32\\a.exe"}, 5, u"a.exe", false},
        {Op::Ends, {5, u"system32\\a.exe"}, 5, u"system32\\a.exe", true},
    };
    for (const PathRow& row : rows)
    {
        const PrefixedPath value = path(row.valueKind, std::u16string(row.valueText));
        ASSERT_EQ(value.relativePath(), row.valueText) << "row " << (&row - rows);
        EXPECT_EQ(pathMatch(row.op, row.property, value), row.expected) << "row " << (&row - rows);
    }
}

TEST(PathComparisons, EmptinessInListsAndTextForm)
{
    EXPECT_TRUE((matches<PT_Path, Op::IsEmpty>({}, rules::PathView{64, u""})));
    EXPECT_FALSE((matches<PT_Path, Op::IsEmpty>({}, rules::PathView{5, u""})));
    EXPECT_FALSE((matches<PT_Path, Op::IsEmpty>({}, rules::PathView{0, u"x"})));

    const std::vector<PrefixedPath> list{path(0, u"c:\\a"), path(0, u"c:\\b")};
    EXPECT_TRUE((matches<PT_Path, Op::In>(list, rules::PathView{0, u"c:\\b\\"})));
    EXPECT_FALSE((matches<PT_Path, Op::In>(list, rules::PathView{0, u"c:\\c"})));

    vqtest::FakePropertiesProvider provider(u"FileItem", {{u"Path", PT_Path}});
    using InPath = rules::PropertyComparator<PT_Path, Op::In>;
    EXPECT_TRUE(InPath(&provider, 0, list).equals(InPath(&provider, 0, list)));
    EXPECT_FALSE(InPath(&provider, 0, list).equals(InPath(&provider, 0, {list[1], list[0]})));

    const rules::PathView linuxPath{0, u"/usr/bin/ls"};
    EXPECT_EQ(rules::propertyViewText<PT_Path>(linuxPath), u"/usr/bin/ls");
}

TEST(HashComparisons, LengthsBytesEmptinessAndText)
{
    const std::string sha1(20, '\x11');
    std::string sha256 = sha1 + std::string(12, '\x22');
    EXPECT_TRUE((matches<PT_Hash, Op::Is>(sha1, sha1)));
    EXPECT_FALSE((matches<PT_Hash, Op::Is>(sha1, sha256)));
    EXPECT_TRUE((matches<PT_Hash, Op::IsEmpty>({}, std::string(32, '\0'))));
    EXPECT_TRUE((matches<PT_Hash, Op::IsEmpty>({}, std::string())));
    EXPECT_FALSE((matches<PT_Hash, Op::IsEmpty>({}, sha1)));
    EXPECT_TRUE((matches<PT_Hash, Op::In>({sha1, sha256}, sha256)));
    EXPECT_FALSE((matches<PT_Hash, Op::In>({sha1}, sha1.substr(1))));

    EXPECT_EQ(rules::propertyViewText<PT_Hash>(std::string(32, '\0')), u"<null>");
    EXPECT_EQ(rules::conditionValueText<PT_Hash>(std::string("\xab\x01\xff", 3)), u"AB01FF");
    EXPECT_EQ(rules::conditionValueText<PT_Hash>(std::string()), u"<null>");
}

}  // namespace
