#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "modules/updater/XmlStore.h"
#include "support/TempDir.h"
#include "tests/modules/updater/UpdateServerFixture.h"

namespace
{
using updatertest::readText;
using updatertest::runOrThrow;
using updatertest::writeText;

std::string written(xmlstore::XmlDocument& document)
{
    std::string text;
    EXPECT_EQ(xmlstore::writeString(document, xmlstore::rootElement(document), text), xmlstore::kOk);
    return text;
}

std::unique_ptr<xmlstore::XmlDocument> parsed(const std::string& text, bool copy = true)
{
    auto document = xmlstore::createDocument();
    if (xmlstore::parseBuffer(*document, text.data(), static_cast<std::int64_t>(text.size()), copy,
                              xmlstore::kDefaultDepthBudget) != xmlstore::kOk)
        return nullptr;
    return document;
}

std::u16string attribute(xmlstore::XmlDocument& document, const xmlstore::XmlNode* element, const char16_t* name)
{
    std::u16string value;
    if (!xmlstore::getAttributeText(document, element, name, value))
        return u"<none>";
    return value;
}

std::string nested(int depth, bool declaration)
{
    std::string text = declaration ? "<?xml version=\"1.0\"?>" : "";
    for (int i = 0; i < depth; ++i)
        text += "<e>";
    for (int i = 0; i < depth; ++i)
        text += "</e>";
    return text;
}

TEST(XmlStoreTest, ReadsTheDialectAndRefusesWhatLiesOutsideIt)
{
    struct Case
    {
        std::string text;
        bool loads;
        std::u16string value;  // attribute v of the document element, when it loads
    };
    const std::vector<Case> cases = {
        {"<a v=\"&lt;&gt;&amp;&apos;&quot;\"/>", true, u"<>&'\""},
        {"<a v=\"x&nbsp;y\"/>", true, u"x y"},
        {"<a v=\"&COPY;&Reg;\"/>", true, u"\u00a9\u00ae"},
        {"<a v=\"&#65;&#x41;&#X42;\"/>", true, u"AAB"},
        {"<a v=\"&#x000A;\"/>", true, u"\n"},
        {"<a v=\"caf\xc3\xa9 \xe2\x82\xac\"/>", true, u"caf\u00e9 \u20ac"},
        {"<a v=\"a\r\nb\tc\"/>", true, u"ab c"},
        {"  \r\n <a v=\"\"/>", true, u""},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- note --><a v=\"1\"></a>", true, u"1"},
        {"<a><!-- inside --><b/></a>", true, u"<none>"},
        {"<a v=\"1\"></b>", true, u"1"},
        {"<a v=\"&foo;\"/>", false, u""},
        {"<a v=\"&#12z;\"/>", false, u""},
        {"<a v=\"&amp\"/>", false, u""},
        {"<a v=\"\xc3\"/>", false, u""},
        {"<a v='1'/>", false, u""},
        {"<a v=\"1/>", false, u""},
        {"<a v = \"1\"/>", false, u""},
        {"<!-- first --><a/>", false, u""},
        {"<?xml version=\"1.0\"?>text<a/>", false, u""},
        {"<?xml version=\"1.1\"?><a/>", false, u""},
        {"<?xml version=\"1.0\" encoding=\"latin1\"?><a/>", false, u""},
        {"<!DOCTYPE a><a/>", false, u""},
        {"\xef\xbb\xbf<a/>", false, u""},
        {"<a><b>", false, u""},
        {"<a>text", false, u""},
        {"<a%/>", false, u""},
        {"<" + std::string(50, 'n') + "/>", false, u""},
        {"", false, u""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        auto document = parsed(c.text);
        ASSERT_EQ(document != nullptr, c.loads);
        if (!c.loads)
            continue;
        xmlstore::XmlNode* root = xmlstore::rootElement(*document);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->name, u"a");
        EXPECT_EQ(attribute(*document, root, u"V"), c.value);
    }
}

TEST(XmlStoreTest, KeepsContentAsItStandsAndOnlyTheLastRunAfterACopy)
{
    auto spaced = parsed("<a>\n  text\n</a>");
    ASSERT_NE(spaced, nullptr);
    std::u16string content;
    ASSERT_TRUE(xmlstore::getContent(*spaced, xmlstore::rootElement(*spaced), content));
    EXPECT_EQ(content, u"  text");

    // Read in place the element holds both runs; the writer writes the first.
    auto inPlace = parsed("<a>x<b/>y</a>", false);
    ASSERT_NE(inPlace, nullptr);
    int runs = 0;
    for (auto* child = xmlstore::rootElement(*inPlace)->firstChild; child != nullptr; child = child->nextSibling)
        runs += child->type == xmlstore::XML_NODE_CONTENT ? 1 : 0;
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(written(*inPlace), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<a>x <b>\n </b>\n</a>\n");

    auto copied = parsed("<a>x<b/>y</a>");
    ASSERT_NE(copied, nullptr);
    ASSERT_TRUE(xmlstore::getContent(*copied, xmlstore::rootElement(*copied), content));
    EXPECT_EQ(content, u"y");
}

TEST(XmlStoreTest, NestingIsBoundedByTheDepthBudget)
{
    EXPECT_NE(parsed(nested(499, false)), nullptr);
    EXPECT_EQ(parsed(nested(500, false)), nullptr);
    EXPECT_NE(parsed(nested(498, true)), nullptr);
    EXPECT_EQ(parsed(nested(499, true)), nullptr);
}

TEST(XmlStoreTest, WritesTheFixedIndentedForm)
{
    auto document = xmlstore::createDocument();
    xmlstore::XmlNode* root = xmlstore::createRoot(*document, u"BACKUP");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(xmlstore::createRoot(*document, u"OTHER"), nullptr);
    xmlstore::setAttributeHex32(*document, root, u"VERSION", 2);
    xmlstore::XmlNode* item = xmlstore::appendElement(*document, root, u"ITEM");
    xmlstore::setAttribute(*document, item, u"TEXT", u"a<b&c\nd \u00e9\"'");
    xmlstore::setAttributeHex32(*document, item, u"ZERO", 0);
    xmlstore::setAttributeHex64(*document, item, u"BIG", 0xABCull);
    xmlstore::XmlNode* empty = xmlstore::appendElement(*document, root, u"EMPTY");
    xmlstore::appendElement(*document, empty, u"INNER");
    xmlstore::XmlNode* text = xmlstore::appendElement(*document, root, u"NOTE");
    xmlstore::setContent(*document, text, u"hello");
    // Setting again replaces the value in place.
    xmlstore::setAttributeHex32(*document, root, u"version", 3);

    const std::string expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<BACKUP VERSION=\"3\">\n"
        " <ITEM TEXT=\"a&lt;b&amp;c&#x000A;d \xc3\xa9&quot;&apos;\" ZERO=\"0\" BIG=\"ABC\" />\n"
        " <EMPTY>\n"
        "  <INNER>\n"
        "  </INNER>\n"
        " </EMPTY>\n"
        " <NOTE>hello</NOTE>\n"
        "</BACKUP>\n";
    EXPECT_EQ(written(*document), expected);

    // The size asked for first is what the second write needs, terminating zero included.
    std::size_t size = 0;
    EXPECT_EQ(xmlstore::writeBuffer(*document, root, nullptr, size), xmlstore::kTooSmall);
    EXPECT_EQ(size, expected.size() + 1);
    std::string small(10, '#');
    std::size_t smallSize = small.size();
    EXPECT_EQ(xmlstore::writeBuffer(*document, root, small.data(), smallSize), xmlstore::kTooSmall);
    EXPECT_EQ(smallSize, expected.size() + 1);
    EXPECT_EQ(small, expected.substr(0, 9) + "#");

    // What it writes it reads back unchanged.
    auto again = parsed(expected);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(written(*again), expected);
    xmlstore::XmlNode* readItem = xmlstore::findNextElement(xmlstore::rootElement(*again), u"item", nullptr);
    EXPECT_EQ(attribute(*again, readItem, u"text"), u"a<b&c\nd \u00e9\"'");
}

TEST(XmlStoreTest, HexValuesAndLookups)
{
    auto document = parsed("<a x=\"abc\" e=\"\" g=\"12G\" w=\"123456789\" l=\"11111111111111111\">"
                           "<i n=\"1\"/><j/><I n=\"2\"/></a>");
    ASSERT_NE(document, nullptr);
    xmlstore::XmlNode* root = xmlstore::rootElement(*document);
    std::uint32_t value = 7;
    EXPECT_EQ(xmlstore::getAttributeHex32(*document, root, u"x", value), xmlstore::kOk);
    EXPECT_EQ(value, 0xABCu);
    EXPECT_EQ(xmlstore::getAttributeHex32(*document, root, u"e", value), xmlstore::kOk);
    EXPECT_EQ(value, 0u);
    value = 7;
    EXPECT_EQ(xmlstore::getAttributeHex32(*document, root, u"g", value), xmlstore::kFailed);
    EXPECT_EQ(xmlstore::getAttributeHex32(*document, root, u"l", value), xmlstore::kFailed);
    EXPECT_EQ(xmlstore::getAttributeHex32(*document, root, u"missing", value), xmlstore::kFailed);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(xmlstore::getAttributeHex32(*document, root, u"w", value), xmlstore::kOk);
    EXPECT_EQ(value, 0x23456789u);

    char16_t buffer[4] = {};
    std::uint32_t count = 3;
    EXPECT_EQ(xmlstore::getAttribute(*document, root, u"x", buffer, count), xmlstore::kFailed);
    EXPECT_EQ(count, 3u);
    count = 4;
    EXPECT_EQ(xmlstore::getAttribute(*document, root, u"x", buffer, count), xmlstore::kOk);
    EXPECT_EQ(std::u16string(buffer), u"abc");

    std::uint64_t cursor = 0;
    std::vector<std::u16string> found;
    while (xmlstore::XmlNode* item = xmlstore::findNextElement(root, u"i", &cursor))
        found.push_back(attribute(*document, item, u"n"));
    EXPECT_EQ(found, (std::vector<std::u16string>{u"1", u"2"}));
    EXPECT_EQ(cursor, xmlstore::kCursorDone);
    EXPECT_EQ(xmlstore::findNextElement(root, u"i", &cursor), nullptr);

    // Removing a node unlinks its subtree; the pool reuses its storage.
    xmlstore::XmlNode* first = xmlstore::findNextElement(root, u"i", nullptr);
    EXPECT_EQ(xmlstore::removeNode(*document, first), xmlstore::kOk);
    EXPECT_EQ(attribute(*document, xmlstore::findNextElement(root, u"i", nullptr), u"n"), u"2");
    xmlstore::XmlNode stray;
    stray.parent = root;
    EXPECT_EQ(xmlstore::removeNode(*document, &stray), xmlstore::kFailed);
    xmlstore::clearDocument(*document);
    EXPECT_EQ(xmlstore::rootElement(*document), nullptr);
    EXPECT_NE(xmlstore::createRoot(*document, u"fresh"), nullptr);
}

TEST(XmlStoreTest, FilesRoundTripAndPythonReadsWhatWeWrite)
{
    vqtest::TempDir dir("xmlstore");
    const auto path = dir.path() / "db.xml";
    auto document = xmlstore::createDocument();
    xmlstore::XmlNode* root = xmlstore::createRoot(*document, u"BACKUP");
    xmlstore::setAttribute(*document, root, u"NOTE", u"<&>\"' \u00e9\n\u4e2d");
    xmlstore::XmlNode* child = xmlstore::appendElement(*document, root, u"ITEM");
    xmlstore::setContent(*document, child, u"a & b");
    ASSERT_EQ(xmlstore::saveFile(*document, root, path), xmlstore::kOk);

    std::unique_ptr<xmlstore::XmlDocument> loaded;
    ASSERT_EQ(xmlstore::loadFile(loaded, path), xmlstore::kOk);
    EXPECT_EQ(attribute(*loaded, xmlstore::rootElement(*loaded), u"note"), u"<&>\"' \u00e9\n\u4e2d");
    EXPECT_EQ(written(*loaded), readText(path));

    const auto script = dir.path() / "read.py";
    const auto out = dir.path() / "out.txt";
    writeText(script, "import sys, xml.etree.ElementTree as ET\n"
                      "r = ET.parse(sys.argv[1]).getroot()\n"
                      "open(sys.argv[2], 'w', encoding='utf-8').write(repr((r.tag, r.get('NOTE'), "
                      "r.find('ITEM').text)))\n");
    runOrThrow("/usr/bin/python3 " + script.string() + " " + path.string() + " " + out.string());
    EXPECT_EQ(readText(out), "('BACKUP', '<&>\"\\' \u00e9\\n\u4e2d', 'a & b')");

    std::unique_ptr<xmlstore::XmlDocument> none;
    EXPECT_EQ(xmlstore::loadFile(none, dir.path() / "missing.xml"), xmlstore::kFailed);
    writeText(dir.path() / "empty.xml", "");
    EXPECT_EQ(xmlstore::loadFile(none, dir.path() / "empty.xml"), xmlstore::kFailed);
}

}  // namespace
