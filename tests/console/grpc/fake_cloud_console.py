#!/usr/bin/python3
# A stand-in for the management console's cloud API on 127.0.0.1 over mutual TLS, written against the schema
# files alone. Every call must carry the server's metadata: a UUID "taliso-request-id", the expected
# "vq-instance-id", a hexadecimal "vq-run-id", a "vq-instance-name", "grpchost" "server-api-service" and a
# padded Base64 "tovra_token" holding a SecurityToken with the expected server UUID and a token; a call that
# lacks any of it fails with FAILED_PRECONDITION naming what was wrong. Each accepted call is appended to
# WORK/calls.txt as "NAME<TAB>request id<TAB>token<TAB>request in text format" before it is answered.
# WORK/behaviour.json, read at every call, can replace a method's answer: {"Method": {"code": N,
# "message": M, "delay": seconds, "reply": "text format of the response"}}. The inventory comes in two pages
# ("page_token" "" then "p2"); the behaviour {"GetDeviceInventory": {"repeat": true}} keeps naming page "p2".
# It prints its port first.
# Usage: fake_cloud_console.py PROTOC PROTO_ROOT SCHEMA_MODULES_DIR WORK_DIR CERT KEY CA VQ_UUID SERVER_UUID
import base64
import binascii
import json
import os
import re
import sys
import threading
import time
import uuid
from concurrent import futures

protoc, root, modules, work, cert, key, ca, vq_uuid, server_uuid = sys.argv[1:10]
sys.path.insert(0, modules)
import schema_modules  # noqa: E402

schema_modules.generate(protoc, root, work)

import grpc  # noqa: E402
from google.protobuf import symbol_database, text_format  # noqa: E402
from Microservices.TovraApi import zuvi_api_pb2 as api  # noqa: E402

NOT_CALLED = {"PublishIncidents", "IncidentStatusChanged", "KillProcessOnClient", "PublishSentivarIncidentStatistics",
              "GetDetections"}
symbols = symbol_database.Default()
record_lock = threading.Lock()
stopped = threading.Event()
DEVICE_1 = "11111111-1111-4111-8111-111111111111"
DEVICE_2 = "22222222-2222-4222-8222-222222222222"
GROUP = "33333333-3333-4333-8333-333333333333"


def behaviour(name):
    try:
        with open(os.path.join(work, "behaviour.json")) as f:
            return json.load(f).get(name, {})
    except FileNotFoundError:
        return {}


def metadata_problem(metadata):
    try:
        uuid.UUID(metadata.get("taliso-request-id", ""))
    except ValueError:
        return "taliso-request-id"
    if metadata.get("vq-instance-id") != vq_uuid:
        return "vq-instance-id"
    if not re.fullmatch("[0-9a-f]+", metadata.get("vq-run-id", "")):
        return "vq-run-id"
    if not metadata.get("vq-instance-name"):
        return "vq-instance-name"
    if metadata.get("grpchost") != "server-api-service":
        return "grpchost"
    text = metadata.get("tovra_token", "")
    try:
        if len(text) % 4:
            raise binascii.Error("unpadded")
        token = api.SecurityToken.FromString(base64.b64decode(text, validate=True))
    except (binascii.Error, ValueError):
        return "tovra_token"
    if token.server_uuid != server_uuid or not token.openid_token:
        return "tovra_token content"
    return None


def default_reply(name, request, reply):
    if name == "GetDeviceInventory":
        if request.page_token == "":
            reply.groups.add(group_name="Customers", group_uuid=GROUP, group_location_type=api.MSP_CUSTOMER)
            reply.devices.add(device_name="first", device_uuid=DEVICE_1, static_group_uuid=GROUP, tags=["red"])
            reply.next_page_token = "p2"
        elif request.page_token == "p2":
            reply.devices.add(device_name="second", device_uuid=DEVICE_2, static_group_uuid=GROUP,
                              tags=["blue", "green"])
    elif name == "GetUserInfo":
        reply.user_uuid = "44444444-4444-4444-8444-444444444444"
        reply.user_name = "operator"
    elif name == "GetUserName":
        reply.user_name = "user " + request.user_uuid
    elif name.endswith("Clients"):
        reply.task_uuid = "55555555-5555-4555-8555-555555555555"
    return reply


def handler(name, request_type, reply_type):
    def answer(request, context):
        metadata = dict(context.invocation_metadata())
        problem = metadata_problem(metadata)
        if problem:
            context.abort(grpc.StatusCode.FAILED_PRECONDITION, "bad metadata: " + problem)
        token = api.SecurityToken.FromString(base64.b64decode(metadata["tovra_token"]))
        with record_lock, open(os.path.join(work, "calls.txt"), "a") as f:
            f.write("%s\t%s\t%s\t%s\n" % (name, metadata["taliso-request-id"], token.openid_token,
                                         text_format.MessageToString(request, as_one_line=True, as_utf8=True)))
        chosen = behaviour(name)
        if "delay" in chosen:
            end = time.monotonic() + chosen["delay"]
            while context.is_active() and time.monotonic() < end and not stopped.wait(0.02):
                pass
        if "code" in chosen:
            context.abort(next(c for c in grpc.StatusCode if c.value[0] == chosen["code"]), chosen.get("message", ""))
        if name == "GetDeviceInventory" and chosen.get("repeat"):
            reply = reply_type()
            reply.devices.add(device_name="again", device_uuid=DEVICE_1)
            reply.next_page_token = "p2"
            return reply
        if "reply" in chosen:
            return text_format.Parse(chosen["reply"], reply_type())
        return default_reply(name, request, reply_type())

    return grpc.unary_unary_rpc_method_handler(answer, request_deserializer=request_type.FromString,
                                               response_serializer=reply_type.SerializeToString)


service = api.DESCRIPTOR.services_by_name["TovraZuviApi"]
handlers = {}
for method in service.methods:
    if method.name not in NOT_CALLED:
        handlers[method.name] = handler(method.name, symbols.GetSymbol(method.input_type.full_name),
                                        symbols.GetSymbol(method.output_type.full_name))

server = grpc.server(futures.ThreadPoolExecutor(max_workers=8))
server.add_generic_rpc_handlers((grpc.method_handlers_generic_handler(service.full_name, handlers),))
with open(key, "rb") as k, open(cert, "rb") as c, open(ca, "rb") as r:
    credentials = grpc.ssl_server_credentials([(k.read(), c.read())], root_certificates=r.read(),
                                              require_client_auth=True)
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
