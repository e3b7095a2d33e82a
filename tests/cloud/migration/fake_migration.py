#!/usr/bin/python3
# A stand-in on 127.0.0.1 for the cloud services of the one-time export, written against the schema files alone:
# the migration orchestrator, the rule-management migration stream and the blocked-executables migration stream,
# with the classes generated at start by protoc and gRPC's Python plugin. Every request is recorded as one line in
# WORK_DIR/calls.txt: tab-separated name=value fields (method, the request in text form). Read at each call:
#   WORK_DIR/status  the orchestrator's migration status number (1 PENDING when absent)
#   WORK_DIR/fail    a request number that the stream services report as failed
#   WORK_DIR/unavailable  when present, the rule-management stream takes every request and then fails UNAVAILABLE
#   WORK_DIR/hold    when present, the blocked-executables stream takes every request and then answers nothing
#                    until the caller cancels; it writes WORK_DIR/held once it holds, and records "cancelled"
# It also answers the rule-management ruleset and the blocked-executables state with empty replies, as the ingress
# does for a server that has just moved its data, so that a server run as a whole starts against it alone.
# It prints its port first.
# Usage: fake_migration.py PROTOC PROTO_ROOT WORK_DIR
import os
import sys
import threading
from concurrent import futures

protoc, root, work = sys.argv[1:4]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "proto", "schemas"))
import schema_modules  # noqa: E402

schema_modules.generate(protoc, root, work)

import grpc  # noqa: E402
from google.protobuf import text_format  # noqa: E402
from vq_legacy_proxy.migration_orchestrator.v1beta import migration_service_pb2 as mo  # noqa: E402
from vq_legacy_proxy.migration_orchestrator.v1beta import migration_service_pb2_grpc as mo_grpc  # noqa: E402
from rule_management.v1beta import migration_service_pb2 as rm  # noqa: E402
from rule_management.v1beta import migration_service_pb2_grpc as rm_grpc  # noqa: E402
from blocked_entities.executables.v1 import migration_service_pb2 as be  # noqa: E402
from blocked_entities.executables.v1 import migration_service_pb2_grpc as be_grpc  # noqa: E402
from rule_management.v1beta import ruleset_current_state_service_pb2 as rs  # noqa: E402
from rule_management.v1beta import ruleset_current_state_service_pb2_grpc as rs_grpc  # noqa: E402
from blocked_entities.executables.v1 import state_service_pb2 as st  # noqa: E402
from blocked_entities.executables.v1 import state_service_pb2_grpc as st_grpc  # noqa: E402

stopped = threading.Event()
lock = threading.Lock()


def read_text(name):
    try:
        with open(os.path.join(work, name), encoding="utf-8") as f:
            return f.read().strip()
    except FileNotFoundError:
        return None


def record(method, request=None):
    fields = ["method=" + method]
    if request is not None:
        fields.append("request=" + text_format.MessageToString(request, as_one_line=True))
    with lock:
        with open(os.path.join(work, "calls.txt"), "a", encoding="utf-8") as f:
            f.write("\t".join(f.replace("\t", " ").replace("\n", " ") for f in fields) + "\n")


def failing_number():
    text = read_text("fail")
    return int(text) if text else None


class Orchestrator(mo_grpc.MigrationServiceServicer):
    def GetInstanceRoutingState(self, request, context):
        record("GetInstanceRoutingState", request)
        reply = mo.GetInstanceRoutingStateResponse()
        reply.state.tovra_uuid = request.tovra_uuid
        reply.state.migration.status = int(read_text("status") or "1")
        return reply

    def RecordMigrationAttempt(self, request, context):
        record("RecordMigrationAttempt", request)
        return mo.RecordMigrationAttemptResponse()


class RulesMigration(rm_grpc.MigrationServiceServicer):
    def MigrateRulesAndExclusions(self, request_iterator, context):
        reply = rm.MigrateRulesAndExclusionsResponse()
        failing = failing_number()
        for request in request_iterator:
            record("MigrateRulesAndExclusions", request)
            if request.WhichOneof("payload") == "instance_settings":
                continue
            reply.processed_entries += 1
            if request.request_id == failing:
                reply.failed_entries += 1
                reply.errors.add(request_id=request.request_id, error_message="refused by the fake")
        if read_text("unavailable") is not None:
            context.abort(grpc.StatusCode.UNAVAILABLE, "the fake is not ready")
        return reply


class BlockedMigration(be_grpc.ExecutableMigrationServiceServicer):
    def Migrate(self, request_iterator, context):
        failing = failing_number()
        if read_text("hold") is not None:
            for request in request_iterator:
                record("Migrate", request)
            with open(os.path.join(work, "held"), "w", encoding="utf-8") as f:
                f.write("held\n")
            while context.is_active() and not stopped.wait(0.02):
                pass
            record("cancelled")
            return
        for request in request_iterator:
            record("Migrate", request)
            if request.sequence == failing:
                yield be.MigrateResponse(sequence=request.sequence, status=be.MIGRATION_STATUS_FAILED,
                                         error_message="refused by the fake")
            else:
                yield be.MigrateResponse(sequence=request.sequence, status=be.MIGRATION_STATUS_SUCCESS)


class Ruleset(rs_grpc.RulesetCurrentStateServiceServicer):
    def GetRulesetCurrentState(self, request, context):
        record("GetRulesetCurrentState", request)
        return rs.GetRulesetCurrentStateResponse()


class State(st_grpc.ExecutableStateServiceServicer):
    def Get(self, request, context):
        record("Get", request)
        return st.GetResponse()


server = grpc.server(futures.ThreadPoolExecutor(max_workers=8))
rs_grpc.add_RulesetCurrentStateServiceServicer_to_server(Ruleset(), server)
st_grpc.add_ExecutableStateServiceServicer_to_server(State(), server)
mo_grpc.add_MigrationServiceServicer_to_server(Orchestrator(), server)
rm_grpc.add_MigrationServiceServicer_to_server(RulesMigration(), server)
be_grpc.add_ExecutableMigrationServiceServicer_to_server(BlockedMigration(), server)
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
