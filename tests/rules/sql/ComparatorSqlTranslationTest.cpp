/*
 * Checks the exact SQL text that each property type produces for a comparison operator, and the
 * exact message with which it refuses one it cannot express. Each test wraps a column in an access
 * kind, passes it with a value and an operator to toSqlComparator or toSqlInList, and compares
 * strings, so no database is needed. The result depends on three things together: the property
 * type, the operator and the access kind. The shared fixture supplies the SQL Server catalogue and
 * a connection that quotes literals and counts how often it is asked for a collation.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "db/statements/SqlStatementsHandler.h"
#include "rules/conditions/PropertyType.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"

namespace
{

using rules::EComparisonOperator;
using rules::PropertyType;
using Op = EComparisonOperator;

class ComparatorSqlTest : public ::testing::Test
{
protected:
    // The returned statement points to the fixture's context, so it is valid only within the
    // running test.
    rules::SQLPropertyAccessStatement access(rules::SQLPropertyAccessStatement::Access kind) const
    {
        return rules::SQLPropertyAccessStatement{std::move(kind), &context};
    }
    // With an empty template the value is compared as it is. Otherwise it replaces {0} in the
    // template, and the comparison becomes a LIKE even for Is.
    rules::SQLPropertyAccessStatement text(const std::string& valueTemplate = {}) const
    {
        return access(rules::CaseInsensitiveTextAccess{"col", valueTemplate});
    }
    rules::SQLPropertyAccessStatement sensitiveText(const std::string& valueTemplate = {}) const
    {
        return access(rules::CaseSensitiveTextAccess{"col", valueTemplate});
    }

    dbc::SqlStatementsHandler catalogue{dbc::EDbmsType_MicrosoftSQL,
                                        std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements"};
    sqltest::SqlServerQuotingConnection connection;
    sqltest::TestSqlContext context{catalogue, connection};
};

TEST_F(ComparatorSqlTest, TextComparisons)
{
    struct Case
    {
        Op op;
        std::u16string value;
        std::string valueTemplate;
        std::string expected;
    };
    // Inside LIKE the value's own %, _, [ and @ get an @ in front, so 50%_off with Starts gives
    // 50@%@_off followed by the wildcard. Wildcards of the template are left alone: a_b in "{0}.%"
    // gives a@_b.% and Starts adds one more %. An empty value with Starts or Ends leaves a bare %,
    // which matches any text but not NULL. IsEmpty ignores the value.
    const std::vector<Case> cases{
        {Op::Is, u"o'neil", "", "col = N'o''neil'"},
        {Op::Is, u"50%_off", "", "col = N'50%_off'"},  // only quoted, not escaped, outside LIKE
        {Op::Starts, u"50%_off", "", "col LIKE N'50@%@_off%' ESCAPE '@'"},
        {Op::Contains, u"[a]@b", "", "col LIKE N'%@[a]@@b%' ESCAPE '@'"},
        {Op::Ends, u"o'neil", "", "col LIKE N'%o''neil' ESCAPE '@'"},
        {Op::Is, u"exe", "%.{0}", "col LIKE N'%.exe' ESCAPE '@'"},
        {Op::Starts, u"a_b", "{0}.%", "col LIKE N'a@_b.%%' ESCAPE '@'"},
        {Op::Is, u"", "", "col = N''"},
        {Op::Starts, u"", "", "col LIKE N'%' ESCAPE '@'"},
        {Op::Ends, u"", "", "col LIKE N'%' ESCAPE '@'"},
        {Op::Contains, u"", "", "col LIKE N'%%' ESCAPE '@'"},
        {Op::IsEmpty, u"ignored", "", "col IS NULL OR col = ''"},
        {Op::Contains, u"\u00e9t\u00e9", "", "col LIKE N'%\xc3\xa9t\xc3\xa9%' ESCAPE '@'"},
    };
    for (const auto& c : cases)
    {
        // The rows share the same checks, so the expected text is attached to failures to identify
        // the row.
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(PropertyType<rules::PT_String>::toSqlComparator(c.value, c.op, text(c.valueTemplate)), c.expected);
        // Both text kinds behave the same for a plain text property.
        EXPECT_EQ(PropertyType<rules::PT_String>::toSqlComparator(c.value, c.op, sensitiveText(c.valueTemplate)),
                  c.expected);
    }
    // A plain text property leaves case to the column, so the collation must not be asked for, not
    // even through the case-sensitive access kind.
    EXPECT_EQ(connection.collationQueries, 0);
}

TEST_F(ComparatorSqlTest, CaseSensitiveTextNamesTheCollationOnTheComparedLiteral)
{
    using Sensitive = PropertyType<rules::PT_CaseSensitiveString>;
    // Here the property type demands the collation: text() is the case-insensitive access kind,
    // and the literal still gets one.
    EXPECT_EQ(Sensitive::toSqlComparator(u"A", Op::Is, text()), "col = N'A' COLLATE Latin1_General_CS_AS");
    // COLLATE has to stand directly behind the literal, before ESCAPE, since it belongs to the
    // pattern expression.
    EXPECT_EQ(Sensitive::toSqlComparator(u"[A]", Op::Contains, text()),
              "col LIKE N'%@[A]%' COLLATE Latin1_General_CS_AS ESCAPE '@'");
    EXPECT_EQ(Sensitive::toSqlComparator(u"A", Op::IsEmpty, sensitiveText()), "col IS NULL OR col = ''");
    EXPECT_EQ(connection.collationQueries, 2);  // asked on every translation, never cached
}

TEST_F(ComparatorSqlTest, TextRefusals)
{
    using Text = PropertyType<rules::PT_String>;
    // IsEmpty works on a bare column but is refused as soon as a template is set.
    EXPECT_EQ(sqltest::refusal([&] { Text::toSqlComparator(u"x", Op::IsEmpty, text("%.{0}")); }),
              "PropertyTypeStringBase: toSqlComparator not implemented!");
    EXPECT_EQ(sqltest::refusal([&] { Text::toSqlComparator(u"x", Op::Less, text()); }),
              "PropertyTypeStringBase: toSqlComparator not implemented!");
    // The access kind is checked before the operator: Less is unsupported as well, yet the message
    // is the one about the argument.
    EXPECT_EQ(sqltest::refusal([&] { Text::toSqlComparator(u"x", Op::Less, access(rules::ScalarAccess{"col"})); }),
              "PropertyTypeStringBase::toSqlComparator invalid argument!");
    EXPECT_EQ(sqltest::refusal([&] { PropertyType<rules::PT_Integer>::toSqlComparator(1, Op::Is, text()); }),
              "PropertyTypeStringBase::toSqlComparator invalid argument!");
}

TEST_F(ComparatorSqlTest, DualTextChoosesItsTextByTheAccessKind)
{
    using Dual = PropertyType<rules::PT_DualString>;
    // The first text keeps the original case and the second is lower case. Case-sensitive access
    // takes the first and adds the collation, while case-insensitive access takes the second
    // without one.
    const rules::DualString mixed{u"Notepad.EXE", u"notepad.exe"};
    const rules::DualString lower{u"", u"notepad.exe"};
    EXPECT_EQ(Dual::toSqlComparator(mixed, Op::Is, sensitiveText()),
              "col = N'Notepad.EXE' COLLATE Latin1_General_CS_AS");
    // With the first text empty, the lower-case one stands in for it, and the collation is still
    // added. The comparison then finds only lower-case column values.
    EXPECT_EQ(Dual::toSqlComparator(lower, Op::Ends, sensitiveText()),
              "col LIKE N'%notepad.exe' COLLATE Latin1_General_CS_AS ESCAPE '@'");
    EXPECT_EQ(Dual::toSqlComparator(mixed, Op::Is, text()), "col = N'notepad.exe'");
    EXPECT_EQ(sqltest::refusal([&] { Dual::toSqlComparator(mixed, Op::Is, access(rules::ScalarAccess{"col"})); }),
              "PropertyType<PT_DualString>::toSqlComparator invalid argument!");
}

TEST_F(ComparatorSqlTest, IntegersAndHashes)
{
    // The access text may be any SQL expression, not only a column name. It goes into the
    // condition unchanged, twice in the case of IsEmpty.
    const auto scalar = access(rules::ScalarAccess{"LEN(col)"});
    using Signed = PropertyType<rules::PT_Integer>;
    using Unsigned = PropertyType<rules::PT_UnsignedInteger>;
    EXPECT_EQ(Signed::toSqlComparator(-42, Op::Is, scalar), "LEN(col) = -42");
    EXPECT_EQ(Signed::toSqlComparator(7, Op::Less, scalar), "LEN(col) < 7");
    EXPECT_EQ(Signed::toSqlComparator(7, Op::Greater, scalar), "LEN(col) > 7");
    // For a number, empty means NULL or zero, and the value 7 is ignored. The outer parentheses
    // keep the OR together when the condition is combined with others.
    EXPECT_EQ(Signed::toSqlComparator(7, Op::IsEmpty, scalar), "(LEN(col) IS NULL OR LEN(col) = 0)");
    // The largest unsigned value must not pass through a signed type, which would turn it into -1.
    EXPECT_EQ(Unsigned::toSqlComparator(std::numeric_limits<std::uint64_t>::max(), Op::Is, scalar),
              "LEN(col) = 18446744073709551615");
    EXPECT_EQ(sqltest::refusal([&] { Signed::toSqlComparator(7, Op::Contains, scalar); }),
              "PropertyTypeIntegerBase: toSqlComparator not implemented!");

    using Hash = PropertyType<rules::PT_Hash>;
    const auto binary = access(rules::BinaryAccess{"sha1"});
    // The length is given explicitly because the value starts with a zero byte, where a C string
    // would end. The four bytes become eight upper-case digits, with the leading 00 kept.
    EXPECT_EQ(Hash::toSqlComparator(std::string("\x00\xab\x7f\xff", 4), Op::Is, binary), "sha1 = 0x00AB7FFF");
    EXPECT_EQ(sqltest::refusal([&] { Hash::toSqlComparator("a", Op::IsEmpty, binary); }),
              "PropertyType<PT_Hash>: toSqlComparator not implemented!");
    // The same operator as above gives another message, because the wrong access kind is noticed
    // first.
    EXPECT_EQ(sqltest::refusal([&] { Hash::toSqlComparator("a", Op::IsEmpty, text()); }),
              "PropertyType<PT_Hash>::toSqlComparator invalid argument!");
}

TEST_F(ComparatorSqlTest, Flags)
{
    using Flag = PropertyType<rules::PT_Bool>;
    EXPECT_EQ(Flag::toSqlComparator(true, Op::Is, access(rules::ScalarAccess{"col"})), "col = 1");
    EXPECT_EQ(Flag::toSqlComparator(false, Op::Is, access(rules::ScalarAccess{"col"})), "col = 0");
    // A predicate is already a condition, so true uses it as it stands. False wraps it in NOT with
    // parentheses, which keep the negation over the whole expression.
    EXPECT_EQ(Flag::toSqlComparator(true, Op::Is, access(rules::PredicateAccess{"a > 1"})), "a > 1");
    EXPECT_EQ(Flag::toSqlComparator(false, Op::Is, access(rules::PredicateAccess{"a > 1"})), "NOT (a > 1)");
    // The constant kinds need no column. Asking an always-true flag for false gives a condition
    // that never holds, and asking an always-false one for false gives a condition that always
    // holds.
    EXPECT_EQ(Flag::toSqlComparator(false, Op::Is, access(rules::AlwaysTrueAccess{})), "1 = 0");
    EXPECT_EQ(Flag::toSqlComparator(true, Op::Is, access(rules::AlwaysTrueAccess{})), "1 = 1");
    EXPECT_EQ(Flag::toSqlComparator(false, Op::Is, access(rules::AlwaysFalseAccess{})), "0 = 0");
    EXPECT_EQ(sqltest::refusal([&] { Flag::toSqlComparator(true, Op::IsEmpty, access(rules::ScalarAccess{"col"})); }),
              "PropertyType<PT_Bool>::toSqlComparator invalid argument!");
    EXPECT_EQ(sqltest::refusal([&] { Flag::toSqlComparator(true, Op::Is, text()); }),
              "PropertyType<PT_Bool>::toSqlComparator invalid argument!");
}

TEST_F(ComparatorSqlTest, TypesWithoutSqlRefuseExceptAnEmptyInList)
{
    // Text access is accepted by the string types, and here it is used for types that have no SQL
    // form whatever the access.
    const auto any = text();
    EXPECT_EQ(sqltest::refusal([&] { PropertyType<rules::PT_StringsSet>::toSqlComparator(u"a", Op::Contains, any); }),
              "PropertyType<PT_StringsSet>: toSqlComparator not implemented!");
    EXPECT_EQ(
        sqltest::refusal([&] { PropertyType<rules::PT_IpV4AddressesSet>::toSqlComparator({}, Op::Contains, any); }),
        "PropertyType<PT_IpV4AddressesSet>: toSqlComparator not implemented!");
    EXPECT_EQ(
        sqltest::refusal([&] { PropertyType<rules::PT_IpV6AddressesSet>::toSqlComparator({}, Op::IsEmpty, any); }),
        "PropertyType<PT_IpV6AddressesSet>: toSqlComparator not implemented!");
    EXPECT_EQ(
        sqltest::refusal([&] { PropertyType<rules::PT_DnsResponseTypeSet>::toSqlComparator(1, Op::Contains, any); }),
        "PropertyType<PT_DnsResponseTypeSet>: toSqlComparator not implemented!");
    EXPECT_EQ(sqltest::refusal([&] { PropertyType<rules::PT_Uuid>::toSqlComparator({}, Op::Is, any); }),
              "PropertyType<PT_Uuid>: toSqlComparator not implemented!");
    EXPECT_EQ(sqltest::refusal([&] { PropertyType<rules::PT_DateTime>::toSqlComparator(5, Op::Less, any); }),
              "PropertyType<PT_DateTime>: toSqlComparator not implemented!");

    // An empty list has no value to translate, so it yields an empty string instead of a refusal.
    // One value is enough to get the refusal, and its message is the one of toSqlComparator.
    EXPECT_EQ(PropertyType<rules::PT_DateTime>::toSqlInList({}, any), "");
    EXPECT_EQ(PropertyType<rules::PT_Uuid>::toSqlInList({}, any), "");
    EXPECT_EQ(sqltest::refusal([&] { PropertyType<rules::PT_DateTime>::toSqlInList({5}, any); }),
              "PropertyType<PT_DateTime>: toSqlComparator not implemented!");
}

TEST_F(ComparatorSqlTest, InListsHaveDistinctTermsInByteOrder)
{
    // The order of the input does not matter: b, a comes out as a, b, so equal lists give equal
    // SQL. For dual strings, {A, a} and {empty, a} are different values, but case-insensitive
    // access uses the second text of both, which leaves a single term.
    EXPECT_EQ(PropertyType<rules::PT_String>::toSqlInList({u"b", u"a"}, text()), "(col = N'a') OR (col = N'b')");
    EXPECT_EQ(PropertyType<rules::PT_String>::toSqlInList({}, text()), "");
    EXPECT_EQ(PropertyType<rules::PT_Integer>::toSqlInList({3}, access(rules::ScalarAccess{"n"})), "(n = 3)");
    // Two values giving one text collapse into one term.
    EXPECT_EQ(PropertyType<rules::PT_DualString>::toSqlInList({{u"A", u"a"}, {u"", u"a"}, {u"B", u"b"}}, text()),
              "(col = N'a') OR (col = N'b')");
    EXPECT_EQ(PropertyType<rules::PT_Hash>::toSqlInList({std::string("\x01", 1), std::string("\x02", 1)},
                                                        access(rules::BinaryAccess{"h"})),
              "(h = 0x01) OR (h = 0x02)");
    // Set back so that the count covers only the next call, whatever the lines above have asked.
    connection.collationQueries = 0;
    PropertyType<rules::PT_CaseSensitiveString>::toSqlInList({u"x", u"y"}, text());
    EXPECT_EQ(connection.collationQueries, 2);  // once per value
}

}  // namespace
