#include <gtest/gtest.h>

#include <string>

#include "app/application/EventsUploadRoutes.h"
#include "events/ingestion/UploadOutcome.h"

// The agents have always been answered so: a refused bundle they keep and send again on 503, an old-format
// one they drop on 400, and a synchronous upload whose processing failed hears 500.
TEST(EventsUploadRoutes, EachOutcomeGetsTheAnswerTheAgentsKnow)
{
    using events::UploadOutcome;
    struct Case
    {
        UploadOutcome outcome;
        int status;
    };
    const Case cases[] = {
        {UploadOutcome::Stored, 200},
        {UploadOutcome::Processed, 200},
        {UploadOutcome::Duplicate, 200},
        {UploadOutcome::Flushed, 200},
        {UploadOutcome::OldFormat, 400},
        {UploadOutcome::AdmissionBusy, 503},
        {UploadOutcome::UnmanagedComputer, 503},
        {UploadOutcome::QueueFull, 503},
        {UploadOutcome::StorageFull, 503},
        {UploadOutcome::ComputerLimit, 503},
        {UploadOutcome::ComputerBehind, 503},
        {UploadOutcome::NotProcessedInTime, 503},
        {UploadOutcome::ProcessingFailed, 500},
        {UploadOutcome::NotScheduled, 503},
    };
    for (const Case& c : cases)
    {
        const web::HttpReply reply = application::replyForUpload(c.outcome);
        const int outcome = static_cast<int>(c.outcome);
        EXPECT_EQ(reply.status, c.status) << outcome;
        // Byte for byte the stock reply of the status: the page, its length and its type.
        const web::HttpReply stock = web::HttpReply::stockReply(c.status);
        EXPECT_EQ(reply.headers, stock.headers) << outcome;
        EXPECT_EQ(reply.joinedContent(), stock.joinedContent()) << outcome;
    }
}
