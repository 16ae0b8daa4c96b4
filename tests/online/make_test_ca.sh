#!/usr/bin/env bash
# Makes a throw-away certificate authority and a server certificate that it signed, for tests
# that talk HTTPS to a local server with certificate checks left on.
#
#   tests/online/make_test_ca.sh DIR
#
# writes DIR/ca.pem (trust this), DIR/server.pem and DIR/server.key (give these to the server).
# The server certificate names 127.0.0.1 and localhost (subjectAltName) and lasts two days.
# Two more certificates of the same CA, for the refusals a client must explain: wrongname.pem
# (and .key) names only other.invalid, expired.pem (and .key) names 127.0.0.1 but ended in 2020.
set -euo pipefail
dir=${1:?usage: make_test_ca.sh DIR}
mkdir -p "$dir"
cd "$dir"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=Ambiora test CA" -keyout ca.key -out ca.pem \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=localhost" -keyout server.key -out server.csr 2>/dev/null
cat > server.ext <<'EXT'
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=IP:127.0.0.1,DNS:localhost
EXT
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem 2>/dev/null
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=other.invalid" -keyout wrongname.key -out wrongname.csr 2>/dev/null
sed 's/^subjectAltName=.*/subjectAltName=DNS:other.invalid/' server.ext > wrongname.ext
openssl x509 -req -in wrongname.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile wrongname.ext -out wrongname.pem 2>/dev/null
# A certificate whose time is over: only `openssl ca` sets dates in the past.
openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=localhost" -keyout expired.key -out expired.csr 2>/dev/null
mkdir -p ca-db
: > ca-db/index.txt
cat > ca-db/ca.cnf <<CNF
[ca]
default_ca = test
[test]
database = ca-db/index.txt
new_certs_dir = ca-db
serial = ca-db/serial
default_md = sha256
policy = anything
copy_extensions = none
[anything]
commonName = supplied
CNF
echo 01 > ca-db/serial
openssl ca -batch -config ca-db/ca.cnf -cert ca.pem -keyfile ca.key -in expired.csr \
  -startdate 20200101000000Z -enddate 20200102000000Z -extfile server.ext -notext \
  -out expired.pem 2>/dev/null
rm -rf server.csr server.ext ca.srl wrongname.csr wrongname.ext expired.csr ca-db
chmod 600 ca.key server.key wrongname.key expired.key
