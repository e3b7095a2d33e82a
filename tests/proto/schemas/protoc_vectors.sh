#!/usr/bin/env bash
# Checks wire vectors with protoc alone, apart from the generated code: each line of the table names a
# message, its text form and its bytes in hex; protoc --encode must give the bytes and --decode of the bytes
# must encode to them again. An empty bytes column stands for a message that encodes to nothing.
# Usage: protoc_vectors.sh PROTOC PROTO_ROOT TABLE...
set -euo pipefail
protoc=$1 root=$2
shift 2
# Every schema file but the agents' upload schema, which nothing here encodes.
files=$(cd "$root" && find . -name '*.proto' -not -path './pbEvents/*' | sed 's|^\./||' | sort)
# protoc reads the schema files once into a descriptor set; every encode and decode then starts from that.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
(cd "$root" && "$protoc" -I. -I/usr/include --include_imports --descriptor_set_out="$scratch/schemas.pb" $files)
set_in=--descriptor_set_in="$scratch/schemas.pb"
failed=0 checked=0
while IFS='|' read -r message text bytes; do
  case "$message" in ''|'#'*) continue ;; esac
  want=$(echo "$bytes" | tr -d ' ')
  got=$(cd "$root" && printf '%s' "$text" | "$protoc" "$set_in" --encode="$message" $files | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F)
  again=$(cd "$root" && printf '%s' "$text" | "$protoc" "$set_in" --encode="$message" $files \
    | "$protoc" "$set_in" --decode="$message" $files \
    | "$protoc" "$set_in" --encode="$message" $files | od -An -v -tx1 | tr -d ' \n' | tr a-f A-F)
  checked=$((checked + 1))
  if [ "$got" != "$want" ] || [ "$again" != "$want" ]; then
    echo "FAIL $message {$text}: expected $want, encoded $got, decoded and encoded again $again"
    failed=$((failed + 1))
  fi
done < <(cat "$@")
echo "$checked vectors checked, $failed failed"
[ "$checked" -gt 0 ] && [ "$failed" -eq 0 ]
