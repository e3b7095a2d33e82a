/*
 * Turns a gathered exclusion summary into the stored condition part, converting its texts to UTF-8
 * and filing them under the one process level it names.
 */
#include "rules/language/ExclusionSummary.h"

#include "common/utils/TextConversion.h"

namespace rulez
{
namespace
{

// Order, duplicates and empty texts are kept; an empty list gives an empty list.
std::vector<std::string> summaryToUtf8List(const std::vector<std::u16string>& texts)
{
    std::vector<std::string> result;
    result.reserve(texts.size());
    for (const auto& text : texts)
        result.push_back(utils::toUtf8(text));
    return result;
}

}  // namespace

ExclusionConditionPart ExclusionSummary::toConditionPart() const
{
    ExclusionConditionPart part;
    // Any level other than 1 or 2 lands in the process group, so a 3 is treated like 0. The
    // pointer aims into part, so the writes below fill the returned object.
    ExclusionConditionLists* group = &part.process;
    if (level == 1)
        group = &part.parentProcess;
    else if (level == 2)
        group = &part.ancestor;
    group->fileNames = summaryToUtf8List(fileNames);
    group->filePaths = summaryToUtf8List(filePaths);
    group->cmdLines = summaryToUtf8List(commandLines);
    group->signers = summaryToUtf8List(signers);
    group->sha1Hashes = summaryToUtf8List(sha1Hashes);
    group->sha256Hashes = summaryToUtf8List(sha256Hashes);
    group->users = summaryToUtf8List(users);
    // Copied as an optional, so an unset type stays unset and does not become 0.
    group->signType = signatureType;
    group->signTypeOperator = utils::toUtf8(signatureTypeOperator);
    // This flag belongs to the whole part, not to the chosen group.
    part.referToElfFile = elfFile;
    return part;
}

}  // namespace rulez
