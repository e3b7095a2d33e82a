#pragma once

#include <memory>
#include <tuple>
#include <utility>

namespace da
{

class DataAccessCore;

// The one door to the relational database for request handlers, tasks, periodic jobs and the start-up:
// the data areas of one use, all made on one core. The areas are made for that use and dropped; they share
// the language, the attempts and the calling thread's connection, on which every operation runs.
// Operations return true when their work succeeded, false when their own check failed, and throw
// dbc::SQLException when the database stays unusable after the allowed attempts.
// Every area interface of db/access can be asked for; the core decides which implementation answers (the
// cloud-owned areas on a cloud-owned core). Copies share the core. Holds no connection and starts no thread.
class DataAreas
{
public:
    DataAreas() = default;
    explicit DataAreas(std::shared_ptr<DataAccessCore> core) : m_core(std::move(core)) {}

    // A new object of the area on this core.
    template <class Area>
    std::shared_ptr<Area> area() const;
    // New objects of several areas on this core, for a caller that holds them together.
    template <class... Areas>
    std::tuple<std::shared_ptr<Areas>...> areas() const
    {
        return {area<Areas>()...};
    }

    DataAccessCore& core() const noexcept { return *m_core; }
    const std::shared_ptr<DataAccessCore>& sharedCore() const noexcept { return m_core; }
    explicit operator bool() const noexcept { return m_core != nullptr; }

private:
    std::shared_ptr<DataAccessCore> m_core;
};

}  // namespace da
