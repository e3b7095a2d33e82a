#pragma once

#include <atomic>
#include <memory>

#include "common/reporting/IReporting.h"
#include "common/utils/ITimeSource.h"
#include "db/access/DataAccessCore.h"
#include "db/access/IDataAccessFactory.h"
#include "db/access/ITranslationResources.h"
#include "db/manager/IConnectionManager.h"
#include "db/statements/ISqlStatementsHandler.h"

namespace vqtest
{

// Data areas made as the application makes them, one per call, over the connections and the
// catalogue a test chose (no connections at all for objects that never reach a database). Counts the
// objects it made.
class FakeDataAccessFactory : public da::IDataAccessFactory
{
public:
    FakeDataAccessFactory(dbc::IConnectionManager* connections, const dbc::ISqlStatementsHandler& catalogue,
                          IReporting& log, da::ITranslationResources* translationResources = nullptr)
        : updater(translationResources), m_connections(connections), m_catalogue(catalogue), m_log(log)
    {
    }

    using da::IDataAccessFactory::create;
    da::DataAreas create(int attempts) override
    {
        ++created;
        return da::DataAreas(std::make_shared<da::DataAccessCore>(m_connections, nullptr, updater.load(), attempts,
                                                                  &m_catalogue, m_log, utils::defaultTimeSource()));
    }

    // The translation resources the next objects get; may be null.
    std::atomic<da::ITranslationResources*> updater;
    std::atomic<int> created{0};

private:
    dbc::IConnectionManager* m_connections;
    const dbc::ISqlStatementsHandler& m_catalogue;
    IReporting& m_log;
};

}  // namespace vqtest
