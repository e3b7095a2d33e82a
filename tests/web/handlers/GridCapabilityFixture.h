/*
 * Puts the tree of GridCapTree into a test database under the same ids and UUIDs, writes the
 * queries text to a temporary directory, and builds the query engine and the grid capability over
 * both. Rights and groups are answered from the tree in memory while list rows come from the
 * database, so the two descriptions have to agree. The constructor body works in a fixed order:
 * rows, queries file, engine, capability, as the engine is given the file's directory and the
 * capability is given the engine. The other members are built before that body runs, in the order
 * of their declaration.
 */
#pragma once

// A small groups tree, the users' rights on it, the same computers as rows of a test database, and the grid
// capability over them with the engine loading a queries file of the test's choice.

#include <fstream>
#include <memory>
#include <string>

#include "common/config/ConfigurationManager.h"
#include "common/utils/SystemTimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "support/ShippedDataAccess.h"
#include "support/TempDir.h"
#include "tests/web/handlers/GridCapabilityTree.h"
#include "web/grid/CsvExporter.h"
#include "web/grid/JsonGeneratorQueryWrapper.h"
#include "web/grid/RunningRequestsRegistry.h"
#include "web/grid/SessionDataCache.h"
#include "web/handlers/HandlerAccessContext.h"
#include "web/handlers/HandlerCapabilityJsonGenerator.h"

namespace gridcaptest
{

// Hands out the connection manager that the base keeps, so the capability works on the same
// database the rows are inserted into.
class GridCapDatabase : public vqtest::ShippedDataAccess
{
public:
    GridCapDatabase() : vqtest::ShippedDataAccess("vq_grid_cap") {}
    dbc::IConnectionManager& connections() const { return *vqtest::ShippedDatabase::m_connections; }
};

// The tree's groups and computers as rows of a test database too, and the grid capability over both.
class GridCapWorld : public GridCapTree
{
public:
    explicit GridCapWorld(const std::string& queriesText = shippedQueriesText())
    {
        // Ids, parents, UUIDs and Acme's location type repeat those of GridCapTree: pc-lab is 200
        // under 20 in both. Were they to differ, a right granted in the tree would select other
        // rows or none. Groups and computers share clients_groups, told apart by is_group, and a
        // computer has a second row in clients under the same id. UNHEX(REPLACE(...)) turns the
        // dashed text into the 16 bytes of the UUID.
        database.query("INSERT INTO clients_groups (id, parent_id, name, uuid, is_group, location_type) VALUES "
                       "(10, 1, 'Sales', UNHEX(REPLACE('" +
                       std::string(kSalesUuid) + "', '-', '')), 1, 0), (20, 1, 'Lab', UNHEX(REPLACE('" + kLabUuid +
                       "', '-', '')), 1, 0), (30, 1, 'Acme', UNHEX(REPLACE('" + kAcmeUuid +
                       "', '-', '')), 1, 7), (100, 10, 'pc-sales', UNHEX(REPLACE('" + kSalesPcUuid +
                       "', '-', '')), 0, 0), (200, 20, 'pc-lab', UNHEX(REPLACE('" + kLabPcUuid +
                       "', '-', '')), 0, 0); INSERT INTO clients (client_id) VALUES (100), (200);");

        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before the engine is given the directory.
        std::ofstream(queriesDir.path() / "queries.cfg") << queriesText;
        generator = std::make_unique<json_generator::JsonGeneratorQueryWrapper>(database.log, tree, configuration,
                                                                                database.statementsHandler(), nullptr,
                                                                                sessions, time, queriesDir.path());
        capability =
            std::make_unique<web::HandlerCapabilityJsonGenerator>(web::HandlerCapabilityJsonGenerator::Collaborators{
                dataSource(), web::HandlerAccessContext{tree, rights, homes}, database.log, configuration, profiles,
                *generator, database.connections(), registry, exporter, sessions, nullptr, downloads.path()});
    }

    IReporting& reporter() { return database.log; }
    dbc::IConnectionManager& connections() { return database.connections(); }
    da::LanguageDataSource dataSource() { return da::supplyDataInLanguage(database); }

    // Stays ahead of configuration and exporter, whose initializers take its log.
    GridCapDatabase database;
    utils::ConfigurationManager configuration{database.log, std::nullopt, utils::ConfigurationManager::Role::Server};
    utils::SystemTimeSource time;
    web::SessionDataCache sessions{utils::Ticks(108'000'000'000), time};
    vqtest::TempDir queriesDir{"vq-grid-cap-queries"};
    vqtest::TempDir downloads{"vq-grid-cap-downloads"};
    // Empty until the constructor body runs. It is declared before capability so that it is
    // destroyed after the object that was given a reference to it.
    std::unique_ptr<json_generator::JsonGeneratorQueryWrapper> generator;
    web::RunningRequestsRegistry registry;
    std::unique_ptr<web::HandlerCapabilityJsonGenerator> capability;
    // Goes first: an export that runs uses everything above.
    json_generator::CsvExporter exporter{database.log, time};
};

}  // namespace gridcaptest
