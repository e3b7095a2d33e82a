#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pugixml.hpp>

#include "rules/definitions/ExclusionSimpleDefinition.h"

namespace
{

using Values = std::vector<std::string>;

TEST(ExclusionSimpleDefinitionTest, CollectsTheEditableConditionsOfEachScope)
{
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(
        "<rule><description><name>Tools</name></description><definition>"
        "<process><operator type='or'>"
        "<condition component='FileItem' property='FileName' condition='is' value='tool.exe'/>"
        "<condition component='fileitem' property='FILENAME' condition='is' value='other.exe'/>"
        "<condition component='FileItem' property='Path' condition='is' value='/opt/tool'/>"
        "<condition component='ProcessInfo' property='CommandLine' condition='contains' value='--quiet'/>"
        "<condition component='ProcessInfo' property='ProcessOwner' condition='is' value='svc'/>"
        "<condition component='ProcessInfo' property='Elevated' condition='is' value='true'/>"
        "</operator></process>"
        "<parentprocess><condition component='Module' property='SignerName' condition='is' value='Maker'/>"
        "<condition component='Module' property='SignatureType' condition='isnot' value='trusted'/></parentprocess>"
        "<ancestor><condition component='Module' property='Sha1' condition='is' value='AA'/>"
        "<condition component='Module' property='Sha256' condition='is' value='BB'/></ancestor>"
        "</definition></rule>"));
    rulez::ExclusionDefinitionSummary summary;
    utils::ErrorInfoList errors;
    ASSERT_TRUE(rulez::readExclusionDefinitionSummary(summary, document.document_element(), errors));
    const auto simple = rulez::toSimpleDefinition(summary);

    EXPECT_EQ(simple.process.fileNames, (Values{"tool.exe", "other.exe"}));
    EXPECT_EQ(simple.process.filePaths, (Values{"/opt/tool"}));
    EXPECT_EQ(simple.process.cmdLines, (Values{"--quiet"}));
    EXPECT_EQ(simple.process.users, (Values{"svc"}));
    EXPECT_FALSE(simple.process.signType.has_value());
    EXPECT_EQ(simple.parentProcess.signers, (Values{"Maker"}));
    EXPECT_EQ(simple.parentProcess.signType, 90);
    EXPECT_EQ(simple.parentProcess.signTypeOperator, "isnot");
    EXPECT_EQ(simple.ancestor.sha1Hashes, (Values{"AA"}));
    EXPECT_EQ(simple.ancestor.sha256Hashes, (Values{"BB"}));
    EXPECT_TRUE(simple.ancestor.fileNames.empty());
}

}  // namespace
