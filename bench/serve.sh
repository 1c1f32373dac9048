#!/usr/bin/env bash
# Start/stop the download bed: nginx on loopback plus a per-connection throttling proxy.
# bench/run.sh starts and stops it itself; use this directly to keep it up between runs.
#
#   bench/serve.sh start    make the data files if missing, write the nginx config, start
#                           nginx (foreground mode, as a child) and the proxy, check them
#   bench/serve.sh stop     stop both by their PID files
#   bench/serve.sh status   show PIDs and ports
#   bench/serve.sh check    HEAD / Range checks on every port
#   bench/serve.sh clean    stop, then delete the whole bench folder (data included)
#
# Settings (environment):
#   BENCH_DIR   bench folder, outside the repo (default: ${TMPDIR:-/tmp}/orbalin-bench)
#   BENCH_PORT  first port (default 18080); the bed uses BENCH_PORT .. BENCH_PORT+7
#   RATE        bytes/s per connection on the uniform servers (default 4 MiB/s)
#   FAST_RATE   bytes/s of the fast connections on the uneven servers (default 8 MiB/s)
#   SLOW_RATE   bytes/s of the slow connections on the uneven servers (default 2 MiB/s)
#   SLOW_EVERY  on the uneven servers every SLOW_EVERY-th connection is slow (default 4)
#   WORKERS     nginx worker processes (default 2)
#   CAP_CONNS   concurrent responses per client on the capped server (default 4)
#   CAP_STATUS  the capped server's answer beyond them: 503 (default) or 429
#   CAP_RETRY_AFTER  Retry-After value sent with that answer (default: none)
#
# Ports (P = BENCH_PORT):
#   P    nginx, unthrottled
#   P+1  nginx, limit_rate RATE (per response: each response starts with a 1 s burst)
#   P+2  nginx, limit_rate FAST_RATE, every 4th connection serial SLOW_RATE (per response)
#   P+3  throttle_proxy -> P, every TCP connection held to RATE        ("uniform")
#   P+4  throttle_proxy -> P, connection k held to SLOW_RATE when
#        k % SLOW_EVERY == SLOW_EVERY-1, else FAST_RATE               ("uneven")
#   P+5  nginx, at most CAP_CONNS responses in progress per client, more refused with
#        CAP_STATUS (limit_conn); its access log run/capped.log counts the refusals
#   P+6  throttle_proxy -> P+5, every TCP connection held to RATE        ("capped")
#   P+7  nginx over TLS, unthrottled ("https"): its certificate, for 127.0.0.1 (as an address,
#        and as a name for tools that check only names), is signed by
#        a CA made at start in run/tls/ca.pem, which every tool is told to trust
# Files served: 1g.bin (1 GiB random), 200m.bin (200 MiB random), 64m.bin (64 MiB random);
# md5.txt beside them.
set -euo pipefail

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
BENCH_DIR=${BENCH_DIR:-${TMPDIR:-/tmp}/orbalin-bench}
BENCH_PORT=${BENCH_PORT:-18080}
RATE=${RATE:-4194304}
FAST_RATE=${FAST_RATE:-8388608}
SLOW_RATE=${SLOW_RATE:-2097152}
SLOW_EVERY=${SLOW_EVERY:-4}
WORKERS=${WORKERS:-2}
CAP_CONNS=${CAP_CONNS:-4}
CAP_STATUS=${CAP_STATUS:-503}
CAP_RETRY_AFTER=${CAP_RETRY_AFTER:-}

DATA=$BENCH_DIR/data
RUN=$BENCH_DIR/run

die() { echo "serve.sh: $*" >&2; exit 1; }

# true when the PID in file $1 is a live (not zombie) process whose command line holds $2
pid_alive() {
    local pid=$1 want=$2 state
    [[ -r /proc/$pid/stat ]] || return 1
    state=$(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) || return 1
    [[ $state != Z ]] || return 1
    tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null | grep -q -- "$want"
}
alive() { [[ -f $1 ]] && pid_alive "$(cat "$1")" "$2"; }

make_data() {
    mkdir -p "$DATA"
    local f size
    for f in 1g.bin:1073741824 200m.bin:209715200 64m.bin:67108864; do
        size=${f#*:}; f=${f%%:*}
        if [[ ! -f $DATA/$f || $(stat -c %s "$DATA/$f") != "$size" ]]; then
            echo "making $DATA/$f ($size bytes of random data)"
            head -c "$size" /dev/urandom > "$DATA/$f.tmp"
            mv "$DATA/$f.tmp" "$DATA/$f"
            rm -f "$DATA/md5.txt"
        fi
    done
    if [[ ! -f $DATA/md5.txt ]]; then
        (cd "$DATA" && md5sum 1g.bin 200m.bin 64m.bin > md5.txt.tmp && mv md5.txt.tmp md5.txt)
    fi
}

# A throw-away CA and a server certificate for 127.0.0.1, new at every start.
make_tls() {
    local tls=$RUN/tls
    rm -rf "$tls"; mkdir -p "$tls"
    openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=Orbalin bench CA" -keyout "$tls/ca.key" -out "$tls/ca.pem" 2>/dev/null || die "cannot make the CA"
    openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=127.0.0.1" \
        -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null || die "cannot make the server key"
    printf 'subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' > "$tls/ext.cnf"
    openssl x509 -req -in "$tls/server.csr" -CA "$tls/ca.pem" -CAkey "$tls/ca.key" -CAcreateserial -days 2 \
        -extfile "$tls/ext.cnf" -out "$tls/server.pem" 2>/dev/null || die "cannot sign the server certificate"
}

build_proxy() {
    local src=$HERE/throttle_proxy.c bin=$RUN/throttle_proxy
    if [[ ! -x $bin || $src -nt $bin ]]; then
        cc -O2 -Wall -o "$bin" "$src" || die "cannot build throttle_proxy"
    fi
}

write_config() {
    sed -e "s#@WORKERS@#$WORKERS#g" -e "s#@RUN@#$RUN#g" -e "s#@DATA@#$DATA#g" \
        -e "s#@PORT_UNIFORM@#$((BENCH_PORT + 1))#g" -e "s#@PORT_UNEVEN@#$((BENCH_PORT + 2))#g" \
        -e "s#@PORT@#$BENCH_PORT#g" -e "s#@RATE@#$RATE#g" \
        -e "s#@SLOW_RATE@#$SLOW_RATE#g" -e "s#@FAST_RATE@#$FAST_RATE#g" \
        -e "s#@PORT_CAPPED_ORIGIN@#$((BENCH_PORT + 5))#g" -e "s#@CAP_CONNS@#$CAP_CONNS#g" \
        -e "s#@CAP_STATUS@#$CAP_STATUS#g" -e "s#@CAP_RETRY_AFTER@#$CAP_RETRY_AFTER#g" \
        -e "s#@PORT_TLS@#$((BENCH_PORT + 7))#g" \
        "$HERE/nginx.conf.template" > "$RUN/nginx.conf"
    cat > "$RUN/env" <<EOF
BENCH_DIR=$BENCH_DIR
PORT_FAST=$BENCH_PORT
PORT_NGINX_UNIFORM=$((BENCH_PORT + 1))
PORT_NGINX_UNEVEN=$((BENCH_PORT + 2))
PORT_UNIFORM=$((BENCH_PORT + 3))
PORT_UNEVEN=$((BENCH_PORT + 4))
PORT_CAPPED_ORIGIN=$((BENCH_PORT + 5))
PORT_CAPPED=$((BENCH_PORT + 6))
PORT_TLS=$((BENCH_PORT + 7))
TLS_CA=$RUN/tls/ca.pem
RATE=$RATE
FAST_RATE=$FAST_RATE
SLOW_RATE=$SLOW_RATE
SLOW_EVERY=$SLOW_EVERY
WORKERS=$WORKERS
CAP_CONNS=$CAP_CONNS
CAP_STATUS=$CAP_STATUS
CAP_RETRY_AFTER=$CAP_RETRY_AFTER
EOF
}

wait_port() {
    local port=$1 i
    for ((i = 0; i < 50; i++)); do
        curl -s -o /dev/null --max-time 1 "http://127.0.0.1:$port/" && return 0
        sleep 0.1
    done
    return 1
}

check() {
    [[ -f $RUN/env ]] || die "no $RUN/env: start the bed first"
    # shellcheck disable=SC1091
    source "$RUN/env"
    local ok=1 port f size len code
    for port in "$PORT_FAST" "$PORT_NGINX_UNIFORM" "$PORT_NGINX_UNEVEN" "$PORT_UNIFORM" "$PORT_UNEVEN" \
                "$PORT_CAPPED_ORIGIN" "$PORT_CAPPED"; do
        for f in 1g.bin 200m.bin 64m.bin; do
            size=$(stat -c %s "$DATA/$f")
            len=$(curl -sI --max-time 5 "http://127.0.0.1:$port/$f" | tr -d '\r' |
                  awk 'tolower($1)=="content-length:"{print $2}')
            code=$(curl -s -o /dev/null --max-time 5 -w '%{http_code}' -r 100-199 "http://127.0.0.1:$port/$f")
            if [[ $len == "$size" && $code == 206 ]]; then
                echo "ok   port $port $f: HEAD Content-Length $len, Range 100-199 -> $code"
            else
                echo "FAIL port $port $f: HEAD Content-Length '$len' (want $size), Range -> '$code'"
                ok=0
            fi
        done
    done
    size=$(stat -c %s "$DATA/64m.bin")
    len=$(curl -sI --cacert "$TLS_CA" --max-time 5 "https://127.0.0.1:$PORT_TLS/64m.bin" | tr -d '\r' |
          awk 'tolower($1)=="content-length:"{print $2}')
    if [[ $len == "$size" ]]; then
        echo "ok   port $PORT_TLS (TLS) 64m.bin: HEAD Content-Length $len, certificate trusted through $TLS_CA"
    else
        echo "FAIL port $PORT_TLS (TLS) 64m.bin: HEAD Content-Length '$len' (want $size)"
        ok=0
    fi
    [[ $ok == 1 ]]
}

start() {
    mkdir -p "$RUN/tmp" "$BENCH_DIR/out"
    alive "$RUN/nginx.pid.bench" nginx && die "nginx already running (PID $(cat "$RUN/nginx.pid.bench")); stop first"
    alive "$RUN/proxy.pid" throttle_proxy && die "throttle_proxy already running (PID $(cat "$RUN/proxy.pid")); stop first"
    command -v nginx >/dev/null || die "nginx not installed (apt-get install nginx-light, or run bench/run.sh)"
    make_data
    make_tls
    build_proxy
    write_config
    nginx -t -q -c "$RUN/nginx.conf" -e "$RUN/error.log" || die "nginx config test failed"
    # nginx in the foreground ('daemon off'), started as a child in its own session: the
    # PID we keep is the master's.
    setsid nginx -c "$RUN/nginx.conf" -e "$RUN/error.log" -g 'daemon off;' \
        </dev/null >>"$RUN/nginx.out" 2>&1 &
    echo $! > "$RUN/nginx.pid.bench"
    : > "$RUN/proxy.log"
    : > "$RUN/capped.log"
    setsid "$RUN/throttle_proxy" -v "$RUN/proxy.log" "$BENCH_PORT" \
        "$((BENCH_PORT + 3)):$RATE" "$((BENCH_PORT + 4)):$FAST_RATE:$SLOW_RATE:$SLOW_EVERY" \
        "$((BENCH_PORT + 6)):$RATE@$((BENCH_PORT + 5)):16384" \
        </dev/null >>"$RUN/proxy.out" 2>&1 &
    echo $! > "$RUN/proxy.pid"
    local p
    for p in "$BENCH_PORT" $((BENCH_PORT + 1)) $((BENCH_PORT + 2)) $((BENCH_PORT + 3)) $((BENCH_PORT + 4)) \
             $((BENCH_PORT + 5)) $((BENCH_PORT + 6)); do
        wait_port "$p" || { stop; die "port $p does not answer (see $RUN/error.log, $RUN/proxy.out)"; }
    done
    echo "nginx PID $(cat "$RUN/nginx.pid.bench"), throttle_proxy PID $(cat "$RUN/proxy.pid"), data $DATA"
    check
}

stop_one() {
    local pidfile=$1 name=$2 pid i
    [[ -f $pidfile ]] || return 0
    pid=$(cat "$pidfile")
    if pid_alive "$pid" "$name"; then
        kill -TERM "$pid"
        for ((i = 0; i < 50; i++)); do pid_alive "$pid" "$name" || break; sleep 0.1; done
        if pid_alive "$pid" "$name"; then kill -KILL "$pid"; fi
        echo "stopped $name (PID $pid)"
    fi
    rm -f "$pidfile"
}

stop() {
    stop_one "$RUN/proxy.pid" throttle_proxy
    stop_one "$RUN/nginx.pid.bench" nginx
}

status() {
    local f
    for f in nginx.pid.bench:nginx proxy.pid:throttle_proxy; do
        if alive "$RUN/${f%%:*}" "${f#*:}"; then echo "${f#*:}: running, PID $(cat "$RUN/${f%%:*}")"; else echo "${f#*:}: not running"; fi
    done
    [[ -f $RUN/env ]] && cat "$RUN/env"
    return 0
}

case ${1:-} in
    start) start ;;
    stop) stop ;;
    status) status ;;
    check) check ;;
    clean) stop; rm -rf "$BENCH_DIR"; echo "removed $BENCH_DIR" ;;
    *) echo "usage: $0 start|stop|status|check|clean" >&2; exit 2 ;;
esac
