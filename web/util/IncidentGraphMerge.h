#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "db/access/IncidentGraph.h"

namespace web
{

// Folds into each computer node (type 3) the one neighbour of type 9 that belongs to it alone: the
// neighbour's edges move to the computer (joining an edge the computer already has to the same object),
// the edge between them and the neighbour's node go, and the neighbour is kept among the computer's
// associated nodes. Then every node's scores are recomputed from the edges that touch it.
void mergeIncidentGraph(da::IncidentGraph& graph);

// The SHA-1 of the graph's JSON text, by which the console tells whether the graph changed.
std::array<std::uint8_t, 20> computeIncidentGraphHash(const da::IncidentGraph& graph);

// The hash as the console keeps it under "graphHash": all 40 upper-case hexadecimal digits of the digest;
// nothing (written as null) for a digest of zero bytes.
std::optional<std::string> incidentGraphHashText(const std::array<std::uint8_t, 20>& digest);

}  // namespace web
