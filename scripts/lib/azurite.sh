# Installs, starts and stops a private Azurite blob emulator: its own data folder and port on 127.0.0.1.
# Source this file, then call azurite_install, azurite_start DIR [PORT] and azurite_stop.

AZURITE_VERSION=3.35.0
# Kept outside the checkout, beside the compiler cache, so that a fresh clone does not fetch it again.
AZURITE_PREFIX=${VQ_TOOLS_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/vqserver-tools}/azurite-$AZURITE_VERSION
AZURITE_BIN=$AZURITE_PREFIX/node_modules/.bin/azurite-blob
# The account the tests sign with; a key of our own rather than the emulator's well-known one.
AZURITE_ACCOUNT=vqtestaccount
AZURITE_KEY=dnF0ZXN0LWF6dXJpdGUta2V5LW5vdC1hLXJlYWwtc2VjcmV0LTAxMjM0NTY3ODk=

azurite_install() {
  [ -x "$AZURITE_BIN" ] && return 0
  command -v npm >/dev/null 2>&1 || { echo "azurite: npm is missing (scripts/setup installs it)" >&2; return 1; }
  mkdir -p "$AZURITE_PREFIX"
  npm install --prefix "$AZURITE_PREFIX" --no-audit --no-fund --loglevel=error "azurite@$AZURITE_VERSION" >/dev/null
  [ -x "$AZURITE_BIN" ] || { echo "azurite: the install left no $AZURITE_BIN" >&2; return 1; }
}

azurite_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# azurite_start DIR [PORT]: starts the blob service with its data in DIR and waits until it answers.
# Exports the VQ_TEST_AZURITE_* variables the storage tests read.
azurite_start() {
  local dir=$1 port=${2:-}
  [ -n "$port" ] || port=$(azurite_free_port)
  mkdir -p "$dir"
  AZURITE_ACCOUNTS="$AZURITE_ACCOUNT:$AZURITE_KEY" "$AZURITE_BIN" --blobHost 127.0.0.1 --blobPort "$port" \
    --location "$dir" --silent --skipApiVersionCheck --disableTelemetry >"$dir/azurite.log" 2>&1 &
  AZURITE_PID=$!
  local i
  for i in $(seq 1 300); do
    if /usr/bin/python3 -c "import socket,sys; s=socket.socket(); s.settimeout(0.2); sys.exit(s.connect_ex(('127.0.0.1',$port)))" 2>/dev/null; then
      break
    fi
    if ! kill -0 "$AZURITE_PID" 2>/dev/null; then
      echo "azurite: the emulator stopped during start-up:" >&2; tail -20 "$dir/azurite.log" >&2; return 1
    fi
    sleep 0.1
  done
  export VQ_TEST_AZURITE_ENDPOINT="127.0.0.1:$port/$AZURITE_ACCOUNT" VQ_TEST_AZURITE_ACCOUNT=$AZURITE_ACCOUNT \
         VQ_TEST_AZURITE_KEY=$AZURITE_KEY VQ_TEST_AZURITE_BIN=$AZURITE_BIN
}

azurite_stop() {
  [ -n "${AZURITE_PID:-}" ] || return 0
  if kill -0 "$AZURITE_PID" 2>/dev/null; then
    kill "$AZURITE_PID" 2>/dev/null || true
    local i
    for i in $(seq 1 100); do kill -0 "$AZURITE_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$AZURITE_PID" 2>/dev/null || true
  fi
  wait "$AZURITE_PID" 2>/dev/null || true
  AZURITE_PID=""
}
