#!/usr/bin/python3
# A stand-in for the management console's cloud API over TLS on 127.0.0.1, written against the schema files
# alone. It answers the 22 calls that the server makes and leaves the other five unimplemented. Every answered
# call decodes the Base64 security token of the metadata entry "security-token" and sends back, in the trailing
# metadata, the text forms of the request ("x-decoded-bin") and of the token ("x-token-bin") as it read them.
# A token whose server UUID is "slow" holds the call until the caller gives up. It prints its port first.
# Usage: fake_console_service.py PROTOC PROTO_ROOT WORK_DIR CERT KEY
import base64
import os
import sys
import threading
from concurrent import futures

protoc, root, work, cert, key = sys.argv[1:6]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import schema_modules  # noqa: E402

schema_modules.generate(protoc, root, work)

import grpc  # noqa: E402
from google.protobuf import symbol_database, text_format  # noqa: E402
from Microservices.TovraApi import zuvi_api_pb2 as api  # noqa: E402

NOT_CALLED = {"PublishIncidents", "IncidentStatusChanged", "KillProcessOnClient", "PublishSentivarIncidentStatistics",
              "GetDetections"}
stopped = threading.Event()
symbols = symbol_database.Default()


def reply_to(name, request, reply):
    # A few replies carry content, so that the caller's decoding is seen; the others stay empty.
    if name == "GetDeviceInventory":
        reply.groups.add(group_name="root", group_uuid="00000000-0000-0000-0000-000000000001",
                         group_location_type=api.MSP_CUSTOMER)
        reply.devices.add(device_name="host", tags=["a", "b"])
    elif name == "GetUserInfo":
        reply.user_uuid = "00000000-0000-0000-0000-000000000002"
        if request.include_access_rights_matrix:
            matrix = reply.access_rights.access_rights_matrix
            matrix.group_uuids.append("g")
            matrix.access_right_uuids.append("r")
            matrix.relations.add()
    elif name == "GetDetectionEventStates":
        reply.detection_event_states.add(detections_uuid="d", muted=True)
        reply.last_csn = request.last_csn + 1
    elif name == "GetProbelogLogsData":
        for csn in request.csn_list:
            reply.data_list.add(csn=csn, data=base64.b64encode(b"PK\x03\x04").decode())
    elif name == "GetDyvaultAnalyses":
        reply.analyses_states.add(csn=request.last_csn + 1, analysis_state=0x710000000000767, score=-5)
    elif name.endswith("Clients"):
        reply.task_uuid = "00000000-0000-0000-0000-0000000000" + "%02d" % len(request.target_uuids)
    elif name == "GetUserName":
        # An extra field that the caller's schema does not declare rides along.
        reply.ParseFromString(api.GetUserNameResponse(user_name="user " + request.user_uuid).SerializeToString()
                              + b"\x48\x07")
    return reply


def handler(name, request_type, reply_type):
    def answer(request, context):
        metadata = dict(context.invocation_metadata())
        token = api.SecurityToken()
        token.ParseFromString(base64.b64decode(metadata.get("security-token", ""), validate=True))
        if token.server_uuid == "slow":
            while context.is_active() and not stopped.wait(0.02):
                pass
            return reply_type()
        context.set_trailing_metadata((
            ("x-decoded-bin", text_format.MessageToString(request, as_one_line=True).encode()),
            ("x-token-bin", text_format.MessageToString(token, as_one_line=True).encode())))
        return reply_to(name, request, reply_type())

    return grpc.unary_unary_rpc_method_handler(answer, request_deserializer=request_type.FromString,
                                               response_serializer=reply_type.SerializeToString)


service = api.DESCRIPTOR.services_by_name["TovraZuviApi"]
handlers = {}
for method in service.methods:
    if method.name not in NOT_CALLED:
        handlers[method.name] = handler(method.name, symbols.GetSymbol(method.input_type.full_name),
                                        symbols.GetSymbol(method.output_type.full_name))

server = grpc.server(futures.ThreadPoolExecutor(max_workers=4))
server.add_generic_rpc_handlers((grpc.method_handlers_generic_handler(service.full_name, handlers),))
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
