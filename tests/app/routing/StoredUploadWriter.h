#pragma once

// Writes synthetic uploads into a test database through the real event store writer, as the ingestion
// does: the module pass first, then the event pass, where the rules' own events come in. The writer keeps
// processes without events and redundant events and stores every registry value, so that what an upload
// holds is what the store holds.

#include <fstream>
#include <memory>
#include <optional>

#include "common/config/ConfigurationManager.h"
#include "common/utils/ITimeSource.h"
#include "eventwriter/SqlSyncWriter.h"
#include "eventwriter/delayed/SqlDelayedWriters.h"
#include "support/FakeTreeNode.h"
#include "support/NullModuleInfoCache.h"
#include "support/TempDir.h"
#include "support/WriterSyntheticUpload.h"
#include "tests/web/handlers/GridCapabilityFixture.h"

namespace frontendtest
{

class StoredUploadWriter
{
public:
    explicit StoredUploadWriter(gridcaptest::GridCapDatabase& database) : m_database(database)
    {
        std::ofstream(m_settingsDir.path() / "server.ini")
            << "[Server]\nFilterProcessesWithoutEvents=false\nFilterRedundantEvents=false\nStoreRegistryValues=ALL\n";
        m_settings.emplace(database.log, m_settingsDir.path() / "server.ini",
                           utils::ConfigurationManager::Role::Server);
    }

    // The upload's events as stored by the computer with this id. The rule the upload names must exist.
    void write(int computer, const vqtest::WriterSyntheticUpload& upload)
    {
        auto node = std::make_shared<vqtest::FakeTreeNode>(computer, da::NodeInfo(u"pc", {}));
        std::shared_ptr<eventwriter::SqlSyncWriter> writer =
            eventwriter::createSqlSyncWriter({.reporting = m_database.log,
                                              .connectionManager = m_database.connections(),
                                              .configuration = *m_settings,
                                              .statements = m_database.statementsHandler(),
                                              .time = utils::defaultTimeSource(),
                                              .data = m_database.create(3),
                                              .node = node,
                                              .moduleInfoCache = &m_moduleInfo,
                                              .delayedWriters = m_delayed});
        for (const auto mode : {eventwriter::SqlSyncWriter::ModulePass, eventwriter::SqlSyncWriter::EventPass})
        {
            writer->setMode(mode);
            for (const auto& entry : upload.events)
                if (!entry.fromRules || mode != eventwriter::SqlSyncWriter::ModulePass)
                    writer->consume(*entry.event);
            writer->flush();
        }
    }

private:
    gridcaptest::GridCapDatabase& m_database;
    vqtest::TempDir m_settingsDir{"vq-stored-upload"};
    std::optional<utils::ConfigurationManager> m_settings;
    vqtest::NullModuleInfoCache m_moduleInfo;
    std::shared_ptr<eventwriter::SqlDelayedWriters> m_delayed = std::make_shared<eventwriter::SqlDelayedWriters>();
};

}  // namespace frontendtest
