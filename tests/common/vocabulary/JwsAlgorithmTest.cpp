#include "common/vocabulary/tokens/JwsAlgorithm.h"

#include <boost/lexical_cast.hpp>

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

namespace
{

using jws::algorithm;

TEST(JwsAlgorithmTest, NamesBothWaysExactAndCaseSensitive)
{
    struct Case
    {
        algorithm value;
        const char* name;
    };
    for (const auto& c :
         {Case{algorithm::none, "none"}, Case{algorithm::HS256, "HS256"}, Case{algorithm::RS256, "RS256"}})
    {
        EXPECT_EQ(jws::algorithmName(c.value), std::optional<std::string_view>(c.name));
        EXPECT_EQ(jws::algorithmFromName(c.name), c.value);
        EXPECT_EQ(boost::lexical_cast<std::string>(c.value), c.name);
        EXPECT_EQ(boost::lexical_cast<algorithm>(std::string(c.name)), c.value);
    }
    for (const char* stray : {"hs256", "HS256 ", "None", "NONE", "ES256", ""})
        EXPECT_FALSE(jws::algorithmFromName(stray).has_value()) << stray;
    EXPECT_FALSE(jws::algorithmName(static_cast<algorithm>(3)).has_value());
}

TEST(JwsAlgorithmTest, UnknownValueCastFailsWithBadCast)
{
    EXPECT_THROW(boost::lexical_cast<std::string>(static_cast<algorithm>(7)), boost::bad_lexical_cast);
    EXPECT_THROW(boost::lexical_cast<algorithm>(std::string("hs256")), boost::bad_lexical_cast);
}

TEST(JwsAlgorithmTest, NoneNeverVerifies)
{
    EXPECT_FALSE(jws::isVerifiable(algorithm::none));
    EXPECT_TRUE(jws::isVerifiable(algorithm::HS256));
    EXPECT_TRUE(jws::isVerifiable(algorithm::RS256));
    EXPECT_FALSE(jws::isVerifiable(static_cast<algorithm>(9)));
    EXPECT_FALSE(jws::verifiableAlgorithmFromName("none").has_value());
    EXPECT_FALSE(jws::verifiableAlgorithmFromName("NONE").has_value());
    EXPECT_FALSE(jws::verifiableAlgorithmFromName("").has_value());
    EXPECT_EQ(jws::verifiableAlgorithmFromName("HS256"), algorithm::HS256);
    EXPECT_EQ(jws::verifiableAlgorithmFromName("RS256"), algorithm::RS256);
}

TEST(JwsAlgorithmTest, WriteAlgorithmName)
{
    std::ostringstream out;
    EXPECT_TRUE(jws::writeAlgorithmName(out, algorithm::HS256));
    EXPECT_EQ(out.str(), "HS256");

    std::ostringstream unknown;
    try
    {
        jws::writeAlgorithmName(unknown, static_cast<algorithm>(7));
        FAIL() << "no exception";
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ(e.what(), "invalid unordered_map<K, T> key");
    }
    EXPECT_EQ(unknown.str(), "");

    // A stream that cannot take the text reports false instead of throwing.
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(jws::writeAlgorithmName(broken, algorithm::RS256));
}

}  // namespace
