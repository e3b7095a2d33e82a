/*
 * Gives tests of rules content a real database, created once for the suite and emptied of content
 * before each test, and a fake data module fed from a map of XML texts. SetUpTestSuite makes the
 * database first, because each fixture object opens its own connection manager with that
 * database's settings. Tests then reach the data through dataAccess() or run plain SQL through
 * query().
 */
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "common/utils/ITimeSource.h"
#include "db/access/DataAreas.h"
#include "db/manager/ConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "rules/install/IEdrModuleDocuments.h"
#include "support/FakeDataAccessFactory.h"
#include "support/MariaDbFixture.h"
#include "support/MariaDbSchema.h"
#include "support/RecordingReporter.h"

namespace vqtest
{

// The data module as a set of numbered XML texts.
class FakeEdrModule : public rules::IEdrModuleDocuments
{
public:
    bool isAvailable() const override { return available; }
    std::uint32_t build() const override { return buildNumber; }
    std::shared_ptr<const pugi::xml_document> document(int number) const override
    {
        // Each call parses a fresh document, so a change to the map shows at the next call. A
        // number that is not in the map gives an empty document, never null.
        auto document = std::make_shared<pugi::xml_document>();
        auto text = documents.find(number);
        if (text != documents.end())
            document->load_string(text->second.c_str());
        return document;
    }

    bool available = true;
    std::uint32_t buildNumber = 1200;
    std::map<int, std::string> documents;
};

// One database with the shipped schema per test program; each test starts with no rules, exclusions,
// tags or translations.
class RulesContentTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Must be done before a fixture object is constructed: the initializer of connections
        // dereferences this pointer. GoogleTest keeps that order.
        database = std::make_unique<MariaDbDatabase>("rules_content");
        createShippedMySqlSchemaWithUpdate(*database);
    }
    static void TearDownTestSuite() { database.reset(); }

    void SetUp() override
    {
        // Rows outlive a test because the database is shared. Only the named config rows go; the
        // other settings of the schema stay as they were.
        query("DELETE FROM rules; DELETE FROM rule_references; DELETE FROM rule_mitre_techniques;"
              "DELETE FROM mitre_techniques; DELETE FROM tags; DELETE FROM object_tags; DELETE FROM tags_localization;"
              "DELETE FROM rule_localization; DELETE FROM translation_resources; DELETE FROM exclusions;"
              "DELETE FROM exclusions_to_rule; DELETE FROM object_targets;"
              "DELETE FROM config WHERE name IN ('edrServerDataModuleBuild', 'newRulesMinimalSeverityScore',"
              "'selectRulesToEnable', 'isTestDatabase')");
    }

    static std::string query(const std::string& sql) { return database->query(sql); }

    da::DataAreas dataAccess() { return factory.create(); }

    static inline std::unique_ptr<MariaDbDatabase> database;
    // Members are initialized in the order they are declared, and the later ones take references
    // or pointers to the earlier: log, then connections, then catalogue, then factory. Keep this
    // order.
    RecordingReporter log;
    dbc::ConnectionManager connections{log,
                                       std::make_unique<dbc::my_sql::DriverImpl>(),
                                       database->settings(),
                                       nullptr,
                                       false,
                                       false,
                                       false,
                                       utils::defaultTimeSource()};
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = shippedMySqlCatalogue();
    FakeDataAccessFactory factory{&connections, *catalogue, log};
};

}  // namespace vqtest
