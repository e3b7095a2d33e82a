/*
 * Tests a configuration unit whose values live as rows of the policy_config table, against a real
 * MariaDB database. The fixture creates the table from the shipped schema and hands out loaded
 * units; tests change values in the unit, change rows behind its back through the command-line
 * client, synchronise, and then compare both sides. Changes stay pending in the unit until a
 * synchronisation succeeds, and the fake connection manager can cut the connection to show that. A
 * last table of host names checks how a local server is recognised.
 */
#include <memory>
#include <string>

#include <boost/property_tree/ptree.hpp>
#include <gtest/gtest.h>

#include "db/SQLException.h"
#include "db/config/IniDbConfigurationUnit.h"
#include "support/FakeConnectionManager.h"
#include "support/FileText.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace
{

class IniDbConfigurationUnitTest : public ::testing::Test
{
protected:
    IniDbConfigurationUnitTest()
        : database("inidbunit"), connections(database.settings()), catalogue(vqtest::shippedMySqlCatalogue())
    {
        // The table has to exist before makeUnit, because loading reads it.
        database.query(
            vqtest::readFile(std::filesystem::path(VQ_SOURCE_DIR) / "db/data/schema/mysql/010_configuration.sql"));
        // Switched off, the connection goes to a port where nothing listens, so every call fails the way a
        // lost server does.
        connections.unreachable = [this](int) {
            // A copy, so that the real settings stay intact for when the connection is switched on
            // again.
            dbc::ConnectionSettings nowhere = connections.settings();
            nowhere.host = "127.0.0.1";
            nowhere.port = 1;
            return connections.open(nowhere);
        };
    }

    // The unit keeps using the fixture's reporter, connections and catalogue, even while being
    // destroyed. Tests hold it in a local variable, so it goes before they do.
    std::unique_ptr<dbc::IniDbConfigurationUnit> makeUnit()
    {
        dbc::PolicyConfigDataAccess::Options options;
        options.attempts = 1;  // a failure is final at once, no waiting between attempts
        auto unit = std::make_unique<dbc::IniDbConfigurationUnit>(sink, &connections, catalogue.get(), options);
        unit->load();
        return unit;
    }

    // The stored rows as "name=value" lines in name order, read with the command-line client.
    std::string rows() { return database.query("SELECT CONCAT(name, '=', value) FROM policy_config ORDER BY name"); }

    // Declared first because the connections are built from its settings; members are created in
    // this order and destroyed in reverse.
    vqtest::MariaDbDatabase database;
    vqtest::FakeConnectionManager connections;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue;
    vqtest::RecordingReporter sink;
};

TEST_F(IniDbConfigurationUnitTest, LoadsRowsAsSectionsAndKeys)
{
    // The part before the dot becomes the section and the rest the key; a name without a dot sits
    // at the top level. A NULL value reads as an empty string.
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.Port', '8093'), "
                   "('Server.Name', 'Zoë \"quoted\"'), ('TopLevel', 'x'), "
                   "('Empty.Value', NULL)");
    auto unit = makeUnit();
    EXPECT_EQ(unit->findValue("Server.Port"), "8093");
    EXPECT_EQ(unit->findValue("Server.Name"), "Zoë \"quoted\"");
    EXPECT_EQ(unit->findValue("TopLevel"), "x");
    EXPECT_EQ(unit->findValue("Empty.Value"), "");
    // Loaded values do not count as changes, so nothing would be written back.
    EXPECT_TRUE(unit->pendingKeys().empty());
}

TEST_F(IniDbConfigurationUnitTest, SynchronizeMergesOwnChangesOverRowsWrittenElsewhere)
{
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.Port', '8093'), ('Server.Old', 'gone')");
    auto unit = makeUnit();
    // Three kinds of change wait together: an overwritten value, a new one and a removal. Numbers
    // and booleans are stored as text, here 9000 and true.
    ASSERT_TRUE(unit->setValue("Server.Port", std::uint32_t{9000}));
    ASSERT_TRUE(unit->setValue("Web.Enabled", true));
    ASSERT_TRUE(unit->removeValue("Server", "Old"));
    // Another server writes its own key meanwhile; it must survive our save.
    database.query("INSERT INTO policy_config (name, value) VALUES ('Other.Key', 'theirs')");

    EXPECT_TRUE(unit->synchronize());
    // Only the unit's own keys were touched: Server.Old is gone, while Other.Key, unknown to the
    // unit when it saved, is still there and is picked up by the reload.
    EXPECT_EQ(rows(), "Other.Key=theirs\nServer.Port=9000\nWeb.Enabled=true\n");
    EXPECT_EQ(unit->findValue("Other.Key"), "theirs");
    EXPECT_FALSE(unit->hasPath("Server.Old"));
    EXPECT_TRUE(unit->pendingKeys().empty());

    // Without own changes a synchronisation still reports the reload, and follows the rows.
    database.query("UPDATE policy_config SET value = '1' WHERE name = 'Server.Port'");
    EXPECT_TRUE(unit->synchronize());
    EXPECT_EQ(unit->findValue("Server.Port"), "1");
}

TEST_F(IniDbConfigurationUnitTest, UnreachableDatabaseKeepsPendingKeysUntilItAnswers)
{
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.Port', '8093')");
    auto unit = makeUnit();
    // Set while the connection still works, so that only the saving can fail.
    ASSERT_TRUE(unit->setValue("Server.Port", std::string_view("7000")));

    connections.setReachable(false);
    // Drops earlier lines, so the error found below must come from the failed synchronisation.
    sink.clear();
    EXPECT_FALSE(unit->synchronize());
    EXPECT_EQ(unit->pendingKeys().count("Server.Port"), 1u);
    // The unit goes on answering with its new value although the table still holds 8093.
    EXPECT_EQ(unit->findValue("Server.Port"), "7000");
    EXPECT_FALSE(sink.lines().empty());
    EXPECT_EQ(sink.lines().back().first, Error);
    EXPECT_EQ(rows(), "Server.Port=8093\n");

    connections.setReachable(true);
    database.query("INSERT INTO policy_config (name, value) VALUES ('Later.Key', 'v')");
    // The retry needs no new call to setValue: the kept key is written, and the row added in
    // between survives.
    EXPECT_TRUE(unit->synchronize());
    EXPECT_EQ(rows(), "Later.Key=v\nServer.Port=7000\n");
    EXPECT_TRUE(unit->pendingKeys().empty());
}

TEST_F(IniDbConfigurationUnitTest, RemovingTheLastValueRemovesItsRow)
{
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.Port', '8093')");
    auto unit = makeUnit();
    ASSERT_TRUE(unit->removeValue("Server", "Port"));
    EXPECT_TRUE(unit->synchronize());
    // The row itself is deleted, not left behind with an empty value.
    EXPECT_EQ(rows(), "");
    EXPECT_FALSE(unit->hasPath("Server.Port"));
    // The next load does not bring the value back.
    EXPECT_TRUE(unit->synchronize());
    EXPECT_FALSE(unit->hasPath("Server.Port"));
}

TEST_F(IniDbConfigurationUnitTest, EmptyImportLeavesStoredRows)
{
    database.query("INSERT INTO policy_config (name, value) VALUES ('Server.Port', '8093')");
    auto unit = makeUnit();
    // An empty tree counts as success but does not wipe the table.
    EXPECT_TRUE(unit->importTree(utils::ConfigurationUnit::PropertyTree()));
    EXPECT_EQ(rows(), "Server.Port=8093\n");
}

TEST_F(IniDbConfigurationUnitTest, DestructionSavesPendingChanges)
{
    {
        // Nobody calls synchronize here; leaving the scope destroys the unit, which writes the
        // pending key.
        auto unit = makeUnit();
        ASSERT_TRUE(unit->setValue("Server.LoggingLevel", std::uint32_t{3}));
    }
    EXPECT_EQ(rows(), "Server.LoggingLevel=3\n");
}

TEST_F(IniDbConfigurationUnitTest, ReportsTheLocalServersTemporaryDirectory)
{
    auto unit = makeUnit();
    const std::string tmpdir = database.query("SELECT @@tmpdir");
    sink.clear();
    unit->reportConfigPath();
    // The client's output ends with a newline, so the text is cut at the first one.
    EXPECT_TRUE(sink.contains("Policy ini path: '" + tmpdir.substr(0, tmpdir.find('\n')) + "'"));
    EXPECT_EQ(unit->getConfigFilePath().string(), tmpdir.substr(0, tmpdir.find('\n')));

    // A server elsewhere is not asked at all.
    connections.settings().host = "db.example.invalid";
    // With the host changed, the cleared reporter shows the fixed wording and the path becomes
    // empty.
    sink.clear();
    unit->reportConfigPath();
    EXPECT_TRUE(sink.contains("Policy ini path: 'nonlocal database'"));
    EXPECT_TRUE(unit->getConfigFilePath().empty());
}

TEST(PolicyConfigDataAccessTest, LocalHostNames)
{
    struct Case
    {
        const char* host;
        bool local;
    };
    // Matching ignores case and whatever follows a backslash. The machine's own name counts with
    // or without its domain, so vqhost matches vqhost.corp.example, and an empty host means the
    // local one.
    const Case cases[] = {
        {"localhost", true},
        {"LOCALHOST", true},
        {"(local)\\SQLEXPRESS", true},
        {"127.0.0.1", true},
        {"", true},
        {"vqhost", true},
        {"VQHOST.corp.example", true},
        {"vqhost\\INST", true},
        {"otherhost", false},
        {"db.example.invalid", false},
        {"10.0.0.5", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dbc::PolicyConfigDataAccess::isLocalHost(c.host, "vqhost.corp.example"), c.local) << c.host;
}

}  // namespace
