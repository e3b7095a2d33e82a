#include "web/grid/RunningRequestsRegistry.h"

#include "common/system/ThreadName.h"

namespace web
{

void RunningRequestsRegistry::add(const boost::uuids::uuid& requestId, std::uint32_t threadId,
                                  const jwt::Token::UserUuid& owner)
{
    std::lock_guard lock(m_mutex);
    m_entries.insert_or_assign(requestId, Entry{threadId, owner});
}

void RunningRequestsRegistry::remove(const boost::uuids::uuid& requestId)
{
    std::lock_guard lock(m_mutex);
    m_entries.erase(requestId);
}

std::optional<RunningRequestsRegistry::Entry> RunningRequestsRegistry::find(const boost::uuids::uuid& requestId) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_entries.find(requestId);
    if (found == m_entries.end())
        return std::nullopt;
    return found->second;
}

std::size_t RunningRequestsRegistry::size() const
{
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

RunningRequestsRegistry::Scope::Scope(RunningRequestsRegistry& registry,
                                      const std::optional<boost::uuids::uuid>& requestId,
                                      const jwt::Token::UserUuid& owner)
    : m_registry(registry), m_requestId(requestId)
{
    if (m_requestId)
        m_registry.add(*m_requestId, utils::currentThreadId(), owner);
}

RunningRequestsRegistry::Scope::~Scope()
{
    if (m_requestId)
        m_registry.remove(*m_requestId);
}

}  // namespace web
