#include "events/ingestion/AzureBlobName.h"

#include <initializer_list>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace azure_blob_name_test
{

TEST(AzureBlobNameTest, LevelsKeepTheirPlaceAndTheMappingGoesBothWays)
{
    struct Case
    {
        std::string entry;
        std::string blob;
    };
    const Case cases[] = {
        {"pc17/2024-03-05_14/pc17_x.pbd", "pc17/2024-03-05_14/pc17_x.pbd"},
        {"a b/?#&+", "a b/?#&+"},
        {"100%/x", "100%25/x"},
        {"a\\b/c", "a%5Cb/c"},
        {"pc:1/x", "pc%3A1/x"},
        {"ctl\x01\x1f\x7f/x", "ctl%01%1F%7F/x"},
        {"pc./x.", "pc%2E/x%2E"},
        {"..x/x..y", "..x/x..y"},
        {"\xc5\xbc\xc3\xb3\xc5\x82w", "\xc5\xbc\xc3\xb3\xc5\x82w"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(events::entryNameToBlobName(c.entry), c.blob) << c.entry;
        EXPECT_EQ(events::blobNameToEntryName(c.blob), c.entry) << c.blob;
    }
    // Names of other tools' blobs that were never escaped come through as they are.
    EXPECT_EQ(events::blobNameToEntryName("50%/x%zz%4"), "50%/x%zz%4");
}

TEST(AzureBlobNameTest, NamesThatAreNotPlainRelativePathsAreRefused)
{
    for (const std::string& name : std::initializer_list<std::string>{"", "/a", "a/", "a//b", ".", "..", "a/./b",
                                                                      "a/../b", "../a", std::string("a\0b", 3)})
        EXPECT_THROW(events::entryNameToBlobName(name), std::invalid_argument) << name;
}

// The whole name travels in the URL path: nothing of it may reach into the query or the fragment.
TEST(AzureBlobNameTest, TheWholeNameIsEscapedForThePath)
{
    EXPECT_EQ(events::escapeBlobPath("a?b=1#c/d e%25"), "a%3Fb%3D1%23c/d%20e%2525");
    EXPECT_EQ(events::escapeBlobPath("A-z_0.9~/\\\xc5\xbc"), "A-z_0.9~/%5C%C5%BC");
    EXPECT_EQ(events::escapeQueryValue("m/1=2&x"), "m%2F1%3D2%26x");
}

}  // namespace azure_blob_name_test
