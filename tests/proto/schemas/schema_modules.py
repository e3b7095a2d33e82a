# Generates the Python message and service classes of every schema file under the proto root with protoc and
# gRPC's Python plugin, into WORK/generated, and puts that folder first on the module path. The peers of the
# schema tests are written against the schema files alone, through these classes.
import os
import subprocess
import sys

# Every schema folder but the agents' upload schema, which no peer speaks.
LEFT_OUT = ("pbEvents",)


def generate(protoc, root, work):
    generated = os.path.join(work, "generated")
    os.makedirs(generated, exist_ok=True)
    protos = []
    for base, folders, names in os.walk(root):
        folders[:] = [f for f in folders if os.path.relpath(os.path.join(base, f), root) not in LEFT_OUT]
        protos += [os.path.relpath(os.path.join(base, n), root) for n in names if n.endswith(".proto")]
    subprocess.run([protoc, "-I" + root, "-I/usr/include", "--python_out=" + generated,
                    "--grpc_python_out=" + generated, "--plugin=protoc-gen-grpc_python=/usr/bin/grpc_python_plugin"]
                   + sorted(protos), check=True)
    sys.path.insert(0, generated)
    return generated
