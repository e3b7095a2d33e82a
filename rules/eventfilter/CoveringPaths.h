#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rules::event_filter
{

class PathNode;

// The constants of the covering-path selection, as shares of the total hits.
struct GeneratorParameters
{
    // Least share a child needs to count as a candidate.
    float childMinShare = 0.02F;
    // Least share a node needs to be covered at all, and a candidate to be explored.
    float minShare = 0.2F;
    // A node's own path is preferred only when the deeper selection lies on average fewer levels below it.
    float maxMeanExtraDepth = 2.0F;
    // With k candidates, the node's own path is preferred when more than min(k x this, 1) produced paths.
    float childShareFactor = 0.5F;
    // The deeper selection is used when it covers more than this share of the node's hits.
    float coverShare = 0.7F;
};

// Chooses, below `node` whose path is `path` at `depth`, the paths that cover its hits best, appends
// them to `out` and returns the hits they cover. On the root (empty path, depth 0) the root's own
// empty path may be chosen; callers drop empty entries.
std::uint64_t selectCoveringPaths(const PathNode& node, const std::u16string& path, std::size_t depth,
                                  std::uint64_t total, const GeneratorParameters& parameters,
                                  std::vector<std::u16string>& out);

// The selection over a whole tree with the empty entries removed.
std::vector<std::u16string> selectCoveringPaths(const PathNode& root, const GeneratorParameters& parameters);

}  // namespace rules::event_filter
