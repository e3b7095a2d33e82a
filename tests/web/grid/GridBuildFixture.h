#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/json/JsonValue.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/RealTime.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
#include "support/SqlRequests.h"
#include "tests/web/grid/GridBuildTestSupport.h"
#include "web/grid/JsonGeneratorError.h"
#include "web/grid/QueryBuilder.h"

namespace gridbuild_test
{

// Builders over the shipped catalogues and the real MariaDB session; tests fill `setup` first.
class GridBuildFixture : public ::testing::Test
{
protected:
    std::unique_ptr<json_generator::QueryBuilder> builder(bool sqlServer = false)
    {
        const dbc::ISqlStatementsHandler& catalogue = sqlServer ? *m_mssql : *m_mysql;
        dbc::Connection& connection =
            sqlServer ? static_cast<dbc::Connection&>(m_mssqlConnection) : database.connection();
        return std::make_unique<json_generator::QueryBuilder>(
            log, groupsManager, catalogue, connection, setup.inputs, setup.user, setup.columns, setup.aliases,
            setup.phase, nullptr, setup.maxExecutionTime, setup.maxId, setup.ids, setup.noOrdering, vqtest::realTime());
    }

    std::string expand(const std::string& text, bool sqlServer = false)
    {
        return builder(sqlServer)->expandPatterns(text, 7);
    }

    // The statements one build writes, without any previous result.
    std::vector<std::string> build(const std::string& text, bool sqlServer = false)
    {
        return builder(sqlServer)->build(text, 7, {}).statements;
    }

    // The message of the JsonGeneratorError the call throws, with its line; "no error" when it returns.
    static std::string errorOf(const std::function<void()>& call, std::uint64_t* line = nullptr)
    {
        try
        {
            call();
        }
        catch (const json_generator::JsonGeneratorError& error)
        {
            if (line != nullptr)
                *line = error.line();
            return error.what();
        }
        return "no error";
    }

    void request(const std::string& json)
    {
        setup.inputs.add(json_generator::input::GridRequest{utils::JsonValue::parseTextShared(json, true)});
    }

    // The ids (the column named id, else the first) the last statement returns after the prequeries and the other statements ran on the session.
    std::vector<std::int64_t> run(const json_generator::QueryBuilderResult& result)
    {
        const std::vector<std::string> statements = result.toStatements(m_mysql.get(), std::nullopt);
        dbc::Connection& connection = database.connection();
        for (std::size_t i = 0; i + 1 < statements.size(); ++i)
            connection.createStatement()->execute(vqtest::misc(statements[i]));
        std::vector<std::int64_t> ids;
        auto rows = connection.createStatement()->executeQuery(vqtest::misc(statements.back()));
        std::uint32_t idColumn = 0;
        for (std::uint32_t i = 0; i < rows->columnCount(); ++i)
            if (rows->columnName(i) == "id")
                idColumn = i;
        while (rows->next())
            ids.push_back(rows->getInt64(idColumn));
        return ids;
    }

    GridBuildDatabase& database = GridBuildDatabase::instance();
    vqtest::RecordingReporter log;
    GridBuildGroupsManager groupsManager;
    GridBuildSetup setup;

private:
    std::unique_ptr<dbc::SqlStatementsHandler> m_mysql = vqtest::shippedMySqlCatalogue();
    std::unique_ptr<dbc::SqlStatementsHandler> m_mssql = std::make_unique<dbc::SqlStatementsHandler>(
        dbc::EDbmsType_MicrosoftSQL, std::filesystem::path(VQ_SOURCE_DIR) / "db/data/statements");
    GridBuildMsSqlLiterals m_mssqlConnection{database.sharedConnection()};
};

}  // namespace gridbuild_test
