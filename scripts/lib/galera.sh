# Starts and stops a three-node MariaDB Galera cluster on 127.0.0.1: three mariadbd processes with wsrep,
# each with its own SQL, group-communication, state-transfer ports and data folder under one folder.
# Source this file, then call galera_start DIR and galera_stop DIR; scripts/galera wraps them.
#
# galera_start exports VQ_GALERA_PORTS (the three SQL ports, space-separated) and creates the account
# VQ_DB_USER/VQ_DB_PASSWORD with every right on the cluster (it replicates to all nodes).

galera_provider() {
  local p
  for p in /usr/lib/galera/libgalera_smm.so /usr/lib/libgalera_smm.so /usr/lib/x86_64-linux-gnu/galera/libgalera_smm.so; do
    [ -f "$p" ] && { echo "$p"; return 0; }
  done
  echo "galera: the Galera provider library is missing (Debian package galera-4)" >&2
  return 1
}

# galera_free_ports N: N distinct ports of 127.0.0.1 that are free now, outside the range the system hands out
# for outgoing connections and port 0. A node that is killed and started again takes its ports again: within that
# range, any connection made meanwhile (the tests make thousands) could have taken one as its own end, and the
# node would not start. Outside it, and outside the tests' own draw, only a program that binds that very port can.
galera_free_ports() {
  /usr/bin/python3 - "$1" <<'PY'
import random, socket, sys
wanted = int(sys.argv[1])
with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
    low, high = map(int, f.read().split())
# 20000-32000 is where the tests draw the ports of the servers they start (vqtest::freeLocalPort).
candidates = [port for port in range(10000, 65536) if (port < low or port > high) and not 20000 <= port <= 32000]
random.shuffle(candidates)
chosen = []
for port in candidates:
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        chosen.append(port)
    except OSError:
        pass
    finally:
        s.close()
    if len(chosen) == wanted:
        break
if len(chosen) < wanted:
    sys.exit("galera: no free ports")
print(" ".join(map(str, chosen)))
PY
}

# galera_node_start DIR N: starts node N (1..3) of the cluster laid out in DIR by galera_start.
galera_node_start() {
  local dir=$1 n=$2
  local node=$dir/node$n
  local bin_user=()
  [ "$(id -u)" -eq 0 ] && bin_user=(--user=root)
  local bootstrap=()
  if [ "${GALERA_BOOTSTRAP:-0}" = 1 ]; then
    bootstrap=(--wsrep-new-cluster)
  elif [ "$(id -u)" -eq 0 ]; then
    # A joiner may receive a whole state through an rsync daemon, which drops root's rights to "nobody":
    # that account must be able to write the node's folders. The server itself runs as root.
    chown -R nobody "$node/data" "$node/tmp"
  fi
  # Each node's ports were chosen by galera_start and kept in the folder, so a restarted node keeps them.
  local sql gcomm ist sst
  read -r sql gcomm ist sst < "$node/ports"
  local members
  members=$(cat "$dir/members")
  # Galera needs row-based binary logs, InnoDB and interleaved auto-increment locks; the server keeps its
  # own auto-increment steps per node, so no statement may count on a step of 1.
  mariadbd --no-defaults "${bin_user[@]}" --datadir="$node/data" --socket="$node/mysqld.sock" --port="$sql" \
    --tmpdir="$node/tmp" --bind-address=127.0.0.1 --local-infile=1 --pid-file="$node/mysqld.pid" \
    --log-error="$node/error.log" --innodb-buffer-pool-size=128M --max-connections=500 \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --innodb-flush-log-at-trx-commit=2 \
    --wsrep-on=ON --wsrep-provider="$(galera_provider)" --wsrep-cluster-name=vqserver-galera \
    --wsrep-cluster-address="gcomm://$members" --wsrep-node-name="node$n" \
    --wsrep-node-address="127.0.0.1:$gcomm" --wsrep-node-incoming-address="127.0.0.1:$sql" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gcomm;ist.recv_addr=127.0.0.1:$ist;gcache.size=64M;pc.wait_prim_timeout=PT10S" \
    "${bootstrap[@]}" >"$node/stdout.log" 2>&1 &
  echo $! > "$node/server.pid"
  # A test may kill the node: the shell that started it need not report that.
  disown $! 2>/dev/null || true
}

# galera_node_ready DIR N [SECONDS]: waits until node N answers and reports itself synced.
galera_node_ready() {
  local dir=$1 n=$2 seconds=${3:-120}
  local node=$dir/node$n i state
  for i in $(seq 1 $((seconds * 10))); do
    state=$(mariadb --no-defaults --protocol=socket --socket="$node/mysqld.sock" -uroot -N -B \
      -e "SHOW STATUS LIKE 'wsrep_local_state_comment'" 2>/dev/null | cut -f2 || true)
    [ "$state" = Synced ] && return 0
    if ! kill -0 "$(cat "$node/server.pid")" 2>/dev/null; then
      echo "galera: node $n stopped during start-up:" >&2; tail -30 "$node/error.log" >&2; return 1
    fi
    sleep 0.1
  done
  echo "galera: node $n did not reach Synced within $seconds s (last state '$state'):" >&2
  tail -30 "$node/error.log" >&2
  return 1
}

galera_start() {
  local dir=$1 n
  mkdir -p "$dir"
  local bin_user=()
  [ "$(id -u)" -eq 0 ] && bin_user=(--user=root)
  local members="" free ports
  free=$(galera_free_ports 12) || return 1
  read -r -a ports <<<"$free"
  for n in 1 2 3; do
    mkdir -p "$dir/node$n/tmp"
    if [ ! -s "$dir/node$n/ports" ]; then
      echo "${ports[@]:$(( (n - 1) * 4 )):4}" > "$dir/node$n/ports"
    fi
    local sql gcomm ist sst
    read -r sql gcomm ist sst < "$dir/node$n/ports"
    members="${members:+$members,}127.0.0.1:$gcomm"
  done
  echo "$members" > "$dir/members"
  # Only the first node gets its own system tables; the others receive them with their first state transfer.
  if [ ! -d "$dir/node1/data/mysql" ]; then
    mariadb-install-db --no-defaults "${bin_user[@]}" --datadir="$dir/node1/data" --tmpdir="$dir/node1/tmp" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/node1/install.log" 2>&1 \
      || { cat "$dir/node1/install.log" >&2; return 1; }
    GALERA_BOOTSTRAP=1 galera_node_start "$dir" 1
  else
    # A stopped cluster restarts from the node that stopped last, which Galera marks safe to bootstrap.
    sed -i 's/^safe_to_bootstrap: 0/safe_to_bootstrap: 1/' "$dir/node1/data/grastate.dat" 2>/dev/null || true
    GALERA_BOOTSTRAP=1 galera_node_start "$dir" 1
  fi
  galera_node_ready "$dir" 1 || return 1
  for n in 2 3; do
    mkdir -p "$dir/node$n/data"
    galera_node_start "$dir" $n
    galera_node_ready "$dir" $n || return 1
  done
  mariadb --no-defaults --protocol=socket --socket="$dir/node1/mysqld.sock" -uroot <<SQL
CREATE USER IF NOT EXISTS '${VQ_DB_USER}'@'%' IDENTIFIED BY '${VQ_DB_PASSWORD}';
CREATE USER IF NOT EXISTS '${VQ_DB_USER}'@'localhost' IDENTIFIED BY '${VQ_DB_PASSWORD}';
GRANT ALL PRIVILEGES ON *.* TO '${VQ_DB_USER}'@'%' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '${VQ_DB_USER}'@'localhost' WITH GRANT OPTION;
SQL
  VQ_GALERA_PORTS=""
  for n in 1 2 3; do
    local sql rest
    read -r sql rest < "$dir/node$n/ports"
    VQ_GALERA_PORTS="${VQ_GALERA_PORTS:+$VQ_GALERA_PORTS }$sql"
  done
  export VQ_GALERA_PORTS
}

# galera_node_stop DIR N [KILL]: stops node N, with SIGKILL when the third argument is "kill".
galera_node_stop() {
  local dir=$1 n=$2 how=${3:-term}
  local pidfile=$dir/node$n/server.pid pid i
  [ -s "$pidfile" ] || return 0
  pid=$(cat "$pidfile")
  if [ "$how" = kill ]; then kill -9 "$pid" 2>/dev/null || true; fi
  kill "$pid" 2>/dev/null || true
  for i in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  rm -f "$pidfile"
}

galera_stop() {
  local dir=$1 n
  # The first node stops last, so that it is the one safe to bootstrap from.
  for n in 3 2 1; do galera_node_stop "$dir" $n; done
}

# galera_balancer_start DIR: a TCP balancer (haproxy) on a free port of 127.0.0.1 in front of the three
# nodes, with the MySQL health check deployments use; exports VQ_GALERA_BALANCER_PORT.
galera_balancer_start() {
  local dir=$1 n port
  command -v haproxy >/dev/null 2>&1 || { echo "galera: haproxy is missing (Debian package haproxy)" >&2; return 1; }
  # The health check logs in without a password as an account that may do nothing else.
  mariadb --no-defaults --protocol=socket --socket="$dir/node1/mysqld.sock" -uroot \
    -e "CREATE USER IF NOT EXISTS 'haproxy_check'@'127.0.0.1'"
  port=$(galera_free_ports 1) || return 1
  {
    echo "global"
    echo "  maxconn 4000"
    echo "  pidfile $dir/haproxy.pid"
    echo "defaults"
    echo "  mode tcp"
    echo "  timeout connect 2s"
    echo "  timeout client 30m"
    echo "  timeout server 30m"
    echo "  retries 3"
    echo "  option redispatch"
    echo "listen galera"
    echo "  bind 127.0.0.1:$port"
    echo "  balance leastconn"
    echo "  option mysql-check user haproxy_check post-41"
    for n in 1 2 3; do
      local sql rest
      read -r sql rest < "$dir/node$n/ports"
      echo "  server node$n 127.0.0.1:$sql check inter 500ms fall 2 rise 2 on-marked-down shutdown-sessions"
    done
  } > "$dir/haproxy.cfg"
  haproxy -f "$dir/haproxy.cfg" -D -q || { echo "galera: haproxy did not start" >&2; return 1; }
  local i
  for i in $(seq 1 100); do
    mariadb --no-defaults -h127.0.0.1 -P"$port" -u"$VQ_DB_USER" -p"$VQ_DB_PASSWORD" -e 'SELECT 1' >/dev/null 2>&1 && break
    sleep 0.1
  done
  VQ_GALERA_BALANCER_PORT=$port
  export VQ_GALERA_BALANCER_PORT
}

galera_balancer_stop() {
  local dir=$1
  [ -s "$dir/haproxy.pid" ] || return 0
  kill "$(cat "$dir/haproxy.pid")" 2>/dev/null || true
  rm -f "$dir/haproxy.pid"
}
