#pragma once

#include <functional>
#include <string>
#include <vector>

#include "web/grid/DbResultSerializer.h"

namespace json_generator
{

// A page of rows as JSON: the count header, "totalTime" and "entities".
class DbResultJsonSerializer : public DbResultSerializer
{
public:
    // virtualUsers may be null.
    DbResultJsonSerializer(std::vector<std::string> fields, const web::VirtualUsersManager* users);

    std::string makeBody(const QueryResultSummary& summary) override;
    web::HttpReply makeReply(std::function<std::string()> body) override;
    void serializeRows(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns) override;

    // The row objects collected so far, as compact JSON texts.
    const std::vector<std::string>& entities() const noexcept { return m_entities; }

private:
    std::vector<std::string> m_entities;
};

}  // namespace json_generator
