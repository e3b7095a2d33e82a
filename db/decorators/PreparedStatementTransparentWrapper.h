/*
 * Base for decorators of prepared statements: parameter setters, execution and result stepping all
 * go straight to the one statement it owns. A decorator overrides only the calls it adds to and
 * reaches the inner statement through wrapped(), so several decorators can be stacked, each owning
 * the next.
 */
#pragma once

#include <utility>

#include "db/PreparedStatement.h"
#include "db/PreparedStatementMemory.h"

namespace dbc
{

// Owns a prepared statement and forwards every call to it; decorators override what they add to.
class PreparedStatementTransparentWrapper : public PreparedStatement
{
public:
    // The pointer must not be null, because the forwarding calls dereference it without a test.
    explicit PreparedStatementTransparentWrapper(PreparedStatementPtr wrapped) : m_wrapped(std::move(wrapped)) {}

    void setDateTime(std::uint32_t index, const std::tm& value, DateTimeKind kind) override
    {
        m_wrapped->setDateTime(index, value, kind);
    }
    void setBool(std::uint32_t index, bool value) override { m_wrapped->setBool(index, value); }
    void setInt64(std::uint32_t index, std::int64_t value) override { m_wrapped->setInt64(index, value); }
    void setUInt64(std::uint32_t index, std::uint64_t value) override { m_wrapped->setUInt64(index, value); }
    void setBytes(std::uint32_t index, const void* data, std::size_t size) override
    {
        m_wrapped->setBytes(index, data, size);
    }
    // The stream is handed on by reference and not read here, so its position is unchanged when
    // the wrapped statement gets it.
    void setBlob(std::uint32_t index, std::istream& stream) override { m_wrapped->setBlob(index, stream); }
    void setUInt32(std::uint32_t index, std::uint32_t value) override { m_wrapped->setUInt32(index, value); }
    void setInt32(std::uint32_t index, std::int32_t value) override { m_wrapped->setInt32(index, value); }
    void setNull(std::uint32_t index) override { m_wrapped->setNull(index); }
    void setNullBinary(std::uint32_t index) override { m_wrapped->setNullBinary(index); }
    void setString(std::uint32_t index, std::string_view value) override { m_wrapped->setString(index, value); }
    void setWString(std::uint32_t index, std::u16string_view value) override { m_wrapped->setWString(index, value); }
    std::uint64_t executeUpdate() override { return m_wrapped->executeUpdate(); }
    ResultSetPtr executeQuery() override { return m_wrapped->executeQuery(); }
    ResultSetPtr executeProcedure() override { return m_wrapped->executeProcedure(); }
    ResultSetPtr nextResultSet() override { return m_wrapped->nextResultSet(); }

protected:
    // Lends the statement without giving up ownership; the reference must not be used after this
    // wrapper is destroyed.
    PreparedStatement& wrapped() noexcept { return *m_wrapped; }

private:
    PreparedStatementPtr m_wrapped;
};

}  // namespace dbc
