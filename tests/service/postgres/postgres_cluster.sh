#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the service's tests, in a folder of its own:
#   postgres_cluster.sh start DIR   makes DIR, starts a cluster in it on a free port of
#                                   127.0.0.1 and prints its connection URI
#   postgres_cluster.sh stop DIR    stops it (DIR is left for the caller to remove)
#   postgres_cluster.sh restart DIR starts it again after a stop, on the same port
# PostgreSQL refuses to run as root: run as root, the cluster belongs to the user nobody.
set -euo pipefail
command=$1
dir=$2
bindir=$(pg_config --bindir 2>/dev/null || echo /usr/lib/postgresql/15/bin)
as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=nobody --regid=nogroup --clear-groups -- env HOME="$dir" "$@"
  else
    "$@"
  fi
}
start() {
  as_owner "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
    -o "-p $(cat "$dir/port") -k $dir -c listen_addresses=127.0.0.1" start >/dev/null
}
case $command in
  start)
    mkdir -p "$dir"
    chmod 0755 "$dir"
    [ "$(id -u)" -eq 0 ] && chown nobody:nogroup "$dir"
    as_owner "$bindir/initdb" -D "$dir/data" -A trust -U ambiora -E UTF8 --locale=C.UTF-8 \
      --no-sync >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' \
      >"$dir/port"
    start || { cat "$dir/server.log" >&2; exit 1; }
    as_owner "$bindir/createdb" -h 127.0.0.1 -p "$(cat "$dir/port")" -U ambiora ambiora
    echo "postgresql://ambiora@127.0.0.1:$(cat "$dir/port")/ambiora"
    ;;
  restart)
    start
    ;;
  stop)
    as_owner "$bindir/pg_ctl" -D "$dir/data" -m fast -w stop >/dev/null
    ;;
esac
