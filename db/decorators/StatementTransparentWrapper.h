#pragma once

#include <utility>

#include "db/Statement.h"

namespace dbc
{

// Owns a plain statement and forwards every call to it; decorators override what they add to.
class StatementTransparentWrapper : public Statement
{
public:
    explicit StatementTransparentWrapper(StatementPtr wrapped) : m_wrapped(std::move(wrapped)) {}

    bool execute(const SqlRequest& request) override { return m_wrapped->execute(request); }
    std::uint64_t executeUpdate(const SqlRequest& request) override { return m_wrapped->executeUpdate(request); }
    ResultSetPtr executeQuery(const SqlRequest& request) override { return m_wrapped->executeQuery(request); }

protected:
    Statement& wrapped() noexcept { return *m_wrapped; }

private:
    StatementPtr m_wrapped;
};

}  // namespace dbc
