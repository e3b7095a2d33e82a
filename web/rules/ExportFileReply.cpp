/*
 * Exports rules into one XML text and returns it as a download, or an error reply if the export
 * fails.
 */
#include "web/rules/ExportFileReply.h"
#include "web/http/ErrorReplies.h"

#include <utility>

#include "common/reporting/IReporting.h"
#include "rules/definitions/ErrorInfo.h"
#include "web/http/HttpReply.h"
#include "web/rules/AttachmentName.h"

namespace web
{

HttpReply exportFileReply(const std::vector<std::tuple<std::int64_t, std::string, rulez::MetadataMap>>& items,
                          const rulez::ContainerNames& names, const std::string& singleName, IReporting& reporting)
{
    rulez::ExportState state;
    std::string file = rulez::exportRules(items, names, state);
    if (!state.success)
    {
        // The merged messages go to the log; the reply is built from the error code alone.
        utils::ErrorInfo merged;
        rulez::combineParseErrors(state.errors, merged);
        reporting.error("{}", merged.messages.render());
        return replyForErrorCode(utils::ErrorCode::Internal);
    }
    HttpReply reply(200, std::move(file));
    reply.addHeader("Content-Type", "text/xml");
    // A single item gives the file its own name; none or several use the collection's.
    reply.addHeader("Content-Disposition",
                    attachmentDisposition((items.size() == 1 ? singleName : names.collection) + ".xml"));
    return reply;
}

}  // namespace web
