#pragma once

#include <functional>
#include <string>
#include <vector>

#include "web/grid/DbResultSerializer.h"

namespace json_generator
{

// The count header alone, for requests that ask only how many rows there are.
class DbResultTotalCountSerializer : public DbResultSerializer
{
public:
    std::string makeBody(const QueryResultSummary& summary) override;
    web::HttpReply makeReply(std::function<std::string()> body) override;
    void serializeRows(dbc::ResultSet&, const std::vector<SerializedColumn>&) override {}
    bool requiresFullSession() const override { return true; }
};

}  // namespace json_generator
