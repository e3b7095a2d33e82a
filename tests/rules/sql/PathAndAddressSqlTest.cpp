/*
 * Pins the exact SQL text that path and IP address comparisons translate to, and the messages they
 * refuse with. The path tests go through one fixture method that fixes the column names and uses
 * the SQL Server catalogue. The address tests set up a MySQL and a SQL Server catalogue side by
 * side, because the same comparison reads differently in each. The produced text is compared as a
 * string and not run, so a change in spacing or bracketing fails a test even where the meaning
 * stays the same.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/statements/SqlStatementsHandler.h"
#include "events/model/PrefixedPath.h"
#include "rules/conditions/PropertyType.h"
#include "rules/conditions/UnsupportedRuleSyntax.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "tests/rules/sql/IpNetworks.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"

using events::PrefixedPath;

namespace
{

using rules::PropertyType;
using sqltest::ipV4Network;
using sqltest::ipV6Network;
using Op = rules::EComparisonOperator;
using Path = PropertyType<rules::PT_Path>;

// The catalogue comes from the source tree that the build names in VQ_SOURCE_DIR, so the tests do
// not depend on the working directory.
std::filesystem::path statementsFolder()
{
    return std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements";
}

// Holds what a path translation needs: the dialect's statement catalogue, a connection and the
// context that joins the two.
class PathSqlTest : public ::testing::Test
{
protected:
    // Returns the comparison of one path with the columns kcol (location kind), dcol (directory)
    // and fcol (file name). With withFileName false there is no file name column, and the whole
    // path is compared with the directory column.
    std::string translate(std::uint32_t kind, const std::u16string& path, Op op, bool withFileName = true) const
    {
        rules::PathAccess columns{"kcol", "dcol", std::nullopt};
        if (withFileName)
            columns.fileNameColumn = "fcol";
        return Path::toSqlComparator(PrefixedPath(kind, path), op,
                                     rules::SQLPropertyAccessStatement{columns, &context});
    }

    dbc::SqlStatementsHandler catalogue{dbc::EDbmsType_MicrosoftSQL, statementsFolder()};
    sqltest::SqlServerQuotingConnection connection;
    // Declared last because members are initialized in order of declaration and this one is built
    // from the two above.
    sqltest::TestSqlContext context{catalogue, connection};
};

TEST_F(PathSqlTest, PlainPaths)
{
    // "Is" splits the path after its last backslash: the directory keeps the backslash and the
    // rest is the file name.
    EXPECT_EQ(translate(0, u"c:\\windows\\notepad.exe", Op::Is),
              "(dcol = N'c:\\windows\\') AND (fcol = N'notepad.exe') AND (kcol = 0)");
    // Without a file name column the whole text is a directory, so a missing closing backslash is
    // added; this line and the next give the same SQL.
    EXPECT_EQ(translate(0, u"c:\\windows", Op::Is, false), "(dcol = N'c:\\windows\\') AND (kcol = 0)");
    EXPECT_EQ(translate(0, u"c:\\windows\\", Op::Is, false), "(dcol = N'c:\\windows\\') AND (kcol = 0)");
    EXPECT_EQ(translate(0, u"c:\\windows\\", Op::Is), "(dcol = N'c:\\windows\\') AND (fcol = N'') AND (kcol = 0)");
    // A prefix that ends in a backslash can be decided on the directory column alone. One such as
    // c:\win may end inside a directory or a file name, so the next case joins both columns.
    EXPECT_EQ(translate(0, u"c:\\windows\\", Op::Starts), "(dcol LIKE N'c:\\windows\\%' ESCAPE '@') AND (kcol = 0)");
    EXPECT_EQ(translate(0, u"c:\\win", Op::Starts), "(CONCAT(dcol, fcol) LIKE N'c:\\win%' ESCAPE '@') AND (kcol = 0)");
    // A text with a leading backslash gets two alternatives. Where the kind is not 0, 64 or 256,
    // it may also stand at the very start of the stored path, where no backslash precedes it, so
    // the first alternative drops the backslash and anchors the pattern there. The second looks
    // for the full text anywhere.
    EXPECT_EQ(translate(0, u"\\system32\\cmd.exe", Op::Contains),
              "(((CONCAT(dcol, fcol) LIKE N'system32\\cmd.exe%' ESCAPE '@') AND (kcol <> 0 AND kcol <> 64 AND kcol "
              "<> 256 )) OR (CONCAT(dcol, fcol) LIKE N'%\\system32\\cmd.exe%' ESCAPE '@'))");
    // A text without a backslash cannot span the border between directory and file name, so each
    // column is searched by itself.
    EXPECT_EQ(translate(0, u"cmd", Op::Contains),
              "((dcol LIKE N'%cmd%' ESCAPE '@') OR (fcol LIKE N'%cmd%' ESCAPE '@'))");
    EXPECT_EQ(translate(0, u"\\system32\\", Op::Contains, false),
              "(((dcol LIKE N'system32\\%' ESCAPE '@') AND (kcol <> 0 AND kcol <> 64 AND kcol <> 256 )) OR "
              "(dcol LIKE N'%\\system32\\%' ESCAPE '@'))");
    EXPECT_EQ(translate(0, u"\\cmd.exe", Op::Ends), "((fcol LIKE N'%cmd.exe' ESCAPE '@'))");
    // The same two alternatives as for "Contains", but a suffix that begins at the start of the
    // path is the whole path, so the first one tests equality instead of a pattern.
    EXPECT_EQ(translate(0, u"\\system32\\cmd.exe", Op::Ends),
              "(((CONCAT(dcol, fcol) = N'system32\\cmd.exe') AND (kcol <> 0 AND kcol <> 64 AND kcol <> 256 )) OR "
              "(CONCAT(dcol, fcol) LIKE N'%\\system32\\cmd.exe' ESCAPE '@'))");
    EXPECT_EQ(translate(0, u"\\temp", Op::Ends, false),
              "(((dcol = N'temp') AND (kcol <> 0 AND kcol <> 64 AND kcol <> 256 )) OR "
              "(dcol LIKE N'%\\temp' ESCAPE '@'))");
}

// An empty path still has to give valid SQL for each operator; what remains depends on the
// operator and on whether a file name column exists.
TEST_F(PathSqlTest, EmptyPaths)
{
    EXPECT_EQ(translate(0, u"", Op::Is), "(dcol = N'') AND (fcol = N'') AND (kcol = 0)");
    // The closing backslash is added to the empty text too, which leaves a lone backslash to
    // compare with.
    EXPECT_EQ(translate(0, u"", Op::Is, false), "(dcol = N'\\') AND (kcol = 0)");
    // Any path starts with and contains the empty text, so only the test of the kind is left.
    EXPECT_EQ(translate(0, u"", Op::Starts), "(kcol = 0)");
    EXPECT_EQ(translate(0, u"", Op::Contains), "(kcol = 0)");
    EXPECT_EQ(translate(0, u"", Op::Ends), "((fcol LIKE N'%' ESCAPE '@'))");
    EXPECT_EQ(translate(0, u"", Op::Ends, false), "((dcol LIKE N'%' ESCAPE '@'))");
}

// Kind 5 fixes where the path begins, unlike kind 0 above. "Contains" therefore turns into a
// prefix pattern and "Ends" into full equality, both tied to kcol = 5.
TEST_F(PathSqlTest, LocatedPathsContainAsStartsAndEndAsIs)
{
    EXPECT_EQ(translate(5, u"sys\\cmd.exe", Op::Contains),
              "(CONCAT(dcol, fcol) LIKE N'sys\\cmd.exe%' ESCAPE '@') AND (kcol = 5)");
    EXPECT_EQ(translate(5, u"sys\\cmd.exe", Op::Ends), "(dcol = N'sys\\') AND (fcol = N'cmd.exe') AND (kcol = 5)");
    // Linux locations use '/' and keep their case.
    EXPECT_EQ(translate(256, u"/usr/Bin/ls", Op::Is), "(dcol = N'/usr/Bin/') AND (fcol = N'ls') AND (kcol = 256)");
    // A quote in a path stays inside its literal.
    EXPECT_EQ(translate(0, u"c:\\o'neil\\a.txt", Op::Is),
              "(dcol = N'c:\\o''neil\\') AND (fcol = N'a.txt') AND (kcol = 0)");
}

// Two different refusals: an operator that paths do not support, and a column access of the wrong
// type.
TEST_F(PathSqlTest, Refusals)
{
    EXPECT_EQ(sqltest::refusal([&] { translate(0, u"a", Op::IsEmpty); }),
              "PropertyType<PT_Path>: toSqlComparator not implemented!");
    EXPECT_EQ(sqltest::refusal([&] { translate(0, u"a", Op::Less); }),
              "PropertyType<PT_Path>: toSqlComparator not implemented!");
    // The operator is a supported one here; the refusal comes from passing a text column where a
    // path access is expected.
    EXPECT_EQ(sqltest::refusal([&] {
                  Path::toSqlComparator(
                      PrefixedPath(0, u"a"), Op::Is,
                      rules::SQLPropertyAccessStatement{rules::CaseInsensitiveTextAccess{"c", ""}, &context});
              }),
              "PropertyType<PT_Path>::toSqlComparator invalid argument!");
}

TEST(AddressSqlTest, IpV4ThroughTheDialectsFunctions)
{
    dbc::SqlStatementsHandler mysql(dbc::EDbmsType_MySQL, statementsFolder());
    dbc::SqlStatementsHandler sqlServer(dbc::EDbmsType_MicrosoftSQL, statementsFolder());
    sqltest::SqlServerQuotingConnection connection;
    sqltest::TestSqlContext onMySql(mysql, connection);
    sqltest::TestSqlContext onSqlServer(sqlServer, connection);
    using V4 = PropertyType<rules::PT_IpAddressV4>;
    const rules::SQLPropertyAccessStatement column{rules::IpV4Access{"col"}, &onMySql};
    EXPECT_EQ(V4::toSqlComparator(ipV4Network("10.1.2.3", 8), Op::Is, column),
              "IS_IPV4(col) = 1 AND INET_ATON(col) & 0xff000000 = INET_ATON('10.1.2.3') & 0xff000000");
    EXPECT_EQ(V4::toSqlComparator(ipV4Network("10.1.2.3", 32), Op::Is, column),
              "IS_IPV4(col) = 1 AND INET_ATON(col) & 0xffffffff = INET_ATON('10.1.2.3') & 0xffffffff");
    // Prefix 0 masks both sides down to 0, so any valid IPv4 address matches. The mask is printed
    // without padding, as 0x0.
    EXPECT_EQ(V4::toSqlComparator(ipV4Network("10.1.2.3", 0), Op::Is, column),
              "IS_IPV4(col) = 1 AND INET_ATON(col) & 0x0 = INET_ATON('10.1.2.3') & 0x0");
    // SQL Server calls scalar user-defined functions by their schema-qualified name, hence the
    // dbo. in front of each.
    EXPECT_EQ(V4::toSqlComparator(ipV4Network("10.1.2.3", 8), Op::Is,
                                  rules::SQLPropertyAccessStatement{rules::IpV4Access{"col"}, &onSqlServer}),
              "dbo.IS_IPV4(col) = 1 AND dbo.INET_ATON(col) & 0xff000000 = dbo.INET_ATON('10.1.2.3') & 0xff000000");
    EXPECT_EQ(sqltest::refusal([&] { V4::toSqlComparator(ipV4Network("10.1.2.3", 8), Op::IsEmpty, column); }),
              "PropertyType<PT_IpAddressV4>: toSqlComparator not implemented!");
    // An IPv6 column access given to the IPv4 comparison is refused as an argument, with a message
    // other than the one for an operator.
    EXPECT_EQ(sqltest::refusal([&] {
                  V4::toSqlComparator(ipV4Network("10.1.2.3", 8), Op::Is,
                                      rules::SQLPropertyAccessStatement{rules::IpV6Access{"col"}, &onMySql});
              }),
              "PropertyType<PT_IpAddressV4>::toSqlComparator invalid argument!");
}

// The IPv6 mask is written as 32 hex digits, two for each of the 16 bytes, with leading and
// trailing zeros kept.
TEST(AddressSqlTest, IpV6MasksAndTheSqlServerRefusal)
{
    dbc::SqlStatementsHandler mysql(dbc::EDbmsType_MySQL, statementsFolder());
    dbc::SqlStatementsHandler sqlServer(dbc::EDbmsType_MicrosoftSQL, statementsFolder());
    sqltest::SqlServerQuotingConnection connection;
    sqltest::TestSqlContext onMySql(mysql, connection);
    sqltest::TestSqlContext onSqlServer(sqlServer, connection);
    using V6 = PropertyType<rules::PT_IpAddressV6>;
    const rules::SQLPropertyAccessStatement column{rules::IpV6Access{"col"}, &onMySql};
    EXPECT_EQ(V6::toSqlComparator(ipV6Network("fe80::1", 64), Op::Is, column),
              "fnCompareIPv6(col, 'fe80::1', 0xffffffffffffffff0000000000000000) = 1");
    EXPECT_EQ(V6::toSqlComparator(ipV6Network("::", 0), Op::Is, column),
              "fnCompareIPv6(col, '::', 0x00000000000000000000000000000000) = 1");
    EXPECT_EQ(V6::toSqlComparator(ipV6Network("::1", 128), Op::Is, column),
              "fnCompareIPv6(col, '::1', 0xffffffffffffffffffffffffffffffff) = 1");
    // Prefixes that end inside a byte: 65 fills eight bytes and sets the top bit of the ninth
    // (0x80), while 3 below sets the top three bits of the first (0xe0).
    EXPECT_EQ(V6::toSqlComparator(ipV6Network("2001:db8::", 65), Op::Is, column),
              "fnCompareIPv6(col, '2001:db8::', 0xffffffffffffffff8000000000000000) = 1");
    EXPECT_EQ(V6::toSqlComparator(ipV6Network("2001:db8::", 3), Op::Is, column),
              "fnCompareIPv6(col, '2001:db8::', 0xe0000000000000000000000000000000) = 1");
    EXPECT_EQ(sqltest::refusal([&] { V6::toSqlComparator(ipV6Network("::1", 128), Op::IsEmpty, column); }),
              "PropertyType<PT_IpAddressV6>: toSqlComparator not implemented!");
    const rules::SQLPropertyAccessStatement onServer{rules::IpV6Access{"col"}, &onSqlServer};
    // The same operator as above, but on SQL Server the message names the dialect.
    EXPECT_EQ(sqltest::refusal([&] { V6::toSqlComparator(ipV6Network("::1", 128), Op::IsEmpty, onServer); }),
              "PropertyType<PT_IpAddressV6>: toSqlComparator not implemented for MicrosoftSQL!");
    // A wrong column access is reported ahead of the dialect: this call is on SQL Server too, yet
    // gets the argument message.
    EXPECT_EQ(sqltest::refusal([&] {
                  V6::toSqlComparator(ipV6Network("::1", 128), Op::Is,
                                      rules::SQLPropertyAccessStatement{rules::IpV4Access{"col"}, &onSqlServer});
              }),
              "PropertyType<PT_IpAddressV6>::toSqlComparator invalid argument!");
}

}  // namespace
