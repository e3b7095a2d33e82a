#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "db/SqlRequest.h"

namespace dbc
{

class Connection;
class PreparedStatement;

// Prepared statements of one connection, kept by statement number while they are used. The text is
// compared on every lookup, and entries unused for longer than the lifetime are dropped by the next
// lookup (there is no timer). One connection, one thread: no locking.
class PreparedStatementCache
{
public:
    // Steady-clock reading in nanoseconds.
    using TimeSource = std::function<std::int64_t()>;

    // `now` must not be empty.
    PreparedStatementCache(std::size_t slots, Connection& preparer, std::chrono::nanoseconds lifetime, TimeSource now);
    virtual ~PreparedStatementCache();

    std::shared_ptr<PreparedStatement> get(const SqlRequest& request);

    std::size_t size() const noexcept { return m_entries.size(); }

private:
    struct Entry
    {
        std::shared_ptr<PreparedStatement> statement;
        std::int32_t id;
        std::string text;
        std::int64_t lastUse;
    };
    struct Slot
    {
        bool present = false;
        std::list<Entry>::iterator position;
    };

    void evictExpired(std::int64_t now);
    void remove(std::list<Entry>::iterator position);

    std::list<Entry> m_entries;  // least recently used first
    std::vector<Slot> m_slots;
    Connection& m_preparer;
    std::int64_t m_lifetime;
    TimeSource m_now;
};

}  // namespace dbc
