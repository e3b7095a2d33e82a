#!/usr/bin/python3
# A stand-in for the cloud ingress on 127.0.0.1, written against the schema files alone: the rule-management
# ruleset service and the blocked-executables state and remediation services, with the message and service
# classes generated at start by protoc and gRPC's Python plugin. Every attempt is recorded as one line in
# WORK_DIR/calls.txt: tab-separated name=value fields (method, the call metadata the server sets, the request in
# text form). How it answers is read from
# WORK_DIR/mode at each attempt:
#   ok                answers at once
#   unavailable-once  the first attempt of each request id fails UNAVAILABLE, later ones answer
#   unavailable       every attempt fails UNAVAILABLE
#   invalid           every attempt fails INVALID_ARGUMENT "refused by the fake"
#   unknown           every attempt fails UNKNOWN
#   slow              holds the call until the caller gives up
# The replies come from WORK_DIR/ruleset.txt and WORK_DIR/state.txt (text form) when present, else empty.
# It prints its port first. TLS when CERT and KEY are given; with CLIENT_CA it asks for client certificates.
# Usage: fake_ingress.py PROTOC PROTO_ROOT WORK_DIR [CERT KEY [CLIENT_CA]]
import os
import sys
import threading
from concurrent import futures

protoc, root, work = sys.argv[1:4]
cert, key, client_ca = (sys.argv[4:7] + [None, None, None])[:3]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "proto", "schemas"))
import schema_modules  # noqa: E402

schema_modules.generate(protoc, root, work)

import grpc  # noqa: E402
from google.protobuf import text_format  # noqa: E402
from rule_management.v1beta import ruleset_current_state_service_pb2 as rs  # noqa: E402
from rule_management.v1beta import ruleset_current_state_service_pb2_grpc as rs_grpc  # noqa: E402
from blocked_entities.executables.v1 import state_service_pb2 as st  # noqa: E402
from blocked_entities.executables.v1 import state_service_pb2_grpc as st_grpc  # noqa: E402
from blocked_entities.executables.v1 import remediation_service_pb2 as rem  # noqa: E402
from blocked_entities.executables.v1 import remediation_service_pb2_grpc as rem_grpc  # noqa: E402

stopped = threading.Event()
lock = threading.Lock()
seen_ids = set()


def read_text(name):
    try:
        with open(os.path.join(work, name), encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def attempt(method, request, context, reply):
    metadata = {}
    for k, v in context.invocation_metadata():
        metadata[k] = v if isinstance(v, str) else v.decode("latin-1")
    mode = read_text("mode").strip() or "ok"
    with lock:
        fields = ["method=" + method] + ["%s=%s" % (k, v) for k, v in sorted(metadata.items())
                                          if k in ("grpchost", "taliso-request-id", "server_uuid", "authorization")]
        fields.append("request=" + text_format.MessageToString(request, as_one_line=True))
        with open(os.path.join(work, "calls.txt"), "a", encoding="utf-8") as f:
            f.write("\t".join(f.replace("\t", " ").replace("\n", " ") for f in fields) + "\n")
        request_id = metadata.get("taliso-request-id", "")
        first = request_id not in seen_ids
        seen_ids.add(request_id)
    if mode == "unavailable" or (mode == "unavailable-once" and first):
        context.abort(grpc.StatusCode.UNAVAILABLE, "the fake is not ready")
    if mode == "unknown":
        context.abort(grpc.StatusCode.UNKNOWN, "the fake is confused")
    if mode == "invalid":
        context.abort(grpc.StatusCode.INVALID_ARGUMENT, "refused by the fake")
    if mode == "slow":
        while context.is_active() and not stopped.wait(0.02):
            pass
    return reply


class Ruleset(rs_grpc.RulesetCurrentStateServiceServicer):
    def GetRulesetCurrentState(self, request, context):
        reply = text_format.Parse(read_text("ruleset.txt"), rs.GetRulesetCurrentStateResponse())
        return attempt("GetRulesetCurrentState", request, context, reply)


class State(st_grpc.ExecutableStateServiceServicer):
    def Get(self, request, context):
        reply = text_format.Parse(read_text("state.txt"), st.GetResponse())
        return attempt("Get", request, context, reply)


class Remediation(rem_grpc.ExecutableRemediationServiceServicer):
    def Remediate(self, request, context):
        return attempt("Remediate", request, context, rem.RemediateResponse())


server = grpc.server(futures.ThreadPoolExecutor(max_workers=8))
rs_grpc.add_RulesetCurrentStateServiceServicer_to_server(Ruleset(), server)
st_grpc.add_ExecutableStateServiceServicer_to_server(State(), server)
rem_grpc.add_ExecutableRemediationServiceServicer_to_server(Remediation(), server)
if cert:
    with open(key, "rb") as k, open(cert, "rb") as c:
        pair = (k.read(), c.read())
    roots = None
    if client_ca:
        with open(client_ca, "rb") as r:
            roots = r.read()
    credentials = grpc.ssl_server_credentials([pair], root_certificates=roots, require_client_auth=bool(client_ca))
    port = server.add_secure_port("127.0.0.1:0", credentials)
else:
    port = server.add_insecure_port("127.0.0.1:0")
server.start()
print(port, flush=True)
try:
    server.wait_for_termination()
except KeyboardInterrupt:
    pass
finally:
    stopped.set()
    server.stop(0)
