// The detections of an incident graph's edge as the graph query writes them: pairs of id and score, read
// without failing the graph on empty tokens or a damaged pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/access/IncidentEdgeDetectionsText.h"

namespace
{

TEST(IncidentEdgeDetectionsText, PairsAreReadAndWhatIsNoPairIsLeftOut)
{
    using Detections = std::vector<da::IncidentEdgeDetection>;
    struct Case
    {
        std::string text;
        Detections detections;
    };
    const Case cases[] = {
        {"12 80 13 95", {{12, 80}, {13, 95}}},
        // Empty tokens: the empty text, spaces in a row, at either end.
        {"", {}},
        {" ", {}},
        {"12  80", {{12, 80}}},
        {" 12 80   13 95 ", {{12, 80}, {13, 95}}},
        // The last token has no partner.
        {"12 80 13", {{12, 80}}},
        // A token that is not wholly a number ends the list, and so does an id beyond 32 bits.
        {"12 80 x 95 14 60", {{12, 80}}},
        {"12 80x 13 95", {}},
        {"-3 80 13 -95", {{-3, 80}}},
        {"4294967296 10", {}},
        {"7 18446744073709551615", {{7, 18446744073709551615u}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(da::parseIncidentEdgeDetections(c.text), c.detections);
    }
}

}  // namespace
