#include <gtest/gtest.h>

#include <string>

#include "web/rules/AttachmentName.h"

namespace
{

// Names come from stored rules, that is from whoever wrote the rule: nothing in them may end the header or
// name a path, and the exact name still reaches the browser.
TEST(AttachmentName, PlainNameIsSafeAndTheExactNameTravelsEncoded)
{
    struct Case
    {
        std::string name;
        std::string disposition;
    };
    const Case cases[] = {
        {"rules.xml", "attachment; filename=\"rules.xml\"; filename*=UTF-8''rules.xml"},
        {"a \"quoted\" rule.xml", "attachment; filename=\"a _quoted_ rule.xml\"; "
                                  "filename*=UTF-8''a%20%22quoted%22%20rule.xml"},
        {"x\r\nSet-Cookie: y.xml", "attachment; filename=\"x__Set-Cookie: y.xml\"; "
                                   "filename*=UTF-8''x%0D%0ASet-Cookie%3A%20y.xml"},
        {"..\\..//etc.xml", "attachment; filename=\".._..__etc.xml\"; filename*=UTF-8''..%5C..%2F%2Fetc.xml"},
        {"Regel \xC3\xBC.xml", "attachment; filename=\"Regel __.xml\"; filename*=UTF-8''Regel%20%C3%BC.xml"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(web::attachmentDisposition(c.name), c.disposition) << c.name;
}

}  // namespace
