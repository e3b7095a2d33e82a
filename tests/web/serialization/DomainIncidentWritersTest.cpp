/*
 * Pins the JSON text of the incident writer and the incident graph writer. Each test fills a
 * record by hand, passes the writer to compactJson and compares the result with literal text, so
 * member order, spacing and null handling all count. The incident tests share one sample record
 * and one helper that opens the JSON object, while the graph test hands its writer the whole
 * document.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/web/serialization/DomainWriterSamples.h"
#include "web/serialization/IncidentGraphWriter.h"
#include "web/serialization/IncidentWriters.h"
#include "web/serialization/SharedValueWriters.h"

namespace domain_writers_test
{

// Leaves the assignee, the recommended actions and the status reason at their defaults, which the
// expected text shows as a zero uuid with an empty name, "" and null.
da::Incident sampleIncident()
{
    da::Incident incident;
    incident.name = "Ransom";
    incident.description = "files \"locked\"";
    incident.status = incidents::IncidentStatus::InProgress;
    incident.severity = incidents::IncidentSeverity::High;
    incident.author = {uuidOf("00000000-0000-0000-0000-0000000000AA"), "alice"};
    incident.modulesCount = 1;
    incident.computersCount = 2;
    incident.alarmsCount = 3;
    incident.processesCount = 4;
    incident.tags = {{"a", std::nullopt}, {"b", std::nullopt}};
    incident.accessGroup = 1;
    incident.accessGroupPath = "All";
    incident.creationTime = utcTime(2024, 7, 8, 9, 10, 11);
    return incident;
}

std::string incidentText(const da::Incident& incident, bool tagsArray)
{
    return compactJson([&](utils::ISerializer& s) {
        // The object is opened here but not closed: serializeIncident appends its members after
        // "id" and writes the closing brace itself. An endObject call here would close it twice.
        s.beginObject();
        s.writeName("id");
        s.writeNumber(std::int32_t{5});
        web::serializeIncident(s, incident, tagsArray, web::kTagSeparator);
    });
}

TEST(DomainIncidentWritersTest, TheConsolesIncidentHasATagsArrayAndThePublicApisHasNone)
{
    // The text is split where "tagsArray" may appear, so both variants share head and tail and can
    // differ in that member alone.
    const std::string head =
        R"({"id": 5,"name": "Ransom","description": "files \"locked\"","recommendedActions": "","status": 1,)"
        R"("severity": 2,"investigatedByKorvan": false,"author": {"uuid": "00000000-0000-0000-0000-0000000000aa",)"
        R"("name": "alice"},"assignee": {"uuid": "00000000-0000-0000-0000-000000000000","name": ""},)"
        R"("modulesCount": 1,"computersCount": 2,"alarmsCount": 3,"processesCount": 4,"tags": "a&#1;b",)";
    const std::string tail = R"("accessGroup": 1,"accessGroupPath": "All","creationTime": "2024-07-08T09:10:11Z",)"
                             R"("supportsAiChatbot": false,"statusReason": null})";
    auto incident = sampleIncident();
    EXPECT_EQ(incidentText(incident, true),
              head + R"("tagsArray": [{"name": "a","localizedName": null},{"name": "b","localizedName": null}],)" +
                  tail);
    EXPECT_EQ(incidentText(incident, false), head + tail);

    // TruePositive is written as 3. The searched text includes the closing brace, which also pins
    // "statusReason" as the last member.
    incident.statusReason = incidents::IncidentStatusReason::TruePositive;
    EXPECT_NE(incidentText(incident, false).find(R"("statusReason": 3})"), std::string::npos);
}

TEST(DomainIncidentWritersTest, AGraphNestsItsNodesAsDeepAsTheRecord)
{
    da::IncidentGraph graph;
    // Built from the leaf upwards, because each node holds its children by value and a later
    // change to leaf would not reach middle.
    da::IncidentGraphNode leaf{{3, ah::DatabaseObjectType::Process, false}, 1, 2, "c (3)", false, {}};
    da::IncidentGraphNode middle{{2, ah::DatabaseObjectType::Computer, true}, 3, 4, "pc", false, {leaf}};
    graph.nodes = {{{1, ah::DatabaseObjectType::Incident, std::nullopt}, 5, 6, "top", true, {middle}}};
    // Edges name their ends by object reference. Their two numbers are highest severity, then
    // risk, the reverse of a node: 7, 8 here gives "highestSeverityScore" 7 and "riskScore" 8.
    graph.edges = {
        {{1, ah::DatabaseObjectType::Incident, std::nullopt}, {2, ah::DatabaseObjectType::Computer, true}, 7, 8, {}},
        {{2, ah::DatabaseObjectType::Computer, true}, {3, ah::DatabaseObjectType::Process, false}, 9, 1, {{11, 90}}}};
    // One piece of the expected text uses the raw string delimiter x, since the label "c (3)"
    // contains the characters that would end a plain raw string.
    EXPECT_EQ(compactJson([&](utils::ISerializer& s) { web::serializeIncidentGraph(s, graph); }),
              R"({"nodes": [{"object": {"id": 1,"type": 13,"isGroup": null},"riskScore": 5,"highestSeverityScore": 6,)"
              R"("label": "top","sourceNode": true,"associatedNodes": [{"object": {"id": 2,"type": 3,"isGroup": true},)"
              R"("riskScore": 3,"highestSeverityScore": 4,"label": "pc","sourceNode": false,"associatedNodes": [)"
              R"({"object": {"id": 3,"type": 4,"isGroup": false},"riskScore": 1,"highestSeverityScore": 2,)"
              R"x("label": "c (3)","sourceNode": false,"associatedNodes": []}]}]}],"edges": [{"source": {"id": 1,)x"
              R"("type": 13,"isGroup": null},"target": {"id": 2,"type": 3,"isGroup": true},"highestSeverityScore": 7,)"
              R"("riskScore": 8,"detections": []},{"source": {"id": 2,"type": 3,"isGroup": true},"target": {"id": 3,)"
              R"("type": 4,"isGroup": false},"highestSeverityScore": 9,"riskScore": 1,"detections": [{"id": 11,)"
              R"("severityScore": 90}]}]})");
}

}  // namespace domain_writers_test
