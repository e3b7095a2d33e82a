#!/usr/bin/python3
"""A small OpenID Connect identity server for the client tests: HTTPS on 127.0.0.1.

Prints its port as the first line of standard output. Serves the discovery document, a key set of RSA keys,
the password login API, the authorization endpoint, the token endpoint (authorization code, refresh token,
client credentials), user information, the keep-alive ping and the end of a session. Tokens are RS256 JWTs.

Every request is appended to <dir>/requests.log as one JSON line {"method", "path", "headers", "body"}.
Before each request <dir>/control.json (when present) is read; its members:
  "active_kid": key id that signs new tokens ("k1" unless set)
  "published": key ids in the key set (["k1"] unless set)
  "certificate_only": key ids published with "x5c" only, without "n" and "e"
  "token_iss", "token_aud", "token_azp": claims of new tokens in place of the right ones
  "lifetime": seconds until new tokens expire (3600)
  "status": {"/path": status} answers with that status and an empty body
  "logged_out": identity-server session ids whose users have logged out
  "refresh_fails": true makes every refresh-token grant fail with 400
  "hang": {"/path": seconds} waits that long before answering
  "clock_offset": seconds added to the peer's clock for the times of new tokens
"""
import argparse
import base64
import datetime
import json
import os
import secrets
import ssl
import sys
import threading
import time
import urllib.parse
import uuid
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import jwt
from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID

USERS = {
    "alice@example.test": {
        "password": "p&ss=w+rd \"1\"",
        "sub": "0d5c5a0e-4a4b-4c1e-9e55-3f1d2a7b9c01",
        "name": "Alice Example",
        "locale": "ja-JP",
    }
}
API_CLIENTS = {"api-client": "api-secret"}


def b64url_uint(value):
    data = value.to_bytes((value.bit_length() + 7) // 8, "big")
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


class Keys:
    def __init__(self):
        self.lock = threading.Lock()
        self.keys = {}

    def get(self, kid):
        with self.lock:
            if kid not in self.keys:
                private = rsa.generate_private_key(public_exponent=65537, key_size=2048)
                name = x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, "token signing " + kid)])
                now = datetime.datetime.utcnow()
                cert = (x509.CertificateBuilder().subject_name(name).issuer_name(name)
                        .public_key(private.public_key()).serial_number(x509.random_serial_number())
                        .not_valid_before(now - datetime.timedelta(days=1))
                        .not_valid_after(now + datetime.timedelta(days=30))
                        .sign(private, hashes.SHA256()))
                der = cert.public_bytes(serialization.Encoding.DER)
                self.keys[kid] = (private, base64.b64encode(der).decode())
            return self.keys[kid]


class State:
    def __init__(self, args):
        self.args = args
        self.keys = Keys()
        self.lock = threading.Lock()
        self.login_sessions = {}  # idsrv cookie value -> user
        self.codes = {}  # code -> (user, session id)
        self.refresh_tokens = {}  # refresh token -> (user, session id, sid)
        self.ended = set()
        self.port = 0

    def control(self):
        path = os.path.join(self.args.dir, "control.json")
        try:
            with open(path) as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def issuer(self):
        return "https://%s:%d" % (self.args.host, self.port)

    def sign(self, claims, control):
        kid = control.get("active_kid", "k1")
        private, _ = self.keys.get(kid)
        return jwt.encode(claims, private, algorithm="RS256", headers={"kid": kid})

    def user_tokens(self, user, session_id, sid, control):
        now = int(time.time()) + int(control.get("clock_offset", 0))
        info = USERS[user]
        claims = {
            "iss": control.get("token_iss", self.issuer()),
            "aud": control.get("token_aud", [self.args.client_id]),
            "azp": control.get("token_azp", self.args.client_id),
            "sub": info["sub"],
            "sid": sid,
            "jti": str(uuid.uuid4()),
            "user_session_id": session_id,
            "iat": now,
            "exp": now + int(control.get("lifetime", 3600)),
            "client_id": self.args.client_id,
            "scope": ["openid", "profile"],
        }
        access = self.sign(claims, control)
        identity = self.sign(dict(claims, nonce=secrets.token_hex(4)), control)
        refresh = secrets.token_urlsafe(24) + "+/="
        with self.lock:
            self.refresh_tokens[refresh] = (user, session_id, sid)
        return {"id_token": identity, "access_token": access, "refresh_token": refresh,
                "token_type": "Bearer", "expires_in": int(control.get("lifetime", 3600))}


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    state = None

    def log_message(self, *args):
        pass

    def record(self, body):
        entry = {"method": self.command, "path": self.path, "headers": dict(self.headers.items()),
                 "body": body.decode("utf-8", "replace")}
        with self.state.lock:
            with open(os.path.join(self.state.args.dir, "requests.log"), "a") as f:
                f.write(json.dumps(entry) + "\n")

    def answer(self, status, body=b"", content_type=None, headers=()):
        self.send_response(status)
        if content_type:
            self.send_header("Content-Type", content_type)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.close_connection = True

    def json(self, value, status=200, headers=()):
        self.answer(status, json.dumps(value).encode(), "application/json; charset=utf-8", headers)

    def form(self, body):
        # Strict form decoding: a value that was sent unencoded and holds '&', '=' or '+' comes out wrong.
        return {k: v[0] for k, v in urllib.parse.parse_qs(body.decode(), keep_blank_values=True).items()}

    def bearer_claims(self):
        auth = self.headers.get("Authorization", "")
        if not auth.startswith("Bearer "):
            return None
        token = auth[len("Bearer "):]
        try:
            kid = jwt.get_unverified_header(token)["kid"]
            private, _ = self.state.keys.get(kid)
            return jwt.decode(token, private.public_key(), algorithms=["RS256"], options={"verify_aud": False})
        except Exception:
            return None

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        self.handle_request(self.rfile.read(length) if length else b"")

    def handle_request(self, body):
        self.record(body)
        control = self.state.control()
        path = urllib.parse.urlsplit(self.path).path
        if path in control.get("hang", {}):
            time.sleep(float(control["hang"][path]))
        forced = control.get("status", {}).get(path)
        if forced:
            return self.answer(int(forced))
        route = {
            "/.well-known/openid-configuration": self.discovery,
            "/.well-known/jwks": self.jwks,
            "/api/login/pwd": self.login,
            "/connect/authorize": self.authorize,
            "/connect/token": self.token,
            "/connect/userinfo": self.userinfo,
            "/endpoint/keepalive/ping": self.ping,
            "/connect/endsession": self.end_session,
            "/logout/done": self.logout_done,
        }.get(path)
        if route is None:
            return self.answer(404)
        route(body, control)

    def discovery(self, body, control):
        issuer = self.state.issuer()
        self.json({
            "issuer": issuer,
            "authorization_endpoint": issuer + "/connect/authorize",
            "token_endpoint": issuer + "/connect/token",
            "userinfo_endpoint": issuer + "/connect/userinfo",
            "end_session_endpoint": issuer + "/connect/endsession",
            "check_session_iframe": issuer + "/connect/checksession",
            "revocation_endpoint": issuer + "/connect/revocation",
            "introspection_endpoint": issuer + "/connect/introspect",
            "device_authorization_endpoint": issuer + "/connect/deviceauthorization",
            "jwks_uri": issuer + "/.well-known/jwks",
        })

    def jwks(self, body, control):
        keys = []
        for kid in control.get("published", ["k1"]):
            private, certificate = self.state.keys.get(kid)
            entry = {"kty": "RSA", "use": "sig", "kid": kid, "alg": "RS256", "x5c": [certificate]}
            if kid not in control.get("certificate_only", []):
                numbers = private.public_key().public_numbers()
                entry["n"] = b64url_uint(numbers.n)
                entry["e"] = b64url_uint(numbers.e)
            keys.append(entry)
        self.json({"keys": keys})

    def login(self, body, control):
        request = json.loads(body)
        user = USERS.get(request.get("email"))
        if not user or user["password"] != request.get("password") or \
                not request.get("returnUrl", "").startswith("/connect/authorize?"):
            return self.json({"responseType": 3})
        session = secrets.token_hex(8)
        with self.state.lock:
            self.state.login_sessions[session] = request["email"]
        self.json({"responseType": 10}, headers=[
            ("Set-Cookie", "idsrv.session=%s; path=/; domain=%s; secure; httponly" % (session, self.state.args.host)),
            ("Set-Cookie", "tracking=1; path=/"),
        ])

    def authorize(self, body, control):
        form = self.form(body)
        cookies = dict(part.strip().split("=", 1) for part in self.headers.get("Cookie", "").split(";") if "=" in part)
        with self.state.lock:
            user = self.state.login_sessions.get(cookies.get("idsrv.session"))
        if not user or form.get("client_id") != self.state.args.client_id or form.get("response_type") != "code":
            return self.answer(400)
        code = secrets.token_urlsafe(12) + "+/="
        with self.state.lock:
            self.state.codes[code] = (user, cookies["idsrv.session"], form.get("redirect_uri"))
        location = form["redirect_uri"] + "/signin?" + urllib.parse.urlencode({"code": code, "scope": form["scope"]})
        self.answer(302, headers=[("Location", location)])

    def token(self, body, control):
        form = self.form(body)
        grant = form.get("grant_type")
        if grant == "client_credentials":
            auth = self.headers.get("Authorization", "")
            try:
                client, secret = base64.b64decode(auth[len("Basic "):]).decode().split(":", 1)
            except Exception:
                return self.json({"error": "invalid_client"}, 401)
            if not auth.startswith("Basic ") or API_CLIENTS.get(client) != secret:
                return self.json({"error": "invalid_client"}, 401)
            now = int(time.time()) + int(control.get("clock_offset", 0))
            claims = {"iss": control.get("token_iss", self.state.issuer()),
                      "aud": control.get("token_aud", [self.state.args.client_id]),
                      "client_id": client, "jti": str(uuid.uuid4()), "iat": now,
                      "exp": now + int(control.get("lifetime", 3600)), "scope": form.get("scope", "").split()}
            return self.json({"access_token": self.state.sign(claims, control), "token_type": "Bearer"})
        if form.get("client_id") != self.state.args.client_id or \
                form.get("client_secret") != self.state.args.client_secret:
            return self.json({"error": "invalid_client"}, 401)
        if grant == "authorization_code":
            with self.state.lock:
                found = self.state.codes.pop(form.get("code"), None)
            if not found or found[2] != form.get("redirect_uri"):
                return self.json({"error": "invalid_grant"}, 400)
            user, session, _ = found
            return self.json(self.state.user_tokens(user, session, str(uuid.uuid4()), control))
        if grant == "refresh_token":
            with self.state.lock:
                found = self.state.refresh_tokens.pop(form.get("refresh_token"), None)
            if not found or control.get("refresh_fails"):
                return self.json({"error": "invalid_grant"}, 400)
            user, session, sid = found
            return self.json(self.state.user_tokens(user, session, sid, control))
        self.json({"error": "unsupported_grant_type"}, 400)

    def userinfo(self, body, control):
        claims = self.bearer_claims()
        if claims is None:
            return self.answer(401)
        for info in USERS.values():
            if info["sub"] == claims.get("sub"):
                email = [k for k, v in USERS.items() if v is info][0]
                return self.json({"login_public_id": info["sub"], "name": info["name"], "email": email,
                                  "locale": info["locale"]})
        self.answer(404)

    def ping(self, body, control):
        expected = base64.b64encode(("%s:%s" % (self.state.args.client_id, self.state.args.client_secret))
                                    .encode()).decode()
        if self.headers.get("Authorization") != "Basic " + expected:
            return self.answer(401)
        request = json.loads(body)
        session = request.get("UserSessionId")
        with self.state.lock:
            logged_out = session in self.state.ended or session in control.get("logged_out", [])
        self.json({"userLoggedIn": not logged_out})

    def end_session(self, body, control):
        form = self.form(body)
        try:
            kid = jwt.get_unverified_header(form["id_token_hint"])["kid"]
            private, _ = self.state.keys.get(kid)
            claims = jwt.decode(form["id_token_hint"], private.public_key(), algorithms=["RS256"],
                                options={"verify_aud": False})
        except Exception:
            return self.answer(400)
        with self.state.lock:
            self.state.ended.add(claims.get("user_session_id"))
        location = "https://%s:%d/logout/done?%s" % (
            self.state.args.host, self.state.port,
            urllib.parse.urlencode({"redirect": form.get("post_logout_redirect_uri", "")}))
        self.answer(302, headers=[("Location", location), ("Set-Cookie", "idsrv.logout=1; path=/")])

    def logout_done(self, body, control):
        if "idsrv.logout=1" not in self.headers.get("Cookie", ""):
            return self.answer(400)
        self.answer(302, headers=[("Location", "/")])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tls", nargs=2, required=True)
    parser.add_argument("--dir", required=True)
    parser.add_argument("--host", default="localhost")
    parser.add_argument("--client-id", required=True)
    parser.add_argument("--client-secret", required=True)
    args = parser.parse_args()
    state = State(args)
    Handler.state = state
    state.keys.get("k1")
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.tls[0], args.tls[1])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    state.port = server.server_address[1]
    sys.stdout.write("%d\n" % state.port)
    sys.stdout.flush()
    server.serve_forever()


if __name__ == "__main__":
    main()
