/*
 * Runs one-row SELECTs on a MariaDB database and checks that a digest is returned just for a
 * column of exactly 20 bytes (SHA-1) or 32 bytes (SHA-256). The loop takes the SQL and the
 * expected outcome from a table, reads both columns of the current row and then compares the bytes
 * with the pattern the SQL repeats.
 */
#include "eventwriter/DigestColumns.h"
#include "common/utils/ITimeSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/ResultSet.h"
#include "db/Statement.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/MariaDbFixture.h"
#include "support/RecordingReporter.h"

TEST(DigestColumnsTest, OnlyDigestsOfTheExactLengthAreRead)
{
    vqtest::RecordingReporter log;
    vqtest::MariaDbDatabase database("writer_digests");
    dbc::ConnectionManager connections(log, std::make_unique<dbc::my_sql::DriverImpl>(), database.settings(), nullptr,
                                       false, false, false, utils::defaultTimeSource());
    auto connection = connections.getConnection(1);

    struct Case
    {
        const char* what;
        const char* sql;  // one row: column 0 is read as SHA-1, column 1 as SHA-256
        bool sha1;
        bool sha256;
    };
    // UNHEX turns two hex digits into one byte, so REPEAT('AB', 20) gives 20 bytes of 0xAB. The
    // swapped case puts 32 bytes in column 0 and 20 in column 1, which catches a reader that
    // accepts either digest length.
    const std::vector<Case> cases = {
        {"exact lengths", "SELECT UNHEX(REPEAT('AB', 20)), UNHEX(REPEAT('CD', 32))", true, true},
        {"NULL", "SELECT CAST(NULL AS BINARY(20)), CAST(NULL AS BINARY(32))", false, false},
        {"one byte short", "SELECT UNHEX(REPEAT('AB', 19)), UNHEX(REPEAT('CD', 31))", false, false},
        {"one byte long", "SELECT UNHEX(REPEAT('AB', 21)), UNHEX(REPEAT('CD', 33))", false, false},
        {"swapped lengths", "SELECT UNHEX(REPEAT('CD', 32)), UNHEX(REPEAT('AB', 20))", false, false},
        {"empty", "SELECT UNHEX(''), UNHEX('')", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto rows = connection->createStatement()->executeQuery(dbc::SqlRequest(0, c.sql));
        // next() has to move onto the row before a column can be read.
        ASSERT_TRUE(rows && rows->next());
        const auto sha1 = dbc::readSha1Column(*rows, 0);
        const auto sha256 = dbc::readSha256Column(*rows, 1);
        ASSERT_EQ(sha1.has_value(), c.sha1);
        ASSERT_EQ(sha256.has_value(), c.sha256);
        if (sha1)
        {
            for (std::uint8_t byte : *sha1)
                EXPECT_EQ(byte, 0xAB);
        }
        if (sha256)
        {
            for (std::uint8_t byte : *sha256)
                EXPECT_EQ(byte, 0xCD);
        }
    }
}
