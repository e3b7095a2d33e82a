#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

#include <boost/functional/hash.hpp>
#include <boost/uuid/uuid.hpp>

#include "web/auth/Token.h"

namespace web
{

// The list requests that can be stopped from another request: the identifier the console tagged a
// request with ("X-Request-ID"), the operating-system id of the thread serving it, and the user who sent
// it, so that only that user can stop it. One per server. The mutex guards only the map: it is held to
// insert, erase or look up one identifier, and no other lock is taken while it is held.
class RunningRequestsRegistry
{
public:
    struct Entry
    {
        std::uint32_t threadId = 0;
        jwt::Token::UserUuid owner;

        bool operator==(const Entry&) const = default;
    };

    // A second registration of the same identifier overwrites the first.
    void add(const boost::uuids::uuid& requestId, std::uint32_t threadId, const jwt::Token::UserUuid& owner);
    void remove(const boost::uuids::uuid& requestId);
    std::optional<Entry> find(const boost::uuids::uuid& requestId) const;
    std::size_t size() const;

    // Registers the calling thread under the identifier for the scope's life and erases the entry when
    // the scope ends, on every way out. Nothing is registered without an identifier.
    class Scope
    {
    public:
        Scope(RunningRequestsRegistry& registry, const std::optional<boost::uuids::uuid>& requestId,
              const jwt::Token::UserUuid& owner);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        RunningRequestsRegistry& m_registry;
        std::optional<boost::uuids::uuid> m_requestId;
    };

private:
    mutable std::mutex m_mutex;
    std::unordered_map<boost::uuids::uuid, Entry, boost::hash<boost::uuids::uuid>> m_entries;
};

}  // namespace web
