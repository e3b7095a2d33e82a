# Starts and stops a three-node MariaDB Galera cluster on 127.0.0.1: three mariadbd processes with wsrep,
# each with its own SQL, group-communication, state-transfer ports and data folder under one folder.
# Source this file, then call galera_start DIR and galera_stop DIR; scripts/galera wraps them.
#
# galera_start exports VQ_GALERA_PORTS (the three SQL ports, space-separated) and creates the account
# VQ_DB_USER/VQ_DB_PASSWORD with every right on the cluster (it replicates to all nodes).
#
# Placing the nodes on test hosts (scripts/testhosts): VQ_GALERA_HOSTS names three "NAMESPACE:ADDRESS", one per
# node; each node then runs in its namespace and listens on its address, and the nodes replicate and transfer
# state between these addresses. galera_start keeps them in the cluster's folder, so a node restarted later
# goes back to its host. VQ_GALERA_BALANCER_HOST ("NAMESPACE:ADDRESS") does the same for the balancer.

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

# galera_node_address DIR N: the address node N listens on, from the place galera_start kept for it; 127.0.0.1
# of this host when it kept none. galera_node_place DIR N sets the caller's "address" and "launcher" (the words
# that run a program on the node's host).
galera_node_address() {
  local place=$1/node$2/host ns address=127.0.0.1
  [ -s "$place" ] && read -r ns address <"$place"
  echo "$address"
}
galera_node_place() {
  local place=$1/node$2/host ns
  address=$(galera_node_address "$1" "$2")
  launcher=()
  [ -s "$place" ] || return 0
  read -r ns _ <"$place"
  launcher=(ip netns exec "$ns")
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
  local address launcher=()
  galera_node_place "$dir" "$n"
  # Galera needs row-based binary logs, InnoDB and interleaved auto-increment locks; the server keeps its
  # own auto-increment steps per node, so no statement may count on a step of 1.
  "${launcher[@]}" mariadbd --no-defaults "${bin_user[@]}" --datadir="$node/data" --socket="$node/mysqld.sock" \
    --port="$sql" --tmpdir="$node/tmp" --bind-address="$address" --local-infile=1 --pid-file="$node/mysqld.pid" \
    --log-error="$node/error.log" --innodb-buffer-pool-size=128M --max-connections=500 \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --innodb-flush-log-at-trx-commit=2 \
    --wsrep-on=ON --wsrep-provider="$(galera_provider)" --wsrep-cluster-name=vqserver-galera \
    --wsrep-cluster-address="gcomm://$members" --wsrep-node-name="node$n" \
    --wsrep-node-address="$address:$gcomm" --wsrep-node-incoming-address="$address:$sql" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="$address:$sst" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://$address:$gcomm;ist.recv_addr=$address:$ist;gcache.size=64M;pc.wait_prim_timeout=PT10S" \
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
  local members="" free ports places=()
  free=$(galera_free_ports 12) || return 1
  read -r -a ports <<<"$free"
  if [ -n "${VQ_GALERA_HOSTS:-}" ]; then
    read -r -a places <<<"$VQ_GALERA_HOSTS"
    [ "${#places[@]}" -eq 3 ] || { echo "galera: VQ_GALERA_HOSTS names three NAMESPACE:ADDRESS" >&2; return 1; }
  fi
  for n in 1 2 3; do
    mkdir -p "$dir/node$n/tmp"
    if [ ! -s "$dir/node$n/ports" ]; then
      echo "${ports[@]:$(( (n - 1) * 4 )):4}" > "$dir/node$n/ports"
    fi
    if [ "${#places[@]}" -eq 3 ]; then
      echo "${places[$((n - 1))]%%:*} ${places[$((n - 1))]#*:}" > "$dir/node$n/host"
    fi
    local sql gcomm ist sst address launcher
    read -r sql gcomm ist sst < "$dir/node$n/ports"
    galera_node_place "$dir" "$n"
    members="${members:+$members,}$address:$gcomm"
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
# nodes, with the MySQL health check deployments use; exports VQ_GALERA_BALANCER_PORT and, placed on a test host
# (VQ_GALERA_BALANCER_HOST), VQ_GALERA_BALANCER_ADDRESS.
# VQ_GALERA_BALANCER_CHECK=wsrep checks instead that a node is a synced member of the primary component: a node
# cut off from the others still logs clients in, and only this check sees that it refuses their statements.
# VQ_GALERA_BALANCER_WRITER=N sends every session to node N while it is healthy, the others standing by in order.
# VQ_GALERA_BALANCER_BIND=0.0.0.0 listens on every address of the balancer's host, a second link's included.
galera_balancer_start() {
  local dir=$1 n port address=127.0.0.1 launcher=()
  command -v haproxy >/dev/null 2>&1 || { echo "galera: haproxy is missing (Debian package haproxy)" >&2; return 1; }
  if [ -n "${VQ_GALERA_BALANCER_HOST:-}" ]; then
    address=${VQ_GALERA_BALANCER_HOST#*:}
    launcher=(ip netns exec "${VQ_GALERA_BALANCER_HOST%%:*}")
  fi
  local check=${VQ_GALERA_BALANCER_CHECK:-mysql} writer=${VQ_GALERA_BALANCER_WRITER:-}
  [[ $check =~ ^(mysql|wsrep)$ ]] \
    || { echo "galera: the balancer's check is mysql or wsrep, not '$check'" >&2; return 1; }
  [[ -z $writer || $writer =~ ^[123]$ ]] \
    || { echo "galera: the writer is node 1, 2 or 3, not '$writer'" >&2; return 1; }
  # The health check logs in without a password as an account that may do nothing else.
  mariadb --no-defaults --protocol=socket --socket="$dir/node1/mysqld.sock" -uroot \
    -e "CREATE USER IF NOT EXISTS 'haproxy_check'@'$address'"
  if [ "$check" = wsrep ]; then
    # haproxy runs it with the node's address and port as its third and fourth arguments.
    cat >"$dir/wsrep-check" <<'SH'
#!/bin/sh
said=$(mariadb --no-defaults --connect-timeout=1 -h"$3" -P"$4" -uhaproxy_check -N -B -e "SHOW GLOBAL STATUS WHERE
  Variable_name IN ('wsrep_cluster_status', 'wsrep_local_state_comment', 'wsrep_ready')" 2>/dev/null | sort | cut -f2 |
  tr '\n' ' ')
[ "$said" = "Primary Synced ON " ]
SH
    chmod 755 "$dir/wsrep-check"
  fi
  port=$(galera_free_ports 1) || return 1
  {
    echo "global"
    echo "  maxconn 4000"
    echo "  pidfile $dir/haproxy.pid"
    if [ "$check" = wsrep ]; then
      echo "  external-check"
      echo "  insecure-fork-wanted"
    fi
    echo "defaults"
    echo "  mode tcp"
    echo "  timeout connect 2s"
    echo "  timeout client 30m"
    echo "  timeout server 30m"
    echo "  timeout check 2s"
    echo "  retries 3"
    echo "  option redispatch"
    echo "listen galera"
    echo "  bind ${VQ_GALERA_BALANCER_BIND:-$address}:$port"
    echo "  balance leastconn"
    if [ "$check" = wsrep ]; then
      echo "  option external-check"
      echo "  external-check path /usr/bin:/bin"
      echo "  external-check command $dir/wsrep-check"
    else
      echo "  option mysql-check user haproxy_check post-41"
    fi
    for n in 1 2 3; do
      local sql rest role=""
      read -r sql rest < "$dir/node$n/ports"
      [ -n "$writer" ] && [ "$n" != "$writer" ] && role=" backup"
      echo "  server node$n $(galera_node_address "$dir" "$n"):$sql check inter 500ms fall 2 rise 2" \
        "on-marked-down shutdown-sessions$role"
    done
  } > "$dir/haproxy.cfg"
  "${launcher[@]}" haproxy -f "$dir/haproxy.cfg" -D -q || { echo "galera: haproxy did not start" >&2; return 1; }
  local i
  for i in $(seq 1 100); do
    "${launcher[@]}" mariadb --no-defaults -h"$address" -P"$port" -u"$VQ_DB_USER" -p"$VQ_DB_PASSWORD" -e 'SELECT 1' \
      >/dev/null 2>&1 && break
    sleep 0.1
  done
  VQ_GALERA_BALANCER_PORT=$port
  VQ_GALERA_BALANCER_ADDRESS=$address
  export VQ_GALERA_BALANCER_PORT VQ_GALERA_BALANCER_ADDRESS
}

galera_balancer_stop() {
  local dir=$1
  [ -s "$dir/haproxy.pid" ] || return 0
  kill "$(cat "$dir/haproxy.pid")" 2>/dev/null || true
  rm -f "$dir/haproxy.pid"
}
