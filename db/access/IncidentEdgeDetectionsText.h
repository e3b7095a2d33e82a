#pragma once

#include <string_view>
#include <vector>

#include "db/access/IncidentGraph.h"

namespace da
{

// The detections along an incident graph's edge from the text the graph query gives them in: decimal
// pairs of detection id and severity score, "id score id score ...". Empty tokens (an empty text, spaces in
// a row) are skipped; a token that is not wholly a number ends the list, and a last token without its
// partner is left out. The text comes from the database, and one bad pair must not hide the whole graph.
std::vector<IncidentEdgeDetection> parseIncidentEdgeDetections(std::string_view text);

}  // namespace da
