#include <gtest/gtest.h>

#include "ComparatorTestHelpers.h"

namespace
{

using namespace std::string_view_literals;
using Op = rules::EComparisonOperator;
using rules::PT_CaseSensitiveString;
using rules::PT_DualString;
using rules::PT_String;
using vqtest::matches;

struct TextRow
{
    Op op;
    std::u16string_view property;
    std::u16string_view value;
    bool expected;
};

bool textMatch(Op op, std::u16string_view property, std::u16string value)
{
    switch (op)
    {
    case Op::Is:
        return matches<PT_CaseSensitiveString, Op::Is>(value, property);
    case Op::Starts:
        return matches<PT_CaseSensitiveString, Op::Starts>(value, property);
    case Op::Contains:
        return matches<PT_CaseSensitiveString, Op::Contains>(value, property);
    case Op::Ends:
        return matches<PT_CaseSensitiveString, Op::Ends>(value, property);
    case Op::IsEmpty:
        return matches<PT_CaseSensitiveString, Op::IsEmpty>(value, property);
    default:
        ADD_FAILURE();
        return false;
    }
}

TEST(TextComparisons, OperatorsCompareUnitByUnitAndIgnoreOnlyTrailingNuls)
{
    const TextRow rows[] = {
        {Op::Is, u"cmd.exe", u"cmd.exe", true},
        {Op::Is, u"Cmd.exe", u"cmd.exe", false},
        {Op::Is, u"cmd.exe\0\0"sv, u"cmd.exe", true},
        {Op::Is, u"\0\0"sv, u"", false},  // NUL units only stay whole
        {Op::Is, u"cmd", u"cmd.exe", false},
        {Op::Starts, u"cmd.exe", u"cmd", true},
        {Op::Starts, u"", u"", true},
        {Op::Starts, u"abc", u"", true},
        {Op::Starts, u"cm", u"cmd", false},
        {Op::Starts, u"cmd\0"sv, u"cmd", true},
        {Op::Contains, u"c:\\windows\\cmd.exe", u"windows", true},
        {Op::Contains, u"abc", u"", false},
        {Op::Contains, u"", u"", false},
        {Op::Contains, u"ab\0c"sv, u"c", true},
        {Op::Contains, u"ab", u"abc", false},
        {Op::Contains, u"a*c", u"*", true},  // no wildcards
        {Op::Contains, u"abc", u"a*", false},
        {Op::Ends, u"cmd.exe", u".exe", true},
        {Op::Ends, u"cmd.exe\0\0"sv, u".exe", true},
        {Op::Ends, u"abc", u"", true},
        {Op::Ends, u"exe", u"a.exe", false},
        {Op::Ends, u"a/b", u"a\\b", false},  // separators are not translated
        {Op::IsEmpty, u"", u"", true},
        {Op::IsEmpty, u"\0"sv, u"", false},
        {Op::IsEmpty, u"x", u"", false},
    };
    for (const TextRow& row : rows)
    {
        EXPECT_EQ(textMatch(row.op, row.property, std::u16string(row.value)), row.expected)
            << "operator " << int(row.op) << " row " << (&row - rows);
    }
}

TEST(TextComparisons, CaseInsensitiveTextsAreLowerCasedOnTheValueSide)
{
    // The provider supplies type 0 texts lower-cased; the value is lower-cased when it is converted.
    EXPECT_TRUE((matches<PT_String, Op::Is>(vqtest::ruleValue<PT_String>(u"C:\\Windows\\NOTEPAD.EXE"),
                                            u"c:\\windows\\notepad.exe")));
    EXPECT_FALSE((matches<PT_CaseSensitiveString, Op::Is>(vqtest::ruleValue<PT_CaseSensitiveString>(u"NOTEPAD.EXE"),
                                                          u"notepad.exe")));
    // A provider text with a capital never equals a lower-cased value.
    EXPECT_FALSE((matches<PT_String, Op::Is>(vqtest::ruleValue<PT_String>(u"admins"), u"Admins")));
}

TEST(TextComparisons, InLooksUpTheTrimmedTextInTheSet)
{
    rules::WideTextSet values{u"a", u"cmd.exe"};
    EXPECT_TRUE((matches<PT_String, Op::In>(values, u"cmd.exe\0\0"sv)));
    EXPECT_TRUE((matches<PT_String, Op::In>(values, u"a")));
    EXPECT_FALSE((matches<PT_String, Op::In>(values, u"b")));
    EXPECT_FALSE((matches<PT_CaseSensitiveString, Op::In>(values, u"A")));
}

TEST(TextComparisons, DualTextComparesWhicheverFormTheEventSupplies)
{
    const rules::DualString mixed = rules::splitDualString(u"NotePad.exe");
    EXPECT_EQ(mixed.written, u"NotePad.exe");
    EXPECT_EQ(mixed.lowered, u"notepad.exe");
    const rules::DualString lower = rules::splitDualString(u"notepad.exe");
    EXPECT_EQ(lower.written, u"");
    EXPECT_EQ(lower.effective(), u"notepad.exe");

    const rules::DualStringView lowerForm{std::nullopt, u"notepad.exe"};
    const rules::DualStringView capitals{u"NOTEPAD.EXE", std::nullopt};
    const rules::DualStringView asWritten{u"NotePad.exe", std::nullopt};
    const rules::DualStringView lowerCaseSensitive{u"notepad.exe", std::nullopt};

    EXPECT_TRUE((matches<PT_DualString, Op::Is>(mixed, lowerForm)));
    EXPECT_FALSE((matches<PT_DualString, Op::Is>(mixed, capitals)));
    EXPECT_TRUE((matches<PT_DualString, Op::Is>(mixed, asWritten)));
    EXPECT_TRUE((matches<PT_DualString, Op::Is>(lower, lowerCaseSensitive)));
    EXPECT_FALSE((matches<PT_DualString, Op::Is>(lower, capitals)));

    EXPECT_TRUE((matches<PT_DualString, Op::Starts>(rules::splitDualString(u"Note"), asWritten)));
    EXPECT_FALSE((matches<PT_DualString, Op::Starts>(rules::splitDualString(u"note"), asWritten)));
    EXPECT_TRUE((matches<PT_DualString, Op::Contains>(rules::splitDualString(u"PAD"), lowerForm)));
    EXPECT_TRUE((matches<PT_DualString, Op::Ends>(rules::splitDualString(u".EXE"), capitals)));
    EXPECT_TRUE((matches<PT_DualString, Op::IsEmpty>({}, rules::DualStringView{u"", std::nullopt})));
    EXPECT_FALSE((matches<PT_DualString, Op::IsEmpty>({}, lowerForm)));

    const std::vector<rules::DualString> list{rules::splitDualString(u"a"), rules::splitDualString(u"NOTEPAD.EXE")};
    EXPECT_TRUE((matches<PT_DualString, Op::In>(list, capitals)));
    EXPECT_TRUE((matches<PT_DualString, Op::In>(list, lowerForm)));
    EXPECT_FALSE((matches<PT_DualString, Op::In>(list, asWritten)));
}

TEST(TextComparisons, InSetsOfTextsAreEqualWhateverTheirOrder)
{
    vqtest::FakePropertiesProvider provider(u"ProcessInfo",
                                            {{u"CommandLine", PT_String}, {u"FileName", PT_DualString}});
    using InText = rules::PropertyComparator<PT_String, Op::In>;
    const InText a(&provider, 0, rules::WideTextSet{u"x", u"y", u"z"});
    const InText b(&provider, 0, rules::WideTextSet{u"z", u"x", u"y"});
    const InText c(&provider, 0, rules::WideTextSet{u"z", u"x"});
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.equals(c));

    using InDual = rules::PropertyComparator<PT_DualString, Op::In>;
    const InDual d(&provider, 1, {rules::splitDualString(u"a"), rules::splitDualString(u"B")});
    const InDual e(&provider, 1, {rules::splitDualString(u"B"), rules::splitDualString(u"a")});
    EXPECT_FALSE(d.equals(e));
    EXPECT_TRUE(d.equals(InDual(&provider, 1, {rules::splitDualString(u"a"), rules::splitDualString(u"B")})));
    // Dual values compare by their text as written.
    using IsDual = rules::PropertyComparator<PT_DualString, Op::Is>;
    EXPECT_FALSE(
        IsDual(&provider, 1, rules::splitDualString(u"B")).equals(IsDual(&provider, 1, rules::splitDualString(u"b"))));

    std::u16string out;
    d.print({}, 0, out);
    EXPECT_EQ(out, u"  ProcessInfo::FileName in \"(a, B)\"\n");
}

}  // namespace
