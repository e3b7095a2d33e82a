#pragma once

#include <memory>
#include <utility>

#include "db/Connection.h"

namespace dbc
{

// Holds the wrapped connection for a decorator.
template <typename Pointer>
class ConnectionTransparentWrapperBase
{
public:
    explicit ConnectionTransparentWrapperBase(Pointer wrapped) : m_wrapped(std::move(wrapped)) {}

protected:
    Pointer m_wrapped;
};

// The forwarding base of every connection decorator: each call goes unchanged to the wrapped connection,
// except that statements come back inside plain forwarding wrappers.
class ConnectionTransparentWrapper : public Connection,
                                     protected ConnectionTransparentWrapperBase<std::shared_ptr<Connection>>
{
public:
    explicit ConnectionTransparentWrapper(std::shared_ptr<Connection> wrapped);

    void connect() override { m_wrapped->connect(); }
    void setSchema(const std::string& database) override { m_wrapped->setSchema(database); }
    PreparedStatementPtr prepareStatement(const SqlRequest& request) override;
    std::shared_ptr<PreparedStatement> prepareCachedStatement(const SqlRequest& request) override
    {
        return m_wrapped->prepareCachedStatement(request);
    }
    void clearStatementCache() override { m_wrapped->clearStatementCache(); }
    StatementPtr createStatement() override;
    std::string quoteString(const std::string& text, char quote) override
    {
        return m_wrapped->quoteString(text, quote);
    }
    bool hasOpenLiteral(std::string_view text) override { return m_wrapped->hasOpenLiteral(text); }
    std::string quoteIdentifier(const std::string& name) override { return m_wrapped->quoteIdentifier(name); }
    std::string getCaseSensitiveCollation() override { return m_wrapped->getCaseSensitiveCollation(); }
    std::int32_t bulkCopy(std::string_view table, std::string_view dataFile, std::string_view columns) override
    {
        return m_wrapped->bulkCopy(table, dataFile, columns);
    }
    bool lastInsertId64(std::uint64_t& value) override { return m_wrapped->lastInsertId64(value); }
    bool lastInsertId32(std::uint32_t& value) override { return m_wrapped->lastInsertId32(value); }
    std::uint32_t beginNested() override { return m_wrapped->beginNested(); }
    std::uint32_t endNested() override { return m_wrapped->endNested(); }
    std::uint32_t nestingDepth() override { return m_wrapped->nestingDepth(); }
    Connection* underlyingConnection() override { return m_wrapped->underlyingConnection(); }
    std::pair<bool, std::uint32_t> connectionId() override { return m_wrapped->connectionId(); }
    void setOuterConnection(Connection* outer) override { m_wrapped->setOuterConnection(outer); }
    void onConfigChanged(utils::ConfigurationManager& configuration) override
    {
        m_wrapped->onConfigChanged(configuration);
    }
    void applyCacheSettings(bool enabled, std::chrono::nanoseconds lifetime) override
    {
        m_wrapped->applyCacheSettings(enabled, lifetime);
    }

protected:
    Connection& wrapped() noexcept { return *m_wrapped; }
};

}  // namespace dbc
