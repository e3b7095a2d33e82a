/*
 * Lends a reader of stored events to a callback, building it anew over a connection of the test
 * database for each read.
 */
#pragma once

#include <functional>

#include "common/config/ConfigurationManager.h"
#include "db/access/DataAccessCore.h"
#include "events/stored/IStoredEventsSource.h"
#include "events/stored/StoredEventReadingStages.h"
#include "events/stored/StoredEventsAccess.h"
#include "support/ShippedDataAccess.h"
#include "tests/support/RealTime.h"

namespace vqtest
{

// Whole events on a connection of the test database, as the application's source reads them.
class ShippedStoredEvents : public events::IStoredEventsSource
{
public:
    ShippedStoredEvents(ShippedDataAccess& database, const utils::ConfigurationManager& configuration)
        : m_database(database), m_configuration(configuration)
    {
    }

    // The events object and its connection are locals, valid only while work runs, so work must
    // not keep a reference to them. Its result is passed back unchanged.
    bool read(const std::function<bool(da::StoredEventsAccess& events)>& work) override
    {
        const auto data = m_database.create(1);
        const auto connection = data.core().getConnection();
        da::StoredEventReadingStages stages(nullptr);
        da::StoredEventsAccess events(m_database.log, *connection, m_database.statementsHandler(), &m_configuration,
                                      stages, vqtest::realTime());
        return work(events);
    }

private:
    // Both are borrowed and must outlive this object.
    ShippedDataAccess& m_database;
    const utils::ConfigurationManager& m_configuration;
};

}  // namespace vqtest
