#!/usr/bin/env bash
# Writes the fixed test chain of the OCSP stapling fuzz target (fuzz/OcspStaplingChain.inc: a root, the leaf it
# issued with serial 0x1001, and a responder it entitled to sign status for it) and the seeds of
# fuzz/corpus/ocsp_stapling: responses about the leaf signed by the root and by the responder, good, revoked and
# about another serial, and a refused one. Each seed is a selector byte (0: the peer chain is leaf and root; 1:
# the leaf alone) and the DER response. A response is taken as fresh for nine days after it was made: run this
# again to give the seeds their deepest paths (the chain then changes with them).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/fuzz/corpus/ocsp_stapling
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ec=(-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
openssl req -x509 "${ec[@]}" -keyout root.key -out root.pem -subj "/CN=Fuzz Stapling Root" -days 36500 \
  -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign 2>/dev/null
issue() {  # name subject serial extensions
  openssl req "${ec[@]}" -keyout "$1.key" -out "$1.csr" -subj "$2" 2>/dev/null
  printf '%s\n' "$4" >"$1.ext"
  openssl x509 -req -in "$1.csr" -CA root.pem -CAkey root.key -set_serial "$3" -days 36500 -extfile "$1.ext" \
    -out "$1.pem" 2>/dev/null
}
issue leaf "/CN=leaf.test" 0x1001 "basicConstraints=CA:FALSE"
issue responder "/CN=Fuzz Responder" 0x2002 "extendedKeyUsage=OCSPSigning"
issue other "/CN=other.test" 0x3003 "basicConstraints=CA:FALSE"
expiry=$(date -u -d '+30 years' +%y%m%d%H%M%SZ)
revoked=$(date -u +%y%m%d%H%M%SZ)
printf 'V\t%s\t\t1001\tunknown\t/CN=leaf.test\n' "$expiry" >good.txt
printf 'R\t%s\t%s\t1001\tunknown\t/CN=leaf.test\n' "$expiry" "$revoked" >revoked.txt
printf 'V\t%s\t\t3003\tunknown\t/CN=other.test\n' "$expiry" >other.txt
respond() {  # seed index serial signer [options]
  local seed=$1 index=$2 serial=$3 signer=$4
  shift 4
  openssl ocsp -issuer root.pem -serial "$serial" -no_nonce -reqout "$seed.req" 2>/dev/null
  openssl ocsp -index "$index" -CA root.pem -rsigner "$signer.pem" -rkey "$signer.key" -reqin "$seed.req" \
    -respout "$seed.der" -ndays 3650 "$@" 2>/dev/null
}
respond good-by-issuer good.txt 0x1001 root
respond good-by-responder good.txt 0x1001 responder
respond good-by-responder-without-certificates good.txt 0x1001 responder -resp_no_certs
respond revoked revoked.txt 0x1001 root
respond other-serial other.txt 0x3003 root

rm -rf "$out"
mkdir -p "$out"
for seed in good-by-issuer good-by-responder good-by-responder-without-certificates revoked other-serial; do
  { printf '\x00'; cat "$seed.der"; } >"$out/$seed"
done
{ printf '\x01'; cat good-by-issuer.der; } >"$out/leaf-alone"
printf '\x00\x30\x03\x0a\x01\x03' >"$out/try-later"

array() {  # name pem
  openssl x509 -in "$2" -outform DER -out "$1.der"
  echo "constexpr unsigned char $1[] = {"
  od -An -v -tx1 "$1.der" | sed 's/ \([0-9a-f][0-9a-f]\)/0x\1,/g; s/^/   /'
  echo "};"
}
{
  echo "// Written by fuzz/make-ocsp-seeds.sh with the seeds of fuzz/corpus/ocsp_stapling; do not edit."
  array kStaplingRoot root.pem
  array kStaplingLeaf leaf.pem
} >"$root/fuzz/OcspStaplingChain.inc"
