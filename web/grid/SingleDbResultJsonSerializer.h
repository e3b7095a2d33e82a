#pragma once

#include <functional>
#include <string>
#include <vector>

#include "web/grid/DbResultSerializer.h"

namespace json_generator
{

// The first row as one JSON object, for routes that answer a single record.
class SingleDbResultJsonSerializer : public DbResultSerializer
{
public:
    std::string makeBody(const QueryResultSummary& summary) override;
    web::HttpReply makeReply(std::function<std::string()> body) override;
    void serializeRows(dbc::ResultSet& rows, const std::vector<SerializedColumn>& columns) override;
    bool requiresFullSession() const override { return true; }

private:
    std::string m_object;
};

}  // namespace json_generator
