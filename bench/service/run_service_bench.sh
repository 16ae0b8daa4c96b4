#!/usr/bin/env bash
# Benchmarks ambiora-service on this machine over HTTPS, with 50 concurrent keep-alive clients
# (wrk): catalogue answers per second with 500 packages in the folder, and run reports per second
# with every count committed before it is answered (then checked against the database: none
# lost). Then a 100 MB package fetched with curl, from the service and from `openssl s_server
# -WWW` serving the same file with the same certificate, five times each, alternating.
#
#   bench/service/run_service_bench.sh [BUILD_DIR] [SECONDS] [nginx]
#
# With "nginx" as third argument it also measures, in the same run: nginx serving the catalogue
# text as a static file over TLS with the same certificate, TLS version, cipher suite and
# keep-alive limits (GET, 50 keep-alive clients, 4 wrk threads, alternating with the service
# RUNS times, 5 by default: medians and spread of rate and p99, the load average before each run,
# and with perf the CPU time each spends per answer), and run reports on PostgreSQL with two
# services behind nginx over TLS (a throw-away cluster), checked against the database.
#
#   RUNS=9 bench/service/run_service_bench.sh build 10 nginx
#
# On a shared machine, pin the whole run (service, nginx and wrk alike) to cores of its own:
#
#   taskset -c 4-8 bench/service/run_service_bench.sh build 10 nginx
#
# Needs wrk, curl, openssl and sqlite3 (and nginx and PostgreSQL for the third argument; perf
# is used when it can count).
# Everything runs on 127.0.0.1 and stops by itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${2:-10}
with_nginx=${3:-}
runs=${RUNS:-5}
service_bin="$build/bin/ambiora-service"
work=$(mktemp -d)
s_server_pid=""
nginx_pid=""
pg_dir=""
pg_services=()
. "$here/../../tests/online/service.sh"
. "$here/nginx_conf.sh"
cleanup() {
  service_stop
  for pid in "${pg_services[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  if [ -n "$nginx_pid" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  if [ -n "$pg_dir" ]; then "$here/../../tests/service/postgres/postgres_cluster.sh" stop "$pg_dir" || true; rm -rf "$pg_dir"; fi
  if [ -n "$s_server_pid" ]; then
    kill "$s_server_pid" 2>/dev/null || true
    wait "$s_server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

"$here/../../tests/online/make_test_ca.sh" "$work/ca"
mkdir -p "$work/packages" "$work/incoming"
for i in $(seq -w 1 500); do head -c $((1000 + 37 * 10#$i)) /dev/zero > "$work/packages/environment-$i.env"; done

start() {
  service_start "$service_bin" "$work" --packages "$work/packages" --incoming "$work/incoming" \
    --db "$work/service.db" --cert "$work/ca/server.pem" --key "$work/ca/server.key" \
    --client-connections 100  # every wrk connection comes from 127.0.0.1
  url=$SERVICE_URL
}
start
echo "service at $url, $(nproc) cores"

cat > "$work/catalogue.lua" <<'LUA'
wrk.method = "POST"
wrk.body = ""
wrk.headers["Content-Length"] = "0"
LUA
cat > "$work/report.lua" <<'LUA'
wrk.method = "POST"
wrk.body = "gamename=BenchBenchBenchBenchBenchBench0123"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
LUA

entries=$(curl -sS --cacert "$work/ca/ca.pem" -X POST -H 'Content-Length: 0' "$url/envslist.php" | tr -cd '\\' | wc -c)
echo "== catalogue ($entries entries), 50 keep-alive HTTPS clients, ${seconds}s"
wrk -t2 -c50 -d"${seconds}s" --latency -s "$work/catalogue.lua" "$url/envslist.php" | tee "$work/catalogue.txt"

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
rate() { sed -n 's/^Requests\/sec: *\([0-9.]*\).*/\1/p' "$1"; }
p99() { sed -n 's/^ *99% *\(.*\)$/\1/p' "$1"; }
if [ "$with_nginx" = nginx ]; then
  mkdir -p "$work/nginx/static"
  curl -sS --cacert "$work/ca/ca.pem" "$url/envslist.php" > "$work/nginx/static/envslist.php"
  static_port=$(free_port)
  lb_port=$(free_port)
  s1=$(free_port)
  s2=$(free_port)
  # One worker per core this run may use: "auto" counts every core of the machine, even when
  # the benchmark is pinned to a few (taskset).
  nginx_conf "$work" "$static_port" "worker_processes $(nproc);" "
  upstream ambiora { server 127.0.0.1:$s1; server 127.0.0.1:$s2; keepalive 64; }
  server {
    listen 127.0.0.1:$lb_port ssl;
    location / {
      proxy_pass http://ambiora;
      proxy_http_version 1.1;
      proxy_set_header Connection \"\";
      proxy_set_header X-Real-IP \$remote_addr;
      proxy_request_buffering off;
    }
  }" > "$work/nginx/nginx.conf"
  chmod -R a+rX "$work"
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" -g 'daemon off;' &
  nginx_pid=$!
  sleep 0.5
  cmp -s <(curl -sS --cacert "$work/ca/ca.pem" "https://127.0.0.1:$static_port/envslist.php") \
    "$work/nginx/static/envslist.php" || { echo "nginx does not serve the same text"; exit 1; }
  nginx_url="https://127.0.0.1:$static_port/envslist.php"
  tls_of() { curl -sS -v --cacert "$work/ca/ca.pem" -o /dev/null "$1" 2>&1 | sed -n 's/.*SSL connection using //p'; }
  echo "TLS: ambiora-service $(tls_of "$url/envslist.php"), nginx $(tls_of "$nginx_url")"
  # CPU time per answer of the given processes during one wrk run, when perf can count.
  measured() {  # measured OUT URL PIDS...
    local out=$1 target=$2
    shift 2
    if [ -n "$perf_ok" ]; then
      perf stat -x, -e task-clock -p "$(echo "$@" | tr ' ' ,)" -o "$out.perf" -- sleep $((seconds + 1)) &
      local perf_pid=$!
      sleep 0.2
    fi
    wrk -t4 -c50 -d"${seconds}s" --latency "$target" > "$out"
    if [ -n "$perf_ok" ]; then wait "$perf_pid" || true; fi
  }
  cpu_per_answer() {  # microseconds of CPU per answer, or "-"
    local ms answers
    ms=$(grep task-clock "$1.perf" 2>/dev/null | cut -d, -f1)
    answers=$(sed -n 's/^ *\([0-9]*\) requests in.*/\1/p' "$1")
    if [ -n "$ms" ] && [ -n "$answers" ]; then awk -v ms="$ms" -v n="$answers" 'BEGIN { printf "%.1f", ms * 1000 / n }'; else echo -; fi
  }
  to_ms() { awk '{ v = $1 + 0; if ($1 ~ /us$/) v /= 1000; else if ($1 ~ /[^m]s$/) v *= 1000; printf "%.2f\n", v }'; }
  spread() { tr ' ' '\n' | grep -v '^$' | sort -g | awk '{ v[NR] = $1 } END { printf "median %s (%s to %s)", v[int((NR + 1) / 2)], v[1], v[NR] }'; }
  perf_ok=""
  if perf stat -e task-clock -- true > /dev/null 2>&1; then perf_ok=1; fi
  nginx_workers=$(pgrep -P "$nginx_pid" | tr '\n' ' ')
  echo "== catalogue: ambiora-service against nginx (static file), GET over TLS, 50 keep-alive clients, 4 wrk threads, ${seconds}s each, $runs runs each, alternating"
  ratios="" svc_rates="" ngx_rates="" svc_p99s="" ngx_p99s="" svc_cpus="" ngx_cpus=""
  for run in $(seq 1 "$runs"); do  # alternating, so that load from elsewhere falls on both alike
    load=$(cut -d' ' -f1 /proc/loadavg)
    measured "$work/svc-$run.txt" "$url/envslist.php" "$SERVICE_PID"
    measured "$work/ngx-$run.txt" "$nginx_url" $nginx_workers
    a=$(rate "$work/svc-$run.txt")
    b=$(rate "$work/ngx-$run.txt")
    pa=$(p99 "$work/svc-$run.txt" | to_ms)
    pb=$(p99 "$work/ngx-$run.txt" | to_ms)
    ca=$(cpu_per_answer "$work/svc-$run.txt")
    cb=$(cpu_per_answer "$work/ngx-$run.txt")
    ratios="$ratios $(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.0f", 100 * a / b }')"
    svc_rates="$svc_rates ${a%.*}" ngx_rates="$ngx_rates ${b%.*}"
    svc_p99s="$svc_p99s $pa" ngx_p99s="$ngx_p99s $pb"
    [ "$ca" = - ] || svc_cpus="$svc_cpus $ca"
    [ "$cb" = - ] || ngx_cpus="$ngx_cpus $cb"
    echo "run $run (load $load): ambiora-service ${a%.*}/s p99 ${pa} ms cpu ${ca} us/answer;" \
      "nginx ${b%.*}/s p99 ${pb} ms cpu ${cb} us/answer"
  done
  echo "answers/s: ambiora-service $(echo $svc_rates | spread); nginx $(echo $ngx_rates | spread)"
  echo "p99 ms: ambiora-service $(echo $svc_p99s | spread); nginx $(echo $ngx_p99s | spread)"
  if [ -n "$svc_cpus" ]; then
    echo "CPU us per answer: ambiora-service $(echo $svc_cpus | spread); nginx $(echo $ngx_cpus | spread)"
  fi
  echo "ambiora-service's rate in % of nginx's, run by run: $(echo $ratios | spread)"
fi

echo "== run reports (group commit, synchronous=FULL), 50 keep-alive HTTPS clients, ${seconds}s"
wrk -t2 -c50 -d"${seconds}s" --latency -s "$work/report.lua" "$url/game_center.php" | tee "$work/report.txt"
answered=$(sed -n 's/^ *\([0-9]*\) requests in.*/\1/p' "$work/report.txt")
errors=$(grep -c "Non-2xx" "$work/report.txt" || true)
service_stop
counted=$(sqlite3 "$work/service.db" "SELECT runs FROM run_counts WHERE game='BenchBenchBenchBenchBenchBench0123'")
echo "answered by wrk: $answered, counted in the database: $counted, non-2xx lines: $errors"
if [ "$counted" -lt "$answered" ]; then echo "LOST COUNTS"; exit 1; fi

if [ "$with_nginx" = nginx ]; then
  echo "== run reports on PostgreSQL, two services behind nginx (TLS), 50 keep-alive clients, ${seconds}s"
  pg_dir=$(mktemp -u /tmp/ambiora-bench-pg-XXXXXX)
  pg_uri=$("$here/../../tests/service/postgres/postgres_cluster.sh" start "$pg_dir")
  for port in $s1 $s2; do
    "$service_bin" --packages "$work/packages" --incoming "$work/incoming" --db "$pg_uri" \
      --listen "127.0.0.1:$port" --plain --trusted-proxy 127.0.0.1 > /dev/null 2>&1 &
    pg_services+=($!)
  done
  sleep 1
  wrk -t4 -c50 -d"${seconds}s" --latency -s "$work/report.lua" "https://127.0.0.1:$lb_port/game_center.php" | tee "$work/pg.txt"
  answered=$(sed -n 's/^ *\([0-9]*\) requests in.*/\1/p' "$work/pg.txt")
  counted=$(psql -tA "$pg_uri" -c "SELECT runs FROM run_counts WHERE game='BenchBenchBenchBenchBenchBench0123'")
  echo "answered by wrk: $answered, counted in PostgreSQL: $counted"
  if [ "$counted" -lt "$answered" ]; then echo "LOST COUNTS"; exit 1; fi
fi

echo "== 100 MB package with curl: ambiora-service vs openssl s_server -WWW (same file, cert, TLS)"
head -c $((100 * 1000 * 1000)) /dev/urandom > "$work/packages/big.env"
start
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
(cd "$work/packages" && exec openssl s_server -quiet -WWW -accept "127.0.0.1:$port" \
  -cert "$work/ca/server.pem" -key "$work/ca/server.key" > /dev/null 2>&1) &
s_server_pid=$!
sleep 0.5
fetch() {  # MB/s of one fetch of big.env from $1; fails when the file arrived different
  local speed
  speed=$(curl -sS --cacert "$work/ca/ca.pem" -o "$work/fetched" -w '%{speed_download}' "$1")
  cmp -s "$work/fetched" "$work/packages/big.env" || { echo "DIFFERENT FILE from $1" >&2; exit 1; }
  awk -v s="$speed" 'BEGIN { printf "%.1f", s / 1e6 }'
}
median() { tr ' ' '\n' | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
service_speeds=""
s_server_speeds=""
for run in 1 2 3 4 5; do  # alternating, so that load from elsewhere falls on both alike
  a=$(fetch "$url/official/big.env")
  b=$(fetch "https://127.0.0.1:$port/big.env")
  echo "run $run: ambiora-service $a MB/s, openssl s_server $b MB/s"
  service_speeds="$service_speeds $a"
  s_server_speeds="$s_server_speeds $b"
done
echo "median: ambiora-service $(echo $service_speeds | median) MB/s," \
  "openssl s_server $(echo $s_server_speeds | median) MB/s"
curl -sS -v --cacert "$work/ca/ca.pem" -o /dev/null "$url/official/big.env" -r 0-0 2>&1 | grep -m1 "SSL connection using"
curl -sS -v --cacert "$work/ca/ca.pem" -o /dev/null "https://127.0.0.1:$port/big.env" -r 0-0 2>&1 | grep -m1 "SSL connection using"
