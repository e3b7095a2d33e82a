#!/usr/bin/python3
# A stand-in for the cloud incident service over TLS on 127.0.0.1, written against the schema files alone: the
# message and service classes are generated at start by protoc and gRPC's Python plugin. Every call is recorded
# as one line in WORK_DIR/calls.txt: tab-separated name=value fields (method, the caller's address, which names
# the connection the call came over, the "qol-user" metadata when sent, the request in text form, with the members
# packed in Any written out as the messages they hold).
# How it answers is read from files of WORK_DIR at each call:
#   closed.txt     incident ids (one a line) whose patches fail FAILED_PRECONDITION with a PatchIncidentError of
#                  code CODE_CLOSED_INCIDENT in the status details
#   inactive.txt   incident ids whose patches, deletions, status changes and comments (new, changed or
#                  deleted) fail FAILED_PRECONDITION
#                  without details
#   missing.txt    incident ids the service has not: every call naming one fails NOT_FOUND, as the service
#                  answers for an unknown id
#   details.txt, list.txt, dashboard.txt   the text form of the GetIncidentDetails, ListIncidents and
#                  GetDashboard replies
#   assigned_tags.txt   the tags ListAssignedTags answers, one a line (none without the file)
#   refused_creation.txt   while it exists, CreateIncident fails INVALID_ARGUMENT with its text
# CreateIncident answers a fresh UUID, written to WORK_DIR/created.txt as well; without list.txt, ListIncidents
# answers the incidents created so far, new, made by a rule, in the tenant of the request (DEFAULT_TENANT when
# it names none, as the service places them in the caller's); without details.txt, GetIncidentDetails of an
# incident created so far answers it as it was created, new.
# It prints its port first.
# Usage: fake_incident_service.py PROTOC PROTO_ROOT WORK_DIR CERT KEY
import os
import sys
import threading
import uuid
from concurrent import futures

protoc, root, work, cert, key = sys.argv[1:6]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "proto", "schemas"))
import schema_modules  # noqa: E402

schema_modules.generate(protoc, root, work)

import grpc  # noqa: E402
from google.protobuf import text_format  # noqa: E402
from google.rpc import status_pb2  # noqa: E402
from Microservices.IncidentManagement import incidents_api_pb2 as api  # noqa: E402
from Microservices.IncidentManagement import incidents_api_pb2_grpc as api_grpc  # noqa: E402

lock = threading.Lock()
created_incidents = []
DEFAULT_TENANT = "c3c3c3c3-0000-4000-8000-000000000003"


def read_text(name):
    try:
        with open(os.path.join(work, name), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def listed(name, incident_id):
    return incident_id in read_text(name).split()


def record(method, request, context):
    fields = ["method=" + method, "peer=" + context.peer()]
    for k, v in context.invocation_metadata():
        if k == "qol-user":
            fields.append("qol-user=" + (v if isinstance(v, str) else v.decode("latin-1")))
    fields.append("request=" + text_format.MessageToString(request, as_one_line=True))
    with lock, open(os.path.join(work, "calls.txt"), "a", encoding="utf-8") as f:
        f.write("\t".join(x.replace("\t", " ").replace("\n", " ") for x in fields) + "\n")


def refuse_inactive(incident_id, context):
    if listed("inactive.txt", incident_id):
        context.abort(grpc.StatusCode.FAILED_PRECONDITION, "incident %s is not active" % incident_id)


def refuse_missing(incident_ids, context):
    for incident_id in incident_ids:
        if listed("missing.txt", incident_id):
            context.abort(grpc.StatusCode.NOT_FOUND, "incident %s not found" % incident_id)


def created_details(incident_id, made):
    """The details of an incident this fake created: what the request gave, new, made by no one in particular."""
    response = api.GetIncidentDetailsResponse(description=made.description, recommended_steps=made.recommended_steps)
    overview = response.incident_overview
    overview.id = incident_id
    overview.name = made.name
    overview.severity = made.severity
    overview.tenant_id = made.tenant_id or DEFAULT_TENANT
    overview.status = 1  # INCIDENT_STATUS_NEW
    if made.assignee:
        overview.assignee = made.assignee
    overview.created_by.type = 1  # AUTHOR_TYPE_RULE_BASED
    overview.tags.extend(made.tags)
    return response


class Service(api_grpc.IncidentsApiServicer):
    def CreateIncident(self, request, context):
        record("CreateIncident", request, context)
        if os.path.exists(os.path.join(work, "refused_creation.txt")):
            context.abort(grpc.StatusCode.INVALID_ARGUMENT, read_text("refused_creation.txt").strip())
        created = str(uuid.uuid4())
        with lock, open(os.path.join(work, "created.txt"), "a", encoding="utf-8") as f:
            f.write(created + "\n")
            created_incidents.append((created, request))
        return api.CreateIncidentResponse(incident_id=created)

    def PatchIncident(self, request, context):
        record("PatchIncident", request, context)
        refuse_missing([request.incident_id], context)
        if listed("closed.txt", request.incident_id):
            error = api.PatchIncidentError(code=api.PatchIncidentError.CODE_CLOSED_INCIDENT)
            status = status_pb2.Status(code=grpc.StatusCode.FAILED_PRECONDITION.value[0], message="closed")
            status.details.add().Pack(error)
            context.set_trailing_metadata((("grpc-status-details-bin", status.SerializeToString()),))
            context.abort(grpc.StatusCode.FAILED_PRECONDITION, "incident %s is closed" % request.incident_id)
        refuse_inactive(request.incident_id, context)
        return api.PatchIncidentResponse()

    def DeleteIncident(self, request, context):
        record("DeleteIncident", request, context)
        refuse_missing([request.incident_id], context)
        refuse_inactive(request.incident_id, context)
        return api.DeleteIncidentResponse()

    def ChangeIncidentStatus(self, request, context):
        record("ChangeIncidentStatus", request, context)
        refuse_missing([incident.incident_id for incident in request.incidents], context)
        for incident in request.incidents:
            refuse_inactive(incident.incident_id, context)
        return api.ChangeIncidentStatusResponse()

    def CreateIncidentComment(self, request, context):
        record("CreateIncidentComment", request, context)
        refuse_missing([request.incident_id], context)
        refuse_inactive(request.incident_id, context)
        return api.CreateIncidentCommentResponse(comment_id=str(uuid.uuid4()))

    def UpdateIncidentComment(self, request, context):
        record("UpdateIncidentComment", request, context)
        refuse_missing([request.incident_id], context)
        refuse_inactive(request.incident_id, context)
        return api.UpdateIncidentCommentResponse()

    def DeleteIncidentComment(self, request, context):
        record("DeleteIncidentComment", request, context)
        refuse_missing([request.incident_id], context)
        refuse_inactive(request.incident_id, context)
        return api.DeleteIncidentCommentResponse()

    def GetIncidentDetails(self, request, context):
        record("GetIncidentDetails", request, context)
        refuse_missing([request.incident_id], context)
        if not os.path.exists(os.path.join(work, "details.txt")):
            with lock:
                made = dict(created_incidents).get(request.incident_id)
            if made is not None:
                return created_details(request.incident_id, made)
        return text_format.Parse(read_text("details.txt"), api.GetIncidentDetailsResponse())

    def ListAssignedTags(self, request, context):
        record("ListAssignedTags", request, context)
        response = api.ListAssignedTagsResponse()
        for name in read_text("assigned_tags.txt").splitlines():
            if name:
                response.tags.add(name=name, incident_count=1)
        return response

    def ListIncidents(self, request, context):
        record("ListIncidents", request, context)
        if os.path.exists(os.path.join(work, "list.txt")):
            return text_format.Parse(read_text("list.txt"), api.ListIncidentsResponse())
        response = api.ListIncidentsResponse()
        with lock:
            for created, made in created_incidents:
                incident = response.incidents.add()
                incident.id = created
                incident.name = made.name
                incident.severity = made.severity
                incident.tenant_id = made.tenant_id or DEFAULT_TENANT
                incident.status = 1  # INCIDENT_STATUS_NEW
                incident.created_by.type = 1  # AUTHOR_TYPE_RULE_BASED
                incident.time_created.GetCurrentTime()
                incident.time_created.nanos = 0
        response.total_count = len(response.incidents)
        return response

    def GetDashboard(self, request, context):
        record("GetDashboard", request, context)
        return text_format.Parse(read_text("dashboard.txt"), api.GetDashboardResponse())

    def UpdateIncidentTags(self, request, context):
        record("UpdateIncidentTags", request, context)
        refuse_missing(request.selection.incident_ids, context)
        return api.UpdateIncidentTagsResponse(affected_count=len(request.selection.incident_ids))

    def RemoveTag(self, request, context):
        record("RemoveTag", request, context)
        context.abort(grpc.StatusCode.FAILED_PRECONDITION, "tag is in use")

    def RemediateIncident(self, request, context):
        record("RemediateIncident", request, context)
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
    server.stop(0)
