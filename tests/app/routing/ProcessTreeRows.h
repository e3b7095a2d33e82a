#pragma once

// A small process tree in the test database, for the routes that read processes and the detections on
// them: on pc-lab (200) a root with a child (kLab) and two grandchildren, on pc-sales (100) one process;
// two global detections and a private one on kLab. The processes run the module 7 (kLabChildA the module 8)
// from the file 11 (cmd.exe) on pc-lab and 12 (sales.exe) on pc-sales, with the command line 5: the tests
// add those rows as their routes need them.

#include <cstdint>
#include <string>

#include "tests/web/handlers/GridCapabilityFixture.h"

namespace frontendtest::process_tree
{

// The processes of the tree, in the order they are added.
constexpr std::int64_t kLabRoot = 10000000011, kLab = 10000000012, kLabChildA = 10000000013, kLabChildB = 10000000014,
                       kSales = 10000000021;
// Far beyond the processes a synthetic upload stores, whose ids start at 10000000001.
constexpr std::int64_t kUnknown = 10000999999;

inline std::string id(std::int64_t value)
{
    return std::to_string(value);
}

inline void addProcess(gridcaptest::GridCapDatabase& database, std::int64_t processId, int computer,
                       std::int64_t parent, int module)
{
    database.query("INSERT INTO processes (processId, systemPid, moduleId, clientId, start, parentId, ownerId, fileId,"
                   " status, depth, cmdLineId, p_last_used) VALUES (" +
                   id(processId) + ", 4242, " + std::to_string(module) + ", " + std::to_string(computer) +
                   ", '2026-12-01 10:00:00', " + id(parent) + ", 0, " + (computer == 100 ? "12" : "11") +
                   ", 1, 1, 5, '2026-12-01')");
}

inline void addProcessTree(gridcaptest::GridCapDatabase& database)
{
    addProcess(database, kLabRoot, 200, 0, 7);
    addProcess(database, kLab, 200, kLabRoot, 7);
    addProcess(database, kLabChildA, 200, kLab, 8);
    addProcess(database, kLabChildB, 200, kLab, 7);
    addProcess(database, kSales, 100, 0, 7);
    database.query("INSERT INTO alarms (id, created, process_id, client_id, event_id, severity, is_global) VALUES"
                   " (1, '2026-12-01 10:00:00', " +
                   id(kLab) + ", 200, 1, 80, 1), (2, '2026-12-01 10:00:00', " + id(kLab) +
                   ", 200, 2, 30, 1), (3, '2026-12-01 10:00:00', " + id(kLab) + ", 200, 3, 50, 0)");
}

}  // namespace frontendtest::process_tree
