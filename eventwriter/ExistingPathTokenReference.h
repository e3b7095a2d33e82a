#pragma once

#include "eventwriter/PathTokenReference.h"

namespace eventwriter
{

// A file-name or directory token the database has already.
class ExistingPathTokenReference : public PathTokenReference
{
public:
    explicit ExistingPathTokenReference(std::int32_t id) : m_id(id) {}

    std::int32_t getId() const override { return m_id; }
    void save(dbc::Connection&, const dbc::ISqlStatementsHandler&) override {}
    void forgetId() override {}
    // The row's id as found again, when the one taken from the server's stored names had gone.
    void setId(std::int32_t id) noexcept { m_id = id; }

private:
    std::int32_t m_id;
};

}  // namespace eventwriter
