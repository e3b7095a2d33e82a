#pragma once

// The grid capability's test world with no database behind it: the same tree, rights and capability, whose
// data calls fail and whose lists find no connection. For handlers and routes that answer from the tree,
// the rights and the area fakes a test gives.

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>

#include "common/config/ConfigurationManager.h"
#include "common/utils/SystemTimeSource.h"
#include "db/access/DataAreaSupplier.h"
#include "db/access/DataAreas.h"
#include "support/FakeConnectionManager.h"
#include "support/RecordingReporter.h"
#include "support/ShippedCatalogue.h"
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

class GridCapOfflineWorld : public GridCapTree
{
public:
    GridCapOfflineWorld()
    {
        std::ofstream(queriesDir.path() / "queries.cfg") << shippedQueriesText();
        generator = std::make_unique<json_generator::JsonGeneratorQueryWrapper>(
            log, tree, configuration, *catalogue, nullptr, sessions, time, queriesDir.path());
        capability =
            std::make_unique<web::HandlerCapabilityJsonGenerator>(web::HandlerCapabilityJsonGenerator::Collaborators{
                dataSource(), web::HandlerAccessContext{tree, rights, homes}, log, configuration, profiles, *generator,
                offline, registry, exporter, sessions, nullptr, downloads.path()});
    }

    IReporting& reporter() { return log; }
    dbc::IConnectionManager& connections() { return offline; }
    // A data-access object asked for is a fault of the test: it names the areas its routes call as fakes.
    static da::LanguageDataSource dataSource()
    {
        return [](std::optional<std::int32_t>) -> da::DataAreas {
            throw std::logic_error("this test has no database: give the area a fake");
        };
    }

    vqtest::RecordingReporter log;
    std::unique_ptr<dbc::SqlStatementsHandler> catalogue = vqtest::shippedMySqlCatalogue();
    vqtest::FakeConnectionManager offline;
    utils::ConfigurationManager configuration{log, std::nullopt, utils::ConfigurationManager::Role::Server};
    utils::SystemTimeSource time;
    web::SessionDataCache sessions{utils::Ticks(108'000'000'000), time};
    vqtest::TempDir queriesDir{"vq-grid-cap-offline-queries"};
    vqtest::TempDir downloads{"vq-grid-cap-offline-downloads"};
    std::unique_ptr<json_generator::JsonGeneratorQueryWrapper> generator;
    web::RunningRequestsRegistry registry;
    std::unique_ptr<web::HandlerCapabilityJsonGenerator> capability;
    // Goes first: an export that runs uses everything above.
    json_generator::CsvExporter exporter{log, time};
};

}  // namespace gridcaptest
