#!/usr/bin/python3
# A client of the cloud connect services over TLS on 127.0.0.1, written against the schema files alone: it calls
# every method of the nine connect services once with an empty request, then one method with a request that is
# not UTF-8, and prints one line per call: the method path, the status code's name and the status message.
# Usage: connect_client.py PROTOC PROTO_ROOT WORK_DIR CA PORT
import importlib
import os
import sys

protoc, root, work, ca, port = sys.argv[1:6]
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import schema_modules  # noqa: E402

schema_modules.generate(protoc, root, work)

import grpc  # noqa: E402

MODULES = ("quillet.os_integration.v1.processes_pb2", "quillet.incident_management.v1.detections_pb2",
           "quillet.incident_management.v2.detections_pb2", "quillet.incident_management.v2.detection_groups_pb2",
           "quillet.incident_management.v2.edr_rules_pb2", "quillet.incident_management.v2.edr_rule_exclusions_pb2",
           "quillet.application_management.v1.applications_pb2",
           "quillet.application_management.v1.executables_pb2",
           "services.connect.korvan_connect_quillet_envelope_pb2")

with open(ca, "rb") as authority:
    credentials = grpc.ssl_channel_credentials(root_certificates=authority.read())
with grpc.secure_channel("127.0.0.1:" + port, credentials) as channel:
    def send(path, payload):
        try:
            channel.unary_unary(path)(payload, timeout=30)
            print(path, "OK", "", flush=True)
        except grpc.RpcError as error:
            print(path, error.code().name, error.details() or "", flush=True)

    for name in MODULES:
        for service in importlib.import_module(name).DESCRIPTOR.services_by_name.values():
            for method in service.methods:
                send("/%s/%s" % (service.full_name, method.name), b"")
    send("/korvan.quillet.incident_management.v2.EdrRules/GetEdrRule", b"\x0a\x01\xff")
