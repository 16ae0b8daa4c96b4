# Shell helpers for tests and benchmarks that talk to a local ambiora-service. Source this file:
#
#   . tests/online/service.sh
#   service_start BIN OUT_DIR --packages P --incoming I --db D [--cert C --key K | --plain] ...
#   curl --cacert "$CA/ca.pem" "$SERVICE_URL/envslist.php"
#   service_stop
#
# service_start adds --listen 127.0.0.1:0 (any free port), waits until the service says where it
# listens and answers the catalogue, and sets SERVICE_PID and SERVICE_URL. Its standard output
# and error go to OUT_DIR/service.out and OUT_DIR/service.err. The certificates come from
# make_test_ca.sh beside this file.

SERVICE_PID=""
SERVICE_URL=""

service_start() {
  local bin=$1 out=$2
  shift 2
  "$bin" "$@" --listen 127.0.0.1:0 > "$out/service.out" 2> "$out/service.err" &
  SERVICE_PID=$!
  local _
  for _ in $(seq 1 200); do
    SERVICE_URL=$(sed -n 's/.*listening on //p' "$out/service.out")
    [ -n "$SERVICE_URL" ] && break
    kill -0 "$SERVICE_PID" 2>/dev/null || { cat "$out/service.err" >&2; return 1; }
    sleep 0.05
  done
  [ -n "$SERVICE_URL" ] || { echo "the service did not start" >&2; return 1; }
  for _ in $(seq 1 200); do
    curl -sk -o /dev/null -d '' "$SERVICE_URL/envslist.php" && return 0
    sleep 0.05
  done
  echo "the service does not answer" >&2
  return 1
}

service_stop() {
  [ -n "$SERVICE_PID" ] || return 0
  kill "$SERVICE_PID" 2>/dev/null || true
  wait "$SERVICE_PID" 2>/dev/null || true
  SERVICE_PID=""
}
