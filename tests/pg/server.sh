#!/bin/sh
# Starts or stops the throwaway PostgreSQL server of a test run: its own cluster in the
# given folder, reachable only through a Unix socket in that folder (no network at all).
# Usage: server.sh start|restart|stop FOLDER
set -eu
action=$1
dir=$2
bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "server.sh: the PostgreSQL server programs are missing (Debian package postgresql)" >&2
  exit 1
fi
# The server refuses to run as root, so root runs it as the postgres account.
as_server() {
  if [ "$(id -u)" = 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}
stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_server "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
}
case $action in
start)
  stop
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$(id -u)" = 0 ]; then chown postgres "$dir"; fi
  # A default collation other than byte order, so that a text column without the
  # catalogue's own collation would sort differently.
  as_server "$bindir/initdb" -D "$dir/data" -U postgres --auth=trust -E UTF8 \
    --locale=C.UTF-8 --locale-provider=icu --icu-locale=und >"$dir/initdb.log" 2>&1 ||
    { cat "$dir/initdb.log" >&2; exit 1; }
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
    -o "-k $dir -c listen_addresses= -c fsync=off -c max_connections=60" start >/dev/null ||
    { cat "$dir/server.log" >&2; exit 1; }
  echo "PostgreSQL test server running on the socket in $dir"
  ;;
restart)
  # As a crash or an administrator's "-m immediate" would: sessions end without a word.
  as_server "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -m immediate -w -t 60 \
    restart >/dev/null
  ;;
stop)
  stop
  rm -rf "$dir"
  ;;
*)
  echo "usage: server.sh start|restart|stop FOLDER" >&2
  exit 2
  ;;
esac
