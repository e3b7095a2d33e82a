# Starts and stops a private MariaDB server: its own data directory, socket and port on 127.0.0.1.
# Source this file, then call mariadb_start DIR and mariadb_stop.

mariadb_free_port() {
  /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

# mariadb_recommended_options [MEMORY_KIB]: the settings VqServer checks a database for, one option a line, sized
# to this machine (or to a machine of that much memory): a buffer pool of a quarter of its memory (at least 1 GiB, at most 16 GiB) with a redo log of half the
# pool, files and connections enough for the server's pools, the event scheduler on, the server's wait timeout,
# and the log flushed at every commit, so that events whose bundles were archived survive a power cut.
# Pages are written back once a tenth of the pool is dirty, at up to 2000 pages a second (4000 when behind):
# without a low-water mark InnoDB writes none back, under load or idle, until the redo log is nearly full, and
# a minute of uploads left half the log for the next load to wait on; at 200 pages a second, or from a third of
# the pool dirty, the writing lagged the uploads nearly as far and took minutes to catch up once they stopped.
# With these, uploads on five cores held the checkpoint at an eighth of the log for 150 seconds and it caught
# up within half a minute after, at a stored rate within the spread between runs.
mariadb_recommended_options() {
  local memory_kib=${1:-} pool_mib
  [ -n "$memory_kib" ] || memory_kib=$(awk '/^MemTotal:/ { print $2 }' /proc/meminfo)
  pool_mib=$(( memory_kib / 4 / 1024 / 128 * 128 ))
  [ "$pool_mib" -ge 1024 ] || pool_mib=1024
  [ "$pool_mib" -le 16384 ] || pool_mib=16384
  printf '%s\n' --innodb-buffer-pool-size="${pool_mib}M" --innodb-log-file-size="$(( pool_mib / 2 ))M" \
    --innodb-flush-log-at-trx-commit=1 --open-files-limit=32768 --max-connections=500 --event-scheduler=ON \
    --wait-timeout=900 --innodb-max-dirty-pages-pct-lwm=10 --innodb-io-capacity=2000 --innodb-io-capacity-max=4000
}

# mariadb_raise_soft_files_limit WANTED: raises this shell's soft limit on open files towards WANTED, as far as
# the hard limit allows. mariadbd asks for its --open-files-limit as both its limits, and where the hard limit
# refuses that it keeps the soft limit it was started with (often 1024), not the hard one.
mariadb_raise_soft_files_limit() {
  local wanted=$1 hard soft
  hard=$(ulimit -Hn)
  soft=$(ulimit -Sn)
  if [ "$hard" != unlimited ] && [ "$hard" -lt "$wanted" ]; then wanted=$hard; fi
  if [ "$soft" != unlimited ] && [ "$soft" -lt "$wanted" ]; then ulimit -Sn "$wanted"; fi
  return 0
}

# mariadb_start DIR [PORT [OPTION...]]: initialises DIR/data on first use, starts the server and creates the
# account VQ_DB_USER/VQ_DB_PASSWORD with every right. Exports VQ_DB_HOST, VQ_DB_PORT, VQ_DB_SOCKET. The
# options replace the tests' tuning (a small buffer pool, the log flushed once a second).
mariadb_start() {
  local dir=$1 port=${2:-}
  shift $(( $# < 2 ? $# : 2 ))
  local tuning=("$@")
  [ ${#tuning[@]} -gt 0 ] || tuning=(--innodb-buffer-pool-size=256M --max-connections=500 --innodb-flush-log-at-trx-commit=2)
  local chosen=0 files= option
  [ -n "$port" ] || { port=$(mariadb_free_port); chosen=1; }
  for option in "${tuning[@]}"; do
    case $option in --open-files-limit=*) files=${option#*=} ;; esac
  done
  mkdir -p "$dir/tmp"
  local bin_user=()
  [ "$(id -u)" -eq 0 ] && bin_user=(--user=root)
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults "${bin_user[@]}" --datadir="$dir/data" --tmpdir="$dir/tmp" --auth-root-authentication-method=socket \
      --skip-test-db >"$dir/install.log" 2>&1 || { cat "$dir/install.log" >&2; return 1; }
  fi
  local i attempt started
  # A port found free can be taken by another process before the server binds it: with a port of our own
  # choosing, start again on another one.
  for attempt in 1 2 3 4 5; do
    : >"$dir/error.log"
    # The limit is raised for the server alone: the subshell becomes mariadbd, so $! is its process.
    ( [ -z "$files" ] || mariadb_raise_soft_files_limit "$files"
      exec mariadbd --no-defaults "${bin_user[@]}" --datadir="$dir/data" --socket="$dir/mysqld.sock" --port="$port" \
        --tmpdir="$dir/tmp" --bind-address=127.0.0.1 --local-infile=1 --pid-file="$dir/mysqld.pid" \
        --log-error="$dir/error.log" "${tuning[@]}" ) >/dev/null 2>&1 &
    MARIADB_PID=$!
    started=0
    for i in $(seq 1 300); do
      if mariadb --no-defaults --protocol=socket --socket="$dir/mysqld.sock" -uroot -e 'SELECT 1' >/dev/null 2>&1; then
        started=1; break
      fi
      kill -0 "$MARIADB_PID" 2>/dev/null || break
      sleep 0.1
    done
    [ "$started" -eq 1 ] && break
    if ! kill -0 "$MARIADB_PID" 2>/dev/null && [ "$chosen" -eq 1 ] && [ "$attempt" -lt 5 ] \
        && grep -q "Address already in use" "$dir/error.log"; then
      wait "$MARIADB_PID" 2>/dev/null || true
      port=$(mariadb_free_port)
      continue
    fi
    echo "mariadb: the server stopped during start-up:" >&2; tail -20 "$dir/error.log" >&2; return 1
  done
  mariadb --no-defaults --protocol=socket --socket="$dir/mysqld.sock" -uroot <<SQL
CREATE USER IF NOT EXISTS '${VQ_DB_USER}'@'%' IDENTIFIED BY '${VQ_DB_PASSWORD}';
CREATE USER IF NOT EXISTS '${VQ_DB_USER}'@'localhost' IDENTIFIED BY '${VQ_DB_PASSWORD}';
GRANT ALL PRIVILEGES ON *.* TO '${VQ_DB_USER}'@'%' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '${VQ_DB_USER}'@'localhost' WITH GRANT OPTION;
SQL
  export VQ_DB_HOST=127.0.0.1 VQ_DB_PORT=$port VQ_DB_SOCKET="$dir/mysqld.sock"
  MARIADB_DIR=$dir
}

mariadb_stop() {
  [ -n "${MARIADB_PID:-}" ] || return 0
  if kill -0 "$MARIADB_PID" 2>/dev/null; then
    kill "$MARIADB_PID" 2>/dev/null || true
    local i
    for i in $(seq 1 300); do kill -0 "$MARIADB_PID" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$MARIADB_PID" 2>/dev/null || true
  fi
  wait "$MARIADB_PID" 2>/dev/null || true
  MARIADB_PID=""
}
