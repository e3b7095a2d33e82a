#pragma once

#include <cstdint>
#include <string>

#include "web/grid/PhasedText.h"

namespace json_generator
{

// The value types of a column, as "frontendType" names them.
enum class FrontendType : std::int32_t
{
    Plain = 0,
    Boolean = 1,
    Timestamp = 2,
    Json = 3,
    Uuid = 4,
    Hex = 5,
    SystemUser = 6,
    HexInt64 = 7,
};

// One column of a grid query: its id for the web console and its SQL texts per session phase.
struct ColumnInfo
{
    std::string frontendId;
    PhasedText table;
    PhasedText columnId;
    PhasedText expression;
    PhasedText joins;
    PhasedText prequery;
    FrontendType frontendType = FrontendType::Plain;
    bool isAggregate = false;
    bool filterOnly = false;
    std::int64_t line = 0;
};

// How statements name the column in a phase: "table.column" when it has a table, "(expression)" when
// it has an expression, else the column id; empty outside phases 2 to 5.
std::string columnReference(const ColumnInfo& column, SessionPhase phase);

}  // namespace json_generator
