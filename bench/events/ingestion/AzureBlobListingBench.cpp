/*
 * Times the parsing of one generated blob listing page and the conversion of a bundle's entry name
 * into an escaped blob path. The page is built before the timed loop, and the benchmark argument
 * sets how many blobs it lists. Parsing is reported both in blobs and in bytes of XML per second.
 * The name conversion passes a fixed string through entryNameToBlobName and then escapeBlobPath.
 */
#include <string>

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include "events/ingestion/AzureBlobListing.h"
#include "events/ingestion/AzureBlobName.h"

namespace
{

// A full listing page as the service sends it: the start-up restore reads pages of 10000 blobs.
std::string listingPage(int blobs)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?><EnumerationResults ServiceEndpoint=\"http://x/\" "
                      "ContainerName=\"bundles\"><MaxResults>10000</MaxResults><Blobs>";
    // Argument 0 repeats every 1,000 blobs while argument 1 keeps growing: blob 1005 gets the
    // machine pc5, a file name ending in 005.pbd and a content length of 2005.
    for (int i = 0; i < blobs; ++i)
        xml += fmt::format("<Blob><Name>pc{0}/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/2024-03-05_14/"
                           "pc{0}_2024-03-05_14-07-59_17096476796543{0:03}.pbd</Name><Properties>"
                           "<Last-Modified>Tue, 05 Mar 2024 14:07:59 GMT</Last-Modified><Etag>0x8DC3D</Etag>"
                           "<Content-Length>{1}</Content-Length><BlobType>BlockBlob</BlobType></Properties>"
                           "<Metadata><status>UnprocessedEvents</status></Metadata></Blob>",
                           i % 1000, 1000 + i);
    xml += "</Blobs><NextMarker>2!100!MDAwMDQ1IXBj</NextMarker></EnumerationResults>";
    return xml;
}

void BM_AzureListingPageParse(benchmark::State& state)
{
    const std::string xml = listingPage(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(events::parseAzureBlobPage(xml));
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(xml.size()));
}
BENCHMARK(BM_AzureListingPageParse)->Arg(10000);

void BM_AzureBundleNameToBlobPath(benchmark::State& state)
{
    const std::string name =
        "pc17/0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0/2024-03-05_14/pc17_2024-03-05_14-07-59_17096476796543210.pbd";
    for (auto _ : state)
        benchmark::DoNotOptimize(events::escapeBlobPath(events::entryNameToBlobName(name)));
}
BENCHMARK(BM_AzureBundleNameToBlobPath);

}  // namespace
