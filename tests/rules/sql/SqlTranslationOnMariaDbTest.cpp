// The translated conditions run on a real MariaDB and select exactly the rows they should.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "db/Connection.h"
#include "db/mysql/DriverImpl.h"
#include "events/model/PrefixedPath.h"
#include "rules/conditions/PropertyType.h"
#include "rules/sql/SQLPropertyAccessStatement.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"
#include "tests/rules/sql/IpNetworks.h"
#include "tests/rules/sql/SqlTranslationTestSupport.h"
#include "tests/support/RealTime.h"

using events::PrefixedPath;

namespace
{

using rules::PropertyType;
using sqltest::ipV4Network;
using sqltest::ipV6Network;
using Op = rules::EComparisonOperator;

// The server and the table are set up once for all tests, which only read the rows. Every expected
// set of ids refers to the seven rows inserted below.
class SqlTranslationOnMariaDbTest : public ::testing::Test
{
protected:
    // The order matters: the schema exists before the driver connects, and execute() needs the
    // connection.
    static void SetUpTestSuite()
    {
        database = std::make_unique<vqtest::MariaDbDatabase>("rulesql");
        vqtest::createShippedMySqlSchemaWithUpdate(*database);
        reporter = std::make_unique<vqtest::RecordingReporter>(0);
        driver = std::make_unique<dbc::my_sql::DriverImpl>();
        connection = driver->createConnection(database->settings(), *reporter, vqtest::realTime());
        catalogue = vqtest::shippedMySqlCatalogue();
        // The collation ignores case, so a comparison that respects case has to bring its own
        // collation.
        execute("CREATE TABLE rule_sql_rows (id INT PRIMARY KEY, txt VARCHAR(200), ip VARCHAR(64), kind INT, "
                "dir VARCHAR(260), file VARCHAR(260), sha VARBINARY(20), n BIGINT) "
                "DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci");
        // Four backslashes in this source are two in the SQL text and one in the stored value; a
        // doubled quote is stored as one. The NULLs in ip, sha and n are there for the tests of
        // missing values.
        execute("INSERT INTO rule_sql_rows VALUES "
                "(1, 'xAy', '10.200.0.1', 0, 'c:\\\\windows\\\\', 'notepad.exe', 0x0102, 5), "
                "(2, 'xay', '11.0.0.1', 0, 'c:\\\\windows\\\\system32\\\\', 'cmd.exe', 0x0103, -3), "
                "(3, 'o''neil', 'fe80::abcd', 7, 'system32\\\\', 'cmd.exe', NULL, NULL), "
                "(4, '50%_off', 'fe81::1', 0, 'd:\\\\tools\\\\', 'xcmd.exe', NULL, 0), "
                "(5, '50xxoff', NULL, 0, 'c:\\\\windows\\\\', 'cmd.exe.bak', NULL, 0), "
                "(6, 'x'' OR ''1''=''1', '10.0.0.9', 0, 'c:\\\\', 'a%b_c.txt', NULL, 0), "
                "(7, '', '2001:db8::1', 0, 'c:\\\\', 'abc.txt', NULL, 0)");
    }
    static void TearDownTestSuite()
    {
        // Taken down in reverse: the connection goes before the driver that made it, and the
        // database goes last.
        connection.reset();
        driver.reset();
        catalogue.reset();
        database.reset();
    }

    static void execute(const std::string& sql)
    {
        connection->createStatement()->execute(dbc::SqlRequest(dbc::sqlStatement<"MISC">(), sql));
    }

    // The ids of the rows the condition selects.
    static std::set<int> select(const std::string& condition)
    {
        // The condition becomes the whole WHERE clause, so it must be complete SQL. Columns are
        // counted from 0.
        auto rows = connection->createStatement()->executeQuery(
            dbc::SqlRequest(dbc::sqlStatement<"MISC">(), "SELECT id FROM rule_sql_rows WHERE " + condition));
        std::set<int> ids;
        while (rows->next())
            ids.insert(rows->getInt32(0));
        return ids;
    }

    rules::SQLPropertyAccessStatement access(rules::SQLPropertyAccessStatement::Access kind) const
    {
        // The result points at the context of this fixture object, so it must not outlive the
        // test.
        return rules::SQLPropertyAccessStatement{std::move(kind), &context};
    }

    static inline std::unique_ptr<vqtest::RecordingReporter> reporter;
    static inline std::unique_ptr<vqtest::MariaDbDatabase> database;
    static inline std::unique_ptr<dbc::my_sql::DriverImpl> driver;
    static inline std::unique_ptr<dbc::Connection> connection;
    static inline std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
    // Not static, unlike the members it is built from: each test gets its own, created after
    // SetUpTestSuite has filled catalogue and connection.
    sqltest::TestSqlContext context{*catalogue, *connection};
};

TEST_F(SqlTranslationOnMariaDbTest, TextsSelectTheirRowsAndValuesCannotBreakOut)
{
    const auto text = access(rules::CaseInsensitiveTextAccess{"txt", ""});
    using Text = PropertyType<rules::PT_String>;
    using Sensitive = PropertyType<rules::PT_CaseSensitiveString>;
    EXPECT_EQ(select(Text::toSqlComparator(u"o'neil", Op::Is, text)), (std::set<int>{3}));
    // The value equals the text of row 6. If its quotes ended the literal, '1'='1' would be true
    // and all seven rows would come back.
    EXPECT_EQ(select(Text::toSqlComparator(u"x' OR '1'='1", Op::Is, text)), (std::set<int>{6}));
    EXPECT_EQ(select(Text::toSqlComparator(u"' OR 1=1 -- ", Op::Contains, text)), (std::set<int>{}));
    // The server reads a backslash as an escape, so it has to be escaped as well as the quote.
    EXPECT_EQ(select(Text::toSqlComparator(u"\\' OR 1=1 #", Op::Starts, text)), (std::set<int>{}));
    // As wildcards, "%" and "_" would also let in row 5, "50xxoff".
    EXPECT_EQ(select(Text::toSqlComparator(u"50%_", Op::Starts, text)), (std::set<int>{4}));
    EXPECT_EQ(select(Text::toSqlComparator(u"a", Op::Contains, text)), (std::set<int>{1, 2}));
    EXPECT_EQ(select(Text::toSqlComparator(u"", Op::IsEmpty, text)), (std::set<int>{7}));
    // The case-sensitive collation decides, not the column's case-insensitive one.
    EXPECT_EQ(select(Sensitive::toSqlComparator(u"A", Op::Contains, text)), (std::set<int>{1}));
    EXPECT_EQ(select(Sensitive::toSqlComparator(u"xay", Op::Is, text)), (std::set<int>{2}));
    EXPECT_EQ(select(Sensitive::toSqlComparator(u"xA", Op::Starts, text)), (std::set<int>{1}));
    // Row 2 holds the second text of the pair, so the empty result shows that the first one is
    // compared when the access respects case.
    EXPECT_EQ(select(PropertyType<rules::PT_DualString>::toSqlComparator(
                  {u"XAY", u"xay"}, Op::Is, access(rules::CaseSensitiveTextAccess{"txt", ""}))),
              (std::set<int>{}));
    EXPECT_EQ(select(Sensitive::toSqlInList({u"xAy", u"o'neil"}, text)), (std::set<int>{1, 3}));
    // A template with wildcards of its own; the value's own wildcards stay literal.
    const auto extension = access(rules::CaseInsensitiveTextAccess{"file", "%.{0}"});
    // The template turns "exe" into "%.exe", which leaves out row 5 because its name goes on with
    // ".bak".
    EXPECT_EQ(select(Text::toSqlComparator(u"exe", Op::Is, extension)), (std::set<int>{1, 2, 3, 4}));
    EXPECT_EQ(select(Text::toSqlComparator(u"b_c.txt", Op::Ends, access(rules::CaseInsensitiveTextAccess{"file", ""}))),
              (std::set<int>{6}));
}

TEST_F(SqlTranslationOnMariaDbTest, NumbersHashesAndFlags)
{
    const auto number = access(rules::ScalarAccess{"n"});
    EXPECT_EQ(select(PropertyType<rules::PT_Integer>::toSqlComparator(-3, Op::Is, number)), (std::set<int>{2}));
    // Row 3 has NULL in n, and NULL is not greater than 0, so only the 5 of row 1 counts.
    EXPECT_EQ(select(PropertyType<rules::PT_Integer>::toSqlComparator(0, Op::Greater, number)), (std::set<int>{1}));
    // NULL and zero are both empty, as a live event's zero is.
    EXPECT_EQ(select(PropertyType<rules::PT_Integer>::toSqlComparator(0, Op::IsEmpty, number)),
              (std::set<int>{3, 4, 5, 6, 7}));
    EXPECT_EQ(select(PropertyType<rules::PT_Integer>::toSqlInList({5, -3}, number)), (std::set<int>{1, 2}));
    // The length is given because these are raw bytes, not text. Rows 1 and 2 differ only in the
    // second byte.
    EXPECT_EQ(select(PropertyType<rules::PT_Hash>::toSqlComparator(std::string("\x01\x03", 2), Op::Is,
                                                                   access(rules::BinaryAccess{"sha"}))),
              (std::set<int>{2}));
    // Row 3 is missing because "n > 0" is NULL there, which is neither true nor false.
    EXPECT_EQ(
        select(PropertyType<rules::PT_Bool>::toSqlComparator(false, Op::Is, access(rules::PredicateAccess{"n > 0"}))),
        (std::set<int>{2, 4, 5, 6, 7}));
    // A predicate that never holds equals false for each row, so all seven are selected, NULL
    // columns or not.
    EXPECT_EQ(
        select(PropertyType<rules::PT_Bool>::toSqlComparator(false, Op::Is, access(rules::AlwaysFalseAccess{}))).size(),
        7u);
}

// A path is split over a kind, a directory and a file name, so one search text may have to match
// across the border between the last two.
TEST_F(SqlTranslationOnMariaDbTest, PathsStoredInParts)
{
    const auto columns = access(rules::PathAccess{"kind", "dir", std::string("file")});
    const auto path = [&](std::uint32_t kind, const std::u16string& text, Op op) {
        return select(PropertyType<rules::PT_Path>::toSqlComparator(PrefixedPath(kind, text), op, columns));
    };
    EXPECT_EQ(path(0, u"c:\\windows\\notepad.exe", Op::Is), (std::set<int>{1}));
    EXPECT_EQ(path(0, u"C:\\Windows\\", Op::Starts), (std::set<int>{1, 2, 5}));
    // The text spans dir and file. Row 3 matches although its dir starts with "system32" and has
    // no backslash before it.
    EXPECT_EQ(path(0, u"\\system32\\cmd.exe", Op::Contains), (std::set<int>{2, 3}));
    EXPECT_EQ(path(0, u"cmd.exe", Op::Contains), (std::set<int>{2, 3, 4, 5}));
    EXPECT_EQ(path(0, u"\\cmd.exe", Op::Ends), (std::set<int>{2, 3, 4}));
    EXPECT_EQ(path(0, u"\\system32\\cmd.exe", Op::Ends), (std::set<int>{2, 3}));
    // Row 2 ends in the same text but has kind 0, so asking for kind 7 leaves only row 3.
    EXPECT_EQ(path(7, u"system32\\cmd.exe", Op::Ends), (std::set<int>{3}));
    EXPECT_EQ(path(0, u"c:\\a%b_c.txt", Op::Is), (std::set<int>{6}));
    // The prefix covers the whole dir "c:\" and the first letter of the file, which fits both
    // "a%b_c.txt" and "abc.txt". With "%" added, only row 6 has that character; as a wildcard it
    // would bring row 7 back.
    EXPECT_EQ(path(0, u"c:\\a", Op::Starts), (std::set<int>{6, 7}));
    EXPECT_EQ(path(0, u"c:\\a%", Op::Starts), (std::set<int>{6}));
}

TEST_F(SqlTranslationOnMariaDbTest, AddressesMatchTheirNetworks)
{
    const auto v4 = access(rules::IpV4Access{"ip"});
    using V4 = PropertyType<rules::PT_IpAddressV4>;
    EXPECT_EQ(select(V4::toSqlComparator(ipV4Network("10.1.2.3", 8), Op::Is, v4)), (std::set<int>{1, 6}));
    EXPECT_EQ(select(V4::toSqlComparator(ipV4Network("10.200.0.1", 32), Op::Is, v4)), (std::set<int>{1}));
    // Zero bits cover every IPv4 address, but still neither the IPv6 texts nor the NULL of row 5.
    EXPECT_EQ(select(V4::toSqlComparator(ipV4Network("1.2.3.4", 0), Op::Is, v4)), (std::set<int>{1, 2, 6}));
    EXPECT_EQ(select(V4::toSqlInList({ipV4Network("11.0.0.0", 8), ipV4Network("10.0.0.9", 32)}, v4)),
              (std::set<int>{2, 6}));

    const auto v6 = access(rules::IpV6Access{"ip"});
    using V6 = PropertyType<rules::PT_IpAddressV6>;
    EXPECT_EQ(select(V6::toSqlComparator(ipV6Network("fe80::1", 64), Op::Is, v6)), (std::set<int>{3}));
    // fe80 and fe81 differ only in their 16th bit, so a prefix of 15 bits takes both, while 64
    // bits take only row 3.
    EXPECT_EQ(select(V6::toSqlComparator(ipV6Network("fe80::1", 15), Op::Is, v6)), (std::set<int>{3, 4}));
    EXPECT_EQ(select(V6::toSqlComparator(ipV6Network("fe80::abcd", 128), Op::Is, v6)), (std::set<int>{3}));
    // The mirror of the IPv4 case: zero bits select the three IPv6 rows and no IPv4 row.
    EXPECT_EQ(select(V6::toSqlComparator(ipV6Network("::", 0), Op::Is, v6)), (std::set<int>{3, 4, 7}));
}

}  // namespace
