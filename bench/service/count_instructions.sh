#!/usr/bin/env bash
# Instructions per catalogue answer, ambiora-service against nginx serving the same text as a
# static file, both over TLS with the same certificate, counted by callgrind. Unlike answers per
# second, the count does not depend on what else the machine is doing, so it shows where a
# difference in rate comes from even on a busy machine. Each server runs alone under callgrind
# (nginx as one process, no master); CLIENTS keep-alive connections (10) make their handshakes
# and a first request, the server's counters are zeroed, and then each connection asks for the
# catalogue REQUESTS times (100), all at once. The count covers every thread of the process; the
# functions that execute most of it are listed with their own instructions per answer. (Under
# callgrind one answer takes milliseconds: with many more clients a connection can wait past
# the servers' 5 s keep-alive between two of its answers, and is closed.)
#
#   CLIENTS=10 REQUESTS=100 bench/service/count_instructions.sh [BUILD_DIR]
#
# With KEEP_DUMPS=DIR the two callgrind dumps are kept there.
#
# Needs valgrind, python3, curl, openssl and nginx. Everything runs on 127.0.0.1 and stops by
# itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
clients=${CLIENTS:-10}
requests=${REQUESTS:-100}
service_bin="$build/bin/ambiora-service"
work=$(mktemp -d)
nginx_pid=""
. "$here/../../tests/online/service.sh"
. "$here/nginx_conf.sh"
cleanup() {
  service_stop
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$here/../../tests/online/make_test_ca.sh" "$work/ca"
mkdir -p "$work/packages" "$work/incoming" "$work/nginx/static"
for i in $(seq -w 1 500); do head -c $((1000 + 37 * 10#$i)) /dev/zero > "$work/packages/environment-$i.env"; done

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
answers() { sed -n 's/^ *\([0-9]*\) requests in.*/\1/p' "$1"; }
# Instructions of the process since its counters were zeroed, from its callgrind dump.
instructions() { sed -n 's/^summary: *\([0-9]*\).*/\1/p' "$1" | head -1; }
callgrind=(valgrind --tool=callgrind)

# The client: CLIENTS keep-alive connections, each first shaken hands and asked once; then the
# server's counters are zeroed and every connection asks REQUESTS more times at once, so that
# the count holds answers only, no handshakes.
cat > "$work/client.py" <<'PY'
import http.client, ssl, subprocess, sys, threading
host, port, path, ca, pid = sys.argv[1:6]
clients, requests = int(sys.argv[6]), int(sys.argv[7])
tls = ssl.create_default_context(cafile=ca)
connections = [http.client.HTTPSConnection(host, int(port), context=tls, timeout=600)
               for _ in range(clients)]
length = None
def ask(connection):
    # As wrk and the program ask: no Accept-Encoding (http.client would add one).
    connection.putrequest("GET", path, skip_accept_encoding=True)
    connection.endheaders()
    answer = connection.getresponse()
    body = answer.read()
    if answer.status != 200 or (length is not None and len(body) != length):
        raise SystemExit("unexpected answer")
    return len(body)
failed = []
def run(index, times, reconnect):
    try:
        for _ in range(times):
            try:
                ask(connections[index])
            except (http.client.HTTPException, OSError):
                if not reconnect: raise
                connections[index] = http.client.HTTPSConnection(host, int(port), context=tls,
                                                                 timeout=600)
                ask(connections[index])
                reconnected.append(index)
    except BaseException as error:
        failed.append(error)
def all_at_once(times, reconnect=False):
    threads = [threading.Thread(target=run, args=(i, times, reconnect))
               for i in range(len(connections))]
    for t in threads: t.start()
    for t in threads: t.join()
    if failed: raise SystemExit(f"{len(failed)} connections failed: {failed[0]}")
length = ask(connections[0])
# Handshakes first, then passes of one answer on each connection until none has had to shake
# hands again (the servers close a connection idle for 5 s, and under callgrind the handshakes
# of the others can take longer): the counted answers then begin on warm connections.
reconnected = [0]
while reconnected:
    reconnected = []
    all_at_once(1, reconnect=True)
subprocess.run(["callgrind_control", "-z", pid], check=True, stdout=subprocess.DEVNULL)
all_at_once(requests)
subprocess.run(["callgrind_control", "-d", pid], check=True, stdout=subprocess.DEVNULL)
print(clients * requests)
PY

# The functions of a callgrind dump that execute most instructions themselves (not counting
# those they call), per answer.
cat > "$work/heaviest.py" <<'PY'
import collections, re, sys
dump, answers = sys.argv[1], int(sys.argv[2])
names = {}
def named(kind, text):  # callgrind names a function once, then refers to it by "(id)"
    m = re.match(r"\((\d+)\)(?: (.*))?", text)
    if not m: return text
    if m.group(2): names[kind, m.group(1)] = m.group(2)
    return names.get((kind, m.group(1)), text)
own = collections.Counter()
function = binary = ""
call_cost_next = False
for line in open(dump):
    key, _, value = line.rstrip("\n").partition("=")
    if key in ("fn", "ob", "cfn", "cob", "fl", "fi", "fe", "cfi", "cfl"):
        name = named("fn" if key.endswith("fn") else "ob" if key.endswith("ob") else "fl", value)
        if key == "fn": function = name
        if key == "ob": binary = name.rsplit("/", 1)[-1]
    elif key == "calls":
        call_cost_next = True  # the next line is the cost of the call, not the caller's own
    elif line[:1].isdigit() or line[:1] in "+-*":
        fields = line.split()
        if call_cost_next: call_cost_next = False
        elif len(fields) >= 2: own[binary, function] += int(fields[1])
for (binary, function), cost in own.most_common(12):
    print(f"  {cost / answers:8.0f}  {binary}: {function[:90]}")
PY

# counted NAME PID URL DUMP_PREFIX: the count of PID's answers to the client, and its heaviest
# functions.
counted() {
  local name=$1 pid=$2 target=$3 prefix=$4
  local port=${target#https://127.0.0.1:}
  port=${port%%/*}
  local n i dump
  n=$(python3 "$work/client.py" 127.0.0.1 "$port" "/${target#https://*/}" "$work/ca/ca.pem" "$pid" \
    "$clients" "$requests")
  dump=$(ls -t "$prefix".* | head -1)
  i=$(instructions "$dump")
  [ -z "${KEEP_DUMPS:-}" ] || cp "$dump" "$KEEP_DUMPS/$name.callgrind"
  echo "$name: $n answers, $i instructions, $(awk -v i="$i" -v n="$n" 'BEGIN { printf "%.0f", i / n }') per answer; heaviest functions, own instructions per answer:"
  python3 "$work/heaviest.py" "$dump" "$n"
}

echo "== instructions per catalogue answer (500 entries), GET over TLS, $clients keep-alive clients, $requests answers each, under callgrind"
service_start "${callgrind[0]}" "$work" "${callgrind[@]:1}" --callgrind-out-file="$work/svc.cg.%p" \
  "$service_bin" --packages "$work/packages" --incoming "$work/incoming" --db "$work/service.db" \
  --cert "$work/ca/server.pem" --key "$work/ca/server.key" --client-connections 100
curl -sS --cacert "$work/ca/ca.pem" "$SERVICE_URL/envslist.php" > "$work/nginx/static/envslist.php"
counted ambiora-service "$SERVICE_PID" "$SERVICE_URL/envslist.php" "$work/svc.cg.$SERVICE_PID"
service_stop

port=$(free_port)
nginx_conf "$work" "$port" "master_process off; worker_processes 1;" "" > "$work/nginx/nginx.conf"
chmod -R a+rX "$work"
"${callgrind[@]}" --callgrind-out-file="$work/ngx.cg.%p" \
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' 2> "$work/nginx/valgrind.err" &
nginx_pid=$!
nginx_url="https://127.0.0.1:$port/envslist.php"
for _ in $(seq 1 200); do
  curl -sS --cacert "$work/ca/ca.pem" -o /dev/null "$nginx_url" 2>/dev/null && break
  sleep 0.1
done
cmp -s <(curl -sS --cacert "$work/ca/ca.pem" "$nginx_url") "$work/nginx/static/envslist.php" ||
  { echo "nginx does not serve the same text"; exit 1; }
counted nginx "$nginx_pid" "$nginx_url" "$work/ngx.cg.$nginx_pid"
