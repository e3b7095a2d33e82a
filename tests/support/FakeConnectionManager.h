#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "db/Connection.h"
#include "db/ConnectionSettings.h"
#include "db/manager/IConnectionManager.h"
#include "db/mysql/DriverImpl.h"
#include "support/RecordingReporter.h"
#include "tests/support/RealTime.h"

namespace vqtest
{

// A connection manager a test can switch off: one connection opened through the MySQL driver, or the
// connections of another manager, or no database at all. While it is unreachable every request gets
// what `unreachable` gives (by default a std::runtime_error "database unreachable"). Counts the
// requests.
class FakeConnectionManager : public dbc::IConnectionManager
{
public:
    // Called for a request while the database is unreachable, with the number of that request (the
    // first is 1); throws, or returns the connection to hand out.
    using Unreachable = std::function<std::shared_ptr<dbc::Connection>(int request)>;

    // No database behind it: every request is unreachable.
    FakeConnectionManager() { reachable = false; }
    // One connection for every caller, opened with these settings on the first request.
    explicit FakeConnectionManager(dbc::ConnectionSettings settings) : m_settings(std::move(settings)) {}
    // The connections of another manager.
    explicit FakeConnectionManager(dbc::IConnectionManager& real) : m_real(&real) {}

    std::shared_ptr<dbc::Connection> getConnection(std::uint32_t maxRetries) override
    {
        const int request = ++requests;
        if (!reachable)
            return unreachable(request);
        if (m_real)
            return m_real->getConnection(maxRetries);
        std::lock_guard lock(m_mutex);
        if (!m_connection)
            m_connection = open(m_settings);
        return m_connection;
    }
    const dbc::ConnectionSettings& getConnectionSettings() const override
    {
        return m_real ? m_real->getConnectionSettings() : m_settings;
    }
    std::size_t getConnectionCount() override
    {
        if (m_real)
            return m_real->getConnectionCount();
        std::lock_guard lock(m_mutex);
        return m_connection ? 1 : 0;
    }
    std::pair<bool, std::uint32_t> getThreadConnectionId(std::uint32_t threadId) override
    {
        return m_real ? m_real->getThreadConnectionId(threadId) : std::pair<bool, std::uint32_t>{false, 0};
    }

    // Switches the database off or back on. The own connection goes either way, so the next request
    // opens a new one.
    void setReachable(bool value)
    {
        reachable = value;
        std::lock_guard lock(m_mutex);
        m_connection.reset();
    }

    // The settings the own connection is opened with, which callers are told.
    dbc::ConnectionSettings& settings() { return m_settings; }

    // A new connection through the MySQL driver, for an `unreachable` that fails the way the driver does.
    std::shared_ptr<dbc::Connection> open(const dbc::ConnectionSettings& settings)
    {
        std::lock_guard lock(m_driverMutex);
        if (!m_driver)
            m_driver = std::make_unique<dbc::my_sql::DriverImpl>();
        return m_driver->createConnection(settings, m_sink, vqtest::realTime());
    }

    std::atomic<bool> reachable{true};
    std::atomic<int> requests{0};
    Unreachable unreachable = [](int) -> std::shared_ptr<dbc::Connection> {
        throw std::runtime_error("database unreachable");
    };

private:
    dbc::IConnectionManager* m_real = nullptr;
    dbc::ConnectionSettings m_settings;
    std::mutex m_driverMutex;
    std::unique_ptr<dbc::my_sql::DriverImpl> m_driver;
    RecordingReporter m_sink;
    mutable std::mutex m_mutex;
    std::shared_ptr<dbc::Connection> m_connection;
};

}  // namespace vqtest
