# The agents' certificate authority of the embedded set-up, made with the openssl tool like the server's
# own certificate. Source this file.
#
#   DIR/ca.key         the authority's key, readable by this user alone
#   DIR/store/ca.pem   the authority's certificate, alone in the folder that
#                      Server.AgentCertificateForServerConnectionCaStorePath names

# agent_ca_ensure DIR: makes the authority once; later calls keep it.
agent_ca_ensure() {
  local dir=$1
  mkdir -p "$dir/store"
  chmod 700 "$dir"
  if [ ! -s "$dir/ca.key" ] || [ ! -s "$dir/store/ca.pem" ]; then
    (umask 077; openssl req -x509 -newkey rsa:2048 -nodes -days 3650 \
      -subj "/CN=Sentivar agents CA $(hostname -f 2>/dev/null || hostname)" \
      -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign \
      -keyout "$dir/ca.key" -out "$dir/store/ca.pem" >/dev/null 2>&1)
    chmod 644 "$dir/store/ca.pem"
  fi
}

# agent_ca_issue DIR COMPUTER OUT: an agent certificate for one computer, signed by the authority in DIR.
# The server takes the computer a certificate speaks for from its DNS alternative name (the common name
# counts only without one), compared with the computer name of the agent's requests, ignoring case.
# Writes OUT/COMPUTER.key (this user alone), OUT/COMPUTER.pem and OUT/COMPUTER.p12 (no password).
agent_ca_issue() {
  local dir=$1 computer=$2 out=$3
  # The name goes into the certificate's subject and file names: letters, digits, '.', '_' and '-' only.
  if ! [[ "$computer" =~ ^[A-Za-z0-9][A-Za-z0-9._-]{0,252}$ ]]; then
    echo "agent certificate: '$computer' is not a computer name (letters, digits, '.', '_', '-')" >&2
    return 1
  fi
  mkdir -p "$out"
  local work
  work=$(mktemp -d)
  printf 'subjectAltName=DNS:%s\nextendedKeyUsage=clientAuth\nkeyUsage=critical,digitalSignature,keyEncipherment\nbasicConstraints=CA:FALSE\n' \
    "$computer" > "$work/ext"
  (umask 077; openssl req -new -newkey rsa:2048 -nodes -subj "/CN=$computer" \
    -keyout "$out/$computer.key" -out "$work/csr" >/dev/null 2>&1)
  openssl x509 -req -in "$work/csr" -CA "$dir/store/ca.pem" -CAkey "$dir/ca.key" -set_serial "0x$(openssl rand -hex 16)" \
    -days 825 -sha256 -extfile "$work/ext" -out "$out/$computer.pem" >/dev/null 2>&1
  (umask 077; openssl pkcs12 -export -inkey "$out/$computer.key" -in "$out/$computer.pem" \
    -certfile "$dir/store/ca.pem" -out "$out/$computer.p12" -passout pass:)
  rm -rf "$work"
}
