"""What every public API client script shares: calls over HTTPS to the server under test, the login, and checks.

A script is run as: SCRIPT PORT CERTIFICATE [ARGUMENTS...]. It imports this module, logs in with
authenticate(), makes its calls with call(), and stops at the first failed check() with a non-zero exit; it
prints "ALL OK" (finish()) when every step passed. Standard library only, as a script writer would have it.
"""
import http.client
import json
import ssl
import sys
import urllib.parse

PORT = int(sys.argv[1])
CONTEXT = ssl.create_default_context(cafile=sys.argv[2])
CONTEXT.check_hostname = False
ARGUMENTS = sys.argv[3:]


class Reply:
    def __init__(self, status, headers, content):
        self.status = status
        self.headers = headers
        self.content = content

    def json(self):
        return json.loads(self.content)

    def header(self, name):
        return self.headers.get(name.lower())

    def __repr__(self):
        return "%d %s" % (self.status, self.content[:400])


def path_with_query(path, query=None):
    """The path with the query parameters percent-encoded, in the given order."""
    if not query:
        return path
    return path + "?" + "&".join(
        urllib.parse.quote(name, safe="$") + "=" + urllib.parse.quote(str(value), safe="")
        for name, value in query)


def call(method, path, body=None, token=None, query=None, headers=None):
    connection = http.client.HTTPSConnection("127.0.0.1", PORT, context=CONTEXT, timeout=60)
    sent = {"Content-Type": "application/json"}
    if token:
        sent["Authorization"] = "Bearer " + token
    if headers:
        sent.update(headers)
    data = json.dumps(body) if isinstance(body, (dict, list)) else body
    connection.request(method, path_with_query(path, query), body=data, headers=sent)
    response = connection.getresponse()
    reply = Reply(response.status, {k.lower(): v for k, v in response.getheaders()}, response.read())
    connection.close()
    return reply


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)
    print("ok: " + what)


def check_error(reply, status, code, what):
    """A public error reply: the status and {"code", "error"} with that code."""
    check(reply.status == status, "%s answers %d (got %r)" % (what, status, reply))
    body = reply.json()
    check(body.get("code") == code and isinstance(body.get("error"), str) and body["error"],
          "%s carries code %d and a message (got %r)" % (what, code, body))


def authenticate(user, password):
    """Logs in and returns the session token from "X-Security-Token"; the body is "{}"."""
    reply = call("POST", "/API/V1/AUTHENTICATE", {"username": user, "password": password})
    check(reply.status == 200, "%s logs in (got %r)" % (user, reply))
    check(reply.content == b"{}", "the login answers an empty object (got %r)" % reply.content)
    token = reply.header("X-Security-Token")
    check(bool(token), "the login hands the session token in X-Security-Token")
    return token


def finish():
    print("ALL OK")
    sys.exit(0)
