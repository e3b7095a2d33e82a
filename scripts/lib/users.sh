# The web console's and the public API's users of a set-up without the management console, kept under its
# data folder: DATA/users.ini holds one MockUsers entry a line ("name = password digest, uuid, role[, group]",
# the form VqServer.ini takes), and a user's first password is in DATA/secrets/NAME-password, which only this
# user can read. The server gets the entries through its environment (users_environment).
# Source this file, then call the functions below.

# users_add DATA NAME [ROLE [GROUP]]: adds a user with a random password, kept in DATA/secrets/NAME-password
# (mode 0600). ROLE is admin, regular (the default) or read_only; GROUP limits the user to that group's subtree.
# Refuses a name already there and a password file that already exists.
users_add() {
  local data=$1 name=$2 role=${3:-regular} group=${4:-}
  case "$name" in
    ''|*[!A-Za-z0-9._@-]*|*@*@*|@*|*@) echo "users: '$name' is not a user name (letters, digits, '.', '_', '-', one '@')" >&2; return 2 ;;
  esac
  case "$role" in
    admin|regular|read_only) ;;
    *) echo "users: the role is admin, regular or read_only, not '$role'" >&2; return 2 ;;
  esac
  case "$group" in
    *,*|*$'\n'*) echo "users: a group name holds no ',' and no line break" >&2; return 2 ;;
  esac
  # The INI syntax has no at sign in keys: the server reads "ann.at.example.com" as ann@example.com.
  local key=${name/@/.at.}
  local users="$data/users.ini" password_file="$data/secrets/$name-password"
  mkdir -p "$data/secrets"
  chmod 700 "$data/secrets"
  if [ -f "$users" ] && awk -v key="$key" '$1 == key { found = 1 } END { exit !found }' "$users"; then
    echo "users: $name exists already (in $users)" >&2; return 1
  fi
  local password digest uuid
  password=$(head -c 18 /dev/urandom | base64 | tr '/+' '_-')
  # The server keeps no password itself, only its salted PBKDF2 digest, in the form it checks logins with.
  digest=$(printf '%s' "$password" | /usr/bin/python3 -c '
import base64, hashlib, os, sys
iterations = 210000
salt = os.urandom(16)
digest = hashlib.pbkdf2_hmac("sha256", sys.stdin.buffer.read(), salt, iterations)
text = lambda raw: base64.b64encode(raw).decode().rstrip("=")
print("pbkdf2-sha256$%d$%s$%s" % (iterations, text(salt), text(digest)))') || return 1
  uuid=$(cat /proc/sys/kernel/random/uuid)
  # The password file is created, never overwritten: a second call cannot change a password handed out.
  (set -o noclobber; umask 077; printf '%s\n' "$password" > "$password_file") || {
    echo "users: $password_file exists already" >&2; return 1; }
  local entry="$key = $digest, $uuid, $role"
  [ -z "$group" ] || entry="$entry, $group"
  (umask 077; printf '%s\n' "$entry" >> "$users")
  chmod 600 "$users"
}

# users_ensure_first_administrator DATA: on a data folder without users, makes the administrator "admin"
# (password in DATA/secrets/admin-password) and prints "made"; otherwise changes nothing and prints nothing.
users_ensure_first_administrator() {
  local data=$1
  [ ! -e "$data/users.ini" ] || return 0
  users_add "$data" admin admin || return 1
  echo made
}

# users_environment DATA: the users as the server's environment entries, one a line (VQ_MockUsers_KEY=VALUE).
users_environment() {
  local data=$1 line key value
  [ -f "$data/users.ini" ] || return 0
  while IFS= read -r line; do
    line=${line#"${line%%[![:space:]]*}"}
    case "$line" in ''|'#'*|';'*) continue ;; esac
    # "key = value" as written here, or "key=value" as a hand may write it; keys hold no '='.
    key=${line%%=*}
    value=${line#*=}
    key=${key%"${key##*[![:space:]]}"}
    value=${value#"${value%%[![:space:]]*}"}
    printf 'VQ_MockUsers_%s=%s\n' "$key" "$value"
  done < "$data/users.ini"
}

# users_login_command NAME PASSWORD_FILE URL: the curl line that logs NAME in through the public API at URL
# (e.g. https://127.0.0.1:443) with the password from the file, and shows the session token the server hands back
# in X-Security-Token. The console's certificate is self-signed, hence -k.
users_login_command() {
  local name=$1 password_file=$2 url=$3
  printf 'curl -ks -D - -o /dev/null -X POST %s/API/V1/AUTHENTICATE -H '\''Content-Type: application/json'\'' --data "{\\"username\\": \\"%s\\", \\"password\\": \\"$(cat '\''%s'\'')\\"}"\n' \
    "$url" "$name" "$password_file"
}
