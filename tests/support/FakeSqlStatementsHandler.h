#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "db/EDbmsType.h"
#include "db/SqlRequest.h"
#include "db/statements/ISqlStatementsHandler.h"
#include "db/statements/SqlStatementsHandler.h"
#include "support/ShippedCatalogue.h"

namespace vqtest
{

// A statement catalogue whose texts a test replaces, over the shipped MySQL catalogue or over nothing,
// claiming the database kind the test sets. Replace statements before the code under test runs: the
// catalogue is read without locks, as the real one is.
class FakeSqlStatementsHandler : public dbc::ISqlStatementsHandler
{
public:
    // The shipped MySQL catalogue underneath.
    FakeSqlStatementsHandler() : m_shipped(shippedMySqlCatalogue()) {}

    // These statements only; asking for another fails the test.
    FakeSqlStatementsHandler(std::initializer_list<std::pair<ESqlStatement, std::string>> only)
    {
        for (const auto& [id, text] : only)
            replace(id, text);
    }

    const dbc::SqlRequest& getStatement(ESqlStatement id) const override
    {
        const auto replaced = overrides.find(id);
        if (replaced != overrides.end())
            return replaced->second;
        if (m_shipped)
            return m_shipped->getStatement(id);
        ADD_FAILURE() << "statement " << static_cast<int>(id) << " is not in the test's catalogue";
        throw std::out_of_range("statement not in the test's catalogue");
    }
    dbc::EDbmsType getDbmsType() const override { return kind; }

    void replace(ESqlStatement id, std::string text) { overrides[id] = dbc::SqlRequest(id, std::move(text)); }

    std::map<ESqlStatement, dbc::SqlRequest> overrides;
    dbc::EDbmsType kind = dbc::EDbmsType_MySQL;

private:
    std::unique_ptr<dbc::SqlStatementsHandler> m_shipped;
};

}  // namespace vqtest
