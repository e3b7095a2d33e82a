#!/usr/bin/python3
# A stand-in for the cloud incident service over TLS on 127.0.0.1, written against the schema files alone:
# its message and service classes are generated from the .proto files at start by protoc and gRPC's Python
# plugin. It answers the calls the server makes, sends back in the trailing metadata "x-decoded-bin" the text
# form of each request as it decoded it, and leaves every other call unimplemented. It prints its port first.
# Usage: fake_incidents_service.py PROTOC PROTO_ROOT WORK_DIR CERT KEY
import os
import sys
import threading
from concurrent import futures

protoc, root, work, cert, key = sys.argv[1:6]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import schema_modules  # noqa: E402

schema_modules.generate(protoc, root, work)

import grpc  # noqa: E402
from google.protobuf import text_format  # noqa: E402
from google.rpc import status_pb2  # noqa: E402
from Microservices.IncidentManagement import incidents_api_pb2 as api  # noqa: E402
from Microservices.IncidentManagement import incidents_api_pb2_grpc as api_grpc  # noqa: E402
from Microservices.IncidentManagement import incidents_dashboard_pb2 as dashboard  # noqa: E402

stopped = threading.Event()


def decoded(context, request, *more):
    context.set_trailing_metadata((("x-decoded-bin", text_format.MessageToString(request, as_one_line=True)
                                    .encode()),) + more)


class Service(api_grpc.IncidentsApiServicer):
    def ListIncidents(self, request, context):
        decoded(context, request)
        if request.page_token == "slow":
            # Holds the call until the caller gives up (its deadline) or the fake stops.
            while context.is_active() and not stopped.wait(0.02):
                pass
            return api.ListIncidentsResponse()
        reply = api.ListIncidentsResponse(next_page_token="next", total_count=len(request.filters))
        reply.incidents.add(id="00000000-0000-0000-0000-000000000001", name="listed", indicator_count=0)
        return reply

    def GetIncidentDetails(self, request, context):
        decoded(context, request)
        reply = api.GetIncidentDetailsResponse(description="details of " + request.incident_id)
        reply.incident_overview.id = request.incident_id
        reply.incident_objects.add().process.process_id.process_uuid = bytes(range(16))
        return reply

    def CreateIncident(self, request, context):
        decoded(context, request)
        return api.CreateIncidentResponse(incident_id="created " + request.name)

    def PatchIncident(self, request, context):
        if request.incident_id == "closed":
            error = api.PatchIncidentError(code=api.PatchIncidentError.CODE_CLOSED_INCIDENT)
            status = status_pb2.Status(code=grpc.StatusCode.FAILED_PRECONDITION.value[0], message="closed")
            status.details.add().Pack(error)
            decoded(context, request, ("grpc-status-details-bin", status.SerializeToString()))
            context.abort(grpc.StatusCode.FAILED_PRECONDITION, "the incident is closed")
        decoded(context, request)
        return api.PatchIncidentResponse()

    def DeleteIncident(self, request, context):
        decoded(context, request)
        return api.DeleteIncidentResponse()

    def ChangeIncidentStatus(self, request, context):
        decoded(context, request)
        return api.ChangeIncidentStatusResponse()

    def CreateIncidentComment(self, request, context):
        decoded(context, request)
        return api.CreateIncidentCommentResponse(comment_id="comment")

    def UpdateIncidentComment(self, request, context):
        decoded(context, request)
        return api.UpdateIncidentCommentResponse()

    def DeleteIncidentComment(self, request, context):
        decoded(context, request)
        return api.DeleteIncidentCommentResponse()

    def UpdateIncidentTags(self, request, context):
        decoded(context, request)
        return api.UpdateIncidentTagsResponse(affected_count=len(request.selection.incident_ids))

    def RemoveTag(self, request, context):
        decoded(context, request)
        return api.RemoveTagResponse()

    def ListTags(self, request, context):
        decoded(context, request)
        reply = api.ListTagsResponse()
        for name, count in (("b", 2), ("a", 1), ("b", 7)):
            reply.tags.add(name=name, incident_count=count)
        return reply

    def ListAssignedTags(self, request, context):
        decoded(context, request)
        reply = api.ListAssignedTagsResponse()
        reply.tags.add(name="assigned", incident_count=len(request.selection.filters))
        return reply

    def GetDashboard(self, request, context):
        decoded(context, request)
        reply = api.GetDashboardResponse()
        for kind in request.report_types:
            report = reply.reports.add(report_type=kind)
            if kind == dashboard.INCIDENTS_BY_SEVERITY:
                report.incidents_by_severity_report.items.add(severity=3, count=4)
        return reply

    def RemediateIncident(self, request, context):
        decoded(context, request)
        return api.RemediationResponse()


server = grpc.server(futures.ThreadPoolExecutor(max_workers=4))
api_grpc.add_IncidentsApiServicer_to_server(Service(), server)
with open(key, "rb") as k, open(cert, "rb") as c:
    credentials = grpc.ssl_server_credentials([(k.read(), c.read())])
port = server.add_secure_port("127.0.0.1:0", credentials)
server.start()
print(port, flush=True)
try:
    server.wait_for_termination()
except KeyboardInterrupt:
    pass
finally:
    stopped.set()
    server.stop(0)
