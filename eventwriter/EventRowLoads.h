#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace eventwriter
{

// The server-wide bound on how many writers load event rows into the events table at once. Every load
// appends at the same end of the table's key and of its process indexes: with more loads at once than a
// few, the database spends its processor time on those contended pages rather than on the rows, and each
// load takes longer. A writer past the bound waits here for its turn, holding no database lock (the loads
// commit on their own). Thread-safe.
class EventRowLoads
{
public:
    // At most `limit` loads at once; none when zero.
    explicit EventRowLoads(unsigned limit = 0);

    // The one the server's writers share.
    static EventRowLoads& shared();

    // The bound for a server on `processors` processors: one load per processor, at least two and at most
    // twelve. A load is one statement, which the database runs on one processor, and part of its time it waits
    // on its commit or its rows' transfer, when another load's rows keep the database busy. More loads cost
    // the database more time per row on the contended pages, but the rate is what the bound is for: on ten
    // processors ten at once stored 242,000 events/s where five stored 207,000 (at 30.6 against 26.1 ms of
    // database time per 1,000 rows), and twelve or sixteen stored no more (236,000 and 217,000). Even on two
    // processors a second load pays: while one load waits, the database has the other's rows to insert, where
    // one load at a time left it idle for a third of the run.
    static unsigned defaultLimit(unsigned processors);

    // Changes the bound; waiting writers take the turns a larger one frees.
    void setLimit(unsigned limit);
    unsigned limit() const;
    // The loads holding a turn now, and the writers waiting for one.
    unsigned active() const;
    unsigned waiting() const;

    // One load's turn, given back when it ends.
    class Turn
    {
    public:
        explicit Turn(EventRowLoads& loads);
        ~Turn();
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;

    private:
        EventRowLoads& m_loads;
    };

private:
    void enter();
    void leave() noexcept;

    mutable std::mutex m_mutex;
    std::condition_variable m_freed;
    unsigned m_limit;
    unsigned m_active = 0;
    unsigned m_waiting = 0;
};

}  // namespace eventwriter
