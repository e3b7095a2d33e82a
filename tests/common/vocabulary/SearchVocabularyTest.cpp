#include "common/vocabulary/search/SearchVocabulary.h"

#include <boost/lexical_cast.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace
{

using namespace search_task;

template <typename E>
void expectBothWays(const std::vector<std::pair<int, std::string>>& rows)
{
    for (const auto& [value, name] : rows)
    {
        EXPECT_EQ(boost::lexical_cast<E>(name), static_cast<E>(value)) << name;
        EXPECT_EQ(boost::lexical_cast<std::string>(static_cast<E>(value)), name);
    }
}

TEST(SearchVocabularyTest, KindsAndFieldsBothWays)
{
    expectBothWays<Lookup>(
        {{0, "Computers"}, {1, "Executables"}, {2, "Processes"}, {3, "Alarms"}, {4, "Events"}, {5, "Scripts"}});
    expectBothWays<Computers>({{0, "Name"}, {1, "Description"}, {2, "IpAddress"}, {3, "MacAddress"}, {4, "Comment"}});
    expectBothWays<Executables>({{0, "Name"},
                                 {1, "Sha1"},
                                 {2, "Signer"},
                                 {3, "VersionInfo"},
                                 {4, "Origins"},
                                 {5, "DropperSha1"},
                                 {6, "DropperSha256"},
                                 {7, "Comment"},
                                 {8, "Sha256"},
                                 {9, "MD5"}});
    expectBothWays<Processes>({{0, "CommandLine"}, {1, "Comment"}, {2, "Name"}});
    expectBothWays<Alarms>({{0, "RuleName"}, {1, "Comment"}});
    expectBothWays<Events>({{0, "Argument"}, {1, "Complex"}});
    expectBothWays<Scripts>({{0, "CommandLine"}});
    expectBothWays<search_task::SearchOutcome>({{1, "FAILED_UNEXPECTEDLY"}, {2, "TRUNCATED"}});
}

TEST(SearchVocabularyTest, FailedConversions)
{
    EXPECT_THROW(boost::lexical_cast<Lookup>(std::string("computers")), boost::bad_lexical_cast);
    EXPECT_THROW(boost::lexical_cast<Lookup>(std::string("")), boost::bad_lexical_cast);
    EXPECT_THROW(boost::lexical_cast<Computers>(std::string("Sha1")), boost::bad_lexical_cast);
    EXPECT_THROW(boost::lexical_cast<Scripts>(std::string("Name")), boost::bad_lexical_cast);
    EXPECT_THROW(boost::lexical_cast<std::string>(static_cast<Lookup>(6)), boost::bad_lexical_cast);
}

TEST(SearchVocabularyTest, StreamReadsOneWordAndKeepsValueOnFailure)
{
    std::istringstream in("  Executables  Bogus Alarms");
    Lookup lookup = Lookup::Computers;
    in >> lookup;
    EXPECT_EQ(lookup, Lookup::Executables);
    in >> lookup;
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(lookup, Lookup::Executables);

    std::istringstream throwing("Nope");
    throwing.exceptions(std::ios::failbit);
    Processes field = Processes::Name;
    EXPECT_THROW(throwing >> field, std::ios::failure);
    EXPECT_EQ(field, Processes::Name);
}

}  // namespace
