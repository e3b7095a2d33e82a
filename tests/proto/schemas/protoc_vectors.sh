#!/usr/bin/env bash
# Checks wire vectors with protoc alone, apart from the generated code: each line of the table names a
# message, its text form and its bytes in hex; protoc --encode must give the bytes and --decode of the bytes
# must encode to them again. An empty bytes column stands for a message that encodes to nothing.
# Usage: protoc_vectors.sh PROTOC PROTO_ROOT TABLE...
set -euo pipefail
protoc=$1 root=$2
shift 2
tables=()
for table in "$@"; do tables+=("$(cd "$(dirname "$table")" && pwd)/$(basename "$table")"); done
cd "$root"
# Every schema file but the agents' upload schema, which nothing here encodes.
files=$(find . -name '*.proto' -not -path './pbEvents/*' | sed 's|^\./||' | sort)
# protoc reads the schema files once into a descriptor set; every encode and decode then starts from that.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$protoc" -I. -I/usr/include --include_imports --descriptor_set_out="$scratch/schemas.pb" $files
set_in=--descriptor_set_in="$scratch/schemas.pb"
# protoc builds every file it is named from the set, and that is most of its time: each message is encoded with
# the file that defines it (which brings its imports), found from the top-level messages of the files; a message
# not found there is encoded with all of them.
declare -A defined_in
while read -r name file; do defined_in[$name]=$file; done < <(awk '
  FNR == 1 { package = "" }
  /^package / { package = $2; sub(/;.*/, "", package) }
  /^message / { name = $2; sub(/[{].*/, "", name); print (package == "" ? name : package "." name), FILENAME }
' $files)
schema_of() {
  local name=$1
  while [ -n "$name" ]; do
    if [ -n "${defined_in[$name]:-}" ]; then schema=${defined_in[$name]}; return; fi
    [[ $name == *.* ]] || break
    name=${name%.*}
  done
  schema=$files
}
# The bytes of a file as upper-case hex without blanks.
hex() { local h; h=$(od -An -v -tx1 "$1" | tr -d ' \n'); printf '%s' "${h^^}"; }
failed=0 checked=0
while IFS='|' read -r message text bytes; do
  case "$message" in ''|'#'*) continue ;; esac
  want=${bytes// /}
  want=${want^^}
  # The encoding of the text, then that encoding decoded and encoded again; a protoc that fails leaves what it
  # wrote, which then differs from the bytes wanted.
  schema_of "$message"
  : >"$scratch/got"
  : >"$scratch/again"
  printf '%s' "$text" | "$protoc" "$set_in" --encode="$message" $schema >"$scratch/got" || true
  "$protoc" "$set_in" --decode="$message" $schema <"$scratch/got" \
    | "$protoc" "$set_in" --encode="$message" $schema >"$scratch/again" || true
  got=$(hex "$scratch/got")
  checked=$((checked + 1))
  if [ "$got" != "$want" ] || ! cmp -s "$scratch/got" "$scratch/again"; then
    echo "FAIL $message {$text}: expected $want, encoded $got, decoded and encoded again $(hex "$scratch/again")"
    failed=$((failed + 1))
  fi
done < <(cat "${tables[@]}")
echo "$checked vectors checked, $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
