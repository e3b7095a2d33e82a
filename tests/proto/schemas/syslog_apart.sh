#!/usr/bin/env bash
# The console API's log severities LOG_NOTICE and LOG_WARNING are also macros of <syslog.h>: a unit that sees
# both cannot compile, or worse, compiles another value. Unity builds join the sources of one folder into a
# unit, so no folder that includes <syslog.h> may include a generated header of the console API schemas.
# Usage: syslog_apart.sh SOURCE_ROOT
set -euo pipefail
root=$1
cd "$root"
shopt -s nullglob
failed=0
while IFS= read -r file; do
  folder=$(dirname "$file")
  sources=("$folder"/*.cpp "$folder"/*.h)
  if grep -qE '#include[[:space:]]*"Microservices/TovraApi/' "${sources[@]}"; then
    echo "FAIL $folder includes <syslog.h> ($file) and a console API schema header"
    failed=1
  fi
done < <(grep -rlE '#include[[:space:]]*<syslog\.h>' --include='*.cpp' --include='*.h' \
           --exclude-dir=build --exclude-dir=.git . || true)
[ "$failed" -eq 0 ] && echo "no folder includes <syslog.h> beside the console API schemas"
