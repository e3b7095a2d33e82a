"""Drives the console login of a running server as a browser's code would, over HTTPS.

Usage: console_login_client.py PORT CERTIFICATE PHASE RIGHT [TOKEN]
PHASE "main" runs the login road and prints the token it kept alive as its last line ("KEPT <token>");
PHASE "after-restart" checks that TOKEN no longer opens a session. Any failed check exits non-zero.
"""
import base64
import http.client
import json
import ssl
import sys
import time

import jwt

PORT = int(sys.argv[1])
CONTEXT = ssl.create_default_context(cafile=sys.argv[2])
CONTEXT.check_hostname = False
PHASE = sys.argv[3]
SECONDARY_KID = "e2e-kid"
SECONDARY_KEY = "e2e-secondary-key-of-the-test"
ALICE = "11111111-2222-3333-4444-555555555555"
BOB = "99999999-8888-7777-6666-555555555555"
RIGHT = sys.argv[4]  # "create and manage rules": bob's role holds it with Write, alice's not at all


def call(method, path, body=None, token=None):
    connection = http.client.HTTPSConnection("127.0.0.1", PORT, context=CONTEXT, timeout=30)
    headers = {"Content-Type": "application/json"}
    if token:
        headers["Authorization"] = "Bearer " + token
    data = json.dumps(body) if isinstance(body, (dict, list)) else body
    connection.request(method, path, body=data, headers=headers)
    reply = connection.getresponse()
    content = reply.read()
    result = (reply.status, {k.lower(): v for k, v in reply.getheaders()}, content)
    connection.close()
    return result


def check(condition, what):
    if not condition:
        print("FAILED: " + what)
        sys.exit(1)
    print("ok: " + what)


def login(user, password):
    return call("POST", "/FRONTEND/LOGIN", {"username": user, "password": password})


if PHASE == "after-restart":
    status, _, _ = call("GET", "/FRONTEND/ONETIMETOKEN", token=sys.argv[5])
    check(status == 401, "a token of the server before its restart is refused (got %d)" % status)
    print("ALL OK")
    sys.exit(0)

status, _, content = login("alice", "wrong")
check(status == 401 and "error" in json.loads(content), "a wrong password gets 401 with an error member")

status, headers, content = login("alice", "alice-password")
check(status == 200 and "serverVersion" in json.loads(content), "alice logs in")
token = headers.get("x-security-token", "")
claims = jwt.decode(token, options={"verify_signature": False})
header = jwt.get_unverified_header(token)
check(header["alg"] == "HS256" and header["typ"] == "JWT" and len(header["kid"]) == 36, "the token's header")
check(claims["sub"] == ALICE and claims["iss"] == "Korvan" and claims["dexp"] == 3600, "the token's claims")
check(base64.b64decode(claims["username"] + "=" * (-len(claims["username"]) % 4)) == b"alice", "the user name claim")
check(claims["exp"] > time.time() + 3500, "the token expires in an hour")

status, _, _ = call("GET", "/FRONTEND/ONETIMETOKEN")
check(status == 401, "a protected route without a token gets 401")
status, headers, content = call("GET", "/FRONTEND/ONETIMETOKEN", token=token)
check(status == 200 and headers.get("cache-control") == "no-cache, no-store", "a protected route with the token")
one_time = json.loads(content)["oneTimeToken"]
refreshed = headers.get("x-security-token", "")
status, _, _ = call("GET", "/FRONTEND/ONETIMETOKEN", token=refreshed)
check(status == 200, "the refreshed token works")

status, _, _ = call("POST", "/FRONTEND/USERAUTH", {"accessRight": [RIGHT, 2]}, token=token)
check(status == 403, "a right alice does not hold gets 403 (got %d)" % status)

status, headers, _ = login("carol", "carol-password")
check(status == 200, "carol logs in")
status, _, _ = call("POST", "/FRONTEND/USERAUTH", {"accessRight": [RIGHT, 2], "groupId": 987654},
                    token=headers["x-security-token"])
check(status == 404, "a right in a group that does not exist gets 404 (got %d)" % status)
status, _, _ = call("POST", "/FRONTEND/USERAUTH", {"accessRight": [RIGHT]}, token=headers["x-security-token"])
check(status == 400, "a request without a usable right gets 400 (got %d)" % status)

status, headers, _ = login("bob", "bob-password")
check(status == 200, "bob logs in with a PBKDF2 password")
bob = headers["x-security-token"]
status, _, _ = call("POST", "/FRONTEND/USERAUTH", {"accessRight": [RIGHT, 2]}, token=bob)
check(status == 200, "bob holds the right (got %d)" % status)
# The REST throttle: four calls a minute per user; bob has made one.
statuses = [call("POST", "/FRONTEND/USERAUTH", {"accessRight": [RIGHT, 2]}, token=bob)[0] for _ in range(4)]
check(statuses == [200, 200, 200, 429], "past the throttle a user gets 429 (got %s)" % statuses)

status, headers, _ = call("POST", "/FRONTEND/LOGIN", {"ott": one_time})
check(status == 200 and jwt.decode(headers["x-security-token"], options={"verify_signature": False})["sub"] == ALICE,
      "the one-time token logs alice in")
status, _, _ = call("POST", "/FRONTEND/LOGIN", {"ott": one_time})
check(status == 401, "the one-time token is used up")

# A token the test signs itself under the configured secondary key opens a session of its own.
now = int(time.time())
own = jwt.encode({"sub": ALICE, "sid": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee", "exp": now + 600, "dexp": 600,
                  "username": base64.b64encode(b"alice").decode().rstrip("=")},
                 SECONDARY_KEY, algorithm="HS256", headers={"kid": SECONDARY_KID})
status, headers, _ = call("GET", "/FRONTEND/ONETIMETOKEN", token=own)
check(status == 200, "a token signed with the secondary key is accepted (got %d)" % status)
forged = jwt.encode({"sub": ALICE, "sid": "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeef", "exp": now + 600, "dexp": 600,
                     "username": "YWxpY2U"}, "not-the-key", algorithm="HS256", headers={"kid": SECONDARY_KID})
status, _, _ = call("GET", "/FRONTEND/ONETIMETOKEN", token=forged)
check(status == 401, "a token signed with another key is refused")

status, _, _ = call("POST", "/FRONTEND/LOGOUT", {"token": token})
check(status == 200, "logout")
status, _, _ = call("GET", "/FRONTEND/ONETIMETOKEN", token=token)
check(status == 401, "the logged-out session is closed")
status, _, _ = call("POST", "/FRONTEND/LOGOUT", "")
check(status == 400, "logout without a body gets 400")

for attempt in range(3):
    status, _, _ = login("carol", "guess%d" % attempt)
    check(status == 401, "failed login %d" % attempt)
status, headers, _ = login("carol", "carol-password")
check(status == 429 and int(headers.get("retry-after", "0")) > 0, "repeated failures delay the next login")

print("KEPT " + bob)
print("ALL OK")
