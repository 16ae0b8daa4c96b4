# shellcheck shell=bash
# The nginx the service benchmarks compare with. Source this file:
#
#   . bench/service/nginx_conf.sh
#   nginx_conf WORK STATIC_PORT "TOP LEVEL LINES" "MORE HTTP LINES" > WORK/nginx/nginx.conf
#
# nginx serves WORK/nginx/static over TLS on 127.0.0.1:STATIC_PORT with the certificate of
# WORK/ca (make_test_ca.sh), the TLS versions the service takes and the service's keep-alive
# limits, logging nothing for each request.
nginx_conf() {
  local work=$1 port=$2 top=$3 more=$4
  cat <<NGINX
$top
error_log $work/nginx/error.log;
pid $work/nginx/nginx.pid;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  ssl_certificate $work/ca/server.pem;
  ssl_certificate_key $work/ca/server.key;
  # The service's keep-alive limits: 1000 requests a connection, 5 s idle.
  keepalive_requests 1000;
  keepalive_timeout 5s;
  ssl_protocols TLSv1.2 TLSv1.3;
  server {
    listen 127.0.0.1:$port ssl;
    root $work/nginx/static;
    default_type text/plain;
  }
$more
}
NGINX
}
