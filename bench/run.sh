#!/usr/bin/env bash
# The download benchmark: orbalin-cli beside aria2c, axel, wget2 and curl on the same loopback bed,
# in one run. Installs what is missing, starts the bed (bench/serve.sh), runs every row,
# checks each output, prints one markdown table and stops the bed again.
#
#   bench/run.sh              full run (about 7 minutes, most of it the 1-connection curl rows)
#   QUICK=1 bench/run.sh      one run per row, no single-connection rows on the throttled
#                             servers and no static-split reference (about 2 minutes)
#
# Settings (environment):
#   ORBALIN_CLI  the binary to measure (default: build/src/cli/orbalin-cli of this checkout);
#                when it is missing, the peers run alone and the table says so
#   SCENARIOS   subset of "limits fast uniform uneven capped https" (default: "fast uniform uneven capped https")
#   ONLY        extended regex: run only the rows whose name matches
#   RUNS        runs per row on the throttled servers (default 3; QUICK: 1)
#   RUNS_FAST   runs per row in "limits" and "fast" (default 5; QUICK: 1)
#   RUNS_SINGLE runs of the single-connection and reference rows on the throttled servers
#               (default 1; QUICK: 0); they take size/rate by construction (50 s, 25 s)
#   GAP         seconds of rest after each run (default 0.2; the throttled scenarios add
#               0.3 s so that the proxy restarts its connection numbering)
#   RUN_TIMEOUT seconds before a run is killed and counted as failed (default 180)
#   WARM        1 (default): before each timed run, read the source file and write and
#               delete a scratch file as large as the download (see bench/README.md)
#   QUIET_DISK  1 (default): sync before each timed run, so that no run pays for the
#               writeback of the one before it or of the warm-up
#   THROTTLE    conn (default): per-TCP-connection limits of throttle_proxy;
#               nginx: nginx limit_rate, per response
#   KEEP_BED    1: leave the bed running at the end (it is reused when already running)
#   INSTALL     0: never install packages, fail instead
#   BENCH_DIR, BENCH_PORT and the rates: see bench/serve.sh
#
# Scenarios:
#   limits   no downloader: read, write (with and without fdatasync) and copy 1 GiB, curl into /dev/null
#   fast     1g.bin (1 GiB) from the unthrottled server: CPU, page cache and loopback bound
#   uniform  200m.bin, every TCP connection held to 4 MiB/s
#   uneven   200m.bin, every 4th TCP connection 2 MiB/s, the others 8 MiB/s
#   capped   64m.bin, every TCP connection 4 MiB/s, at most 4 responses at once per client
#            (nginx limit_conn; more are refused with 503, counted in the "refused" column)
#   https    1g.bin over TLS from nginx, its certificate signed by a CA made at bed start;
#            every tool trusts that CA through its own option (axel: SSL_CERT_FILE)
# Results: BENCH_DIR/results/<time>/ (runs.tsv, one line per run; summary.md; logs/).
set -uo pipefail
export LC_ALL=C
# every tool talks to 127.0.0.1 directly; proxies from the environment would skew the rows
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY

HERE=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
REPO=$(dirname "$HERE")
export BENCH_DIR=${BENCH_DIR:-${TMPDIR:-/tmp}/orbalin-bench}
RUN=$BENCH_DIR/run
DATA=$BENCH_DIR/data

die() { echo "run.sh: $*" >&2; exit 1; }

# ---- what the bench needs -------------------------------------------------------------
install_missing() {
    local need=() entry cmd pkg
    for entry in nginx:nginx-light aria2c:aria2 axel:axel wget2:wget2 curl:curl /usr/bin/time:time cc:gcc; do
        cmd=${entry%%:*}; pkg=${entry#*:}
        if [[ $cmd == /* ]]; then [[ -x $cmd ]] && continue; else command -v "$cmd" >/dev/null && continue; fi
        need+=("$pkg")
    done
    (( ${#need[@]} )) || return 0
    [[ ${INSTALL:-1} == 1 ]] || die "missing packages: ${need[*]}"
    echo "installing: ${need[*]}" >&2
    local sudo=""
    [[ $(id -u) -eq 0 ]] || sudo=sudo
    $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq \
        --no-install-recommends "${need[@]}" >/dev/null || die "cannot install ${need[*]}"
}
install_missing

ORBALIN_CLI=${ORBALIN_CLI:-$REPO/build/src/cli/orbalin-cli}
[[ $ORBALIN_CLI == */* ]] && ORBALIN_CLI=$(realpath -m "$ORBALIN_CLI")
HAVE_CLI=1
if [[ ! -x $ORBALIN_CLI ]]; then
    HAVE_CLI=0
    echo "run.sh: no orbalin-cli at $ORBALIN_CLI (build it: cmake --build build --target orbalin-cli);" \
         "running the peers only" >&2
fi

# ---- the bed ------------------------------------------------------------------------------
bed_running() {
    local f
    for f in nginx.pid.bench proxy.pid; do
        [[ -f $RUN/$f && -d /proc/$(cat "$RUN/$f") ]] || return 1
    done
}
STARTED_BED=0
if bed_running; then
    echo "run.sh: using the bed already running in $BENCH_DIR" >&2
else
    "$HERE/serve.sh" start >&2 || die "the bed did not start"
    STARTED_BED=1
fi
stop_bed() { [[ $STARTED_BED == 1 && ${KEEP_BED:-0} != 1 ]] && "$HERE/serve.sh" stop >&2; }
trap stop_bed EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
# shellcheck disable=SC1091
source "$RUN/env"

QUICK=${QUICK:-0}
if [[ $QUICK == 1 ]]; then
    RUNS=${RUNS:-1}; RUNS_FAST=${RUNS_FAST:-1}; RUNS_SINGLE=${RUNS_SINGLE:-0}
else
    RUNS=${RUNS:-3}; RUNS_FAST=${RUNS_FAST:-5}; RUNS_SINGLE=${RUNS_SINGLE:-1}
fi
SCENARIOS=${SCENARIOS:-fast uniform uneven capped https}
ONLY=${ONLY:-}
GAP=${GAP:-0.2}
RUN_TIMEOUT=${RUN_TIMEOUT:-180}
WARM=${WARM:-1}
QUIET_DISK=${QUIET_DISK:-1}
THROTTLE=${THROTTLE:-conn}
TIME_BIN=/usr/bin/time

# ---- rows ---------------------------------------------------------------------------------
# kind: limit (no downloader), single (one connection), peer, ours, ref (static split)
# -k1M: without it aria2c splits no finer than 20 MiB and uses only 10 connections on 200 MiB
A2='aria2c -q --no-conf --allow-overwrite=true --auto-file-renaming=false --file-allocation=none --console-log-level=error --summary-interval=0 --download-result=hide'
OB="'$ORBALIN_CLI' -q"
# scenarios | name | kind | check | command template ({url} {out} {dir} {name} {src} {mib} {bench} {ca} {sha256})
ROWS="
limits|read: cat > /dev/null|limit|-|cat {src} > /dev/null
limits|write: dd zero bs=1M|limit|-|dd if=/dev/zero of={out} bs=1M count={mib} status=none
limits|write+sync: dd zero bs=1M fdatasync|limit|-|dd if=/dev/zero of={out} bs=1M count={mib} conv=fdatasync status=none
limits|copy: dd file bs=1M|limit|md5|dd if={src} of={out} bs=1M status=none
limits|curl -> /dev/null|limit|-|curl -q -sf -o /dev/null {url}
fast uniform uneven|curl (1 conn)|single|md5|curl -q -sf -o {out} {url}
fast uniform uneven capped|aria2c -x16 -s16 -k1M|peer|md5|$A2 -x16 -s16 -k1M -d {dir} -o {name} {url}
fast uniform uneven capped|axel -n 16|peer|md5|axel -q -n 16 -o {out} {url}
fast|wget2 --max-threads=16 --chunk-size=8M|peer|md5|wget2 -q --no-config --max-threads=16 --chunk-size=8M -O {out} {url}
uneven|static split x16 (ref)|ref|md5|{bench}/static_split.sh 16 {url} {out}
capped|axel -n 4 (ref)|ref|md5|axel -q -n 4 -o {out} {url}
https|curl (1 conn)|single|md5|curl -q -sf --cacert {ca} -o {out} {url}
https|aria2c -x16 -s16 -k1M|peer|md5|$A2 --ca-certificate={ca} -x16 -s16 -k1M -d {dir} -o {name} {url}
https|axel -n 16|peer|md5|SSL_CERT_FILE={ca} axel -q -n 16 -o {out} {url}
https|wget2 --max-threads=16 --chunk-size=8M|peer|md5|wget2 -q --no-config --ca-certificate={ca} --max-threads=16 --chunk-size=8M -O {out} {url}
"
if [[ $HAVE_CLI == 1 ]]; then
    ROWS+="
fast uniform|orbalin -n 16|ours|md5|$OB -n 16 -d {dir} -o {name} {url}
uneven|orbalin -n 16 --reassign-mib 1|ours|md5|$OB -n 16 --reassign-mib 1 -d {dir} -o {name} {url}
fast|orbalin -n 256|ours|md5|$OB -n 256 -d {dir} -o {name} {url}
fast|orbalin --checksum sha-256 -n 16|ours|md5|$OB --checksum sha-256={sha256} -n 16 -d {dir} -o {name} {url}
capped|orbalin -n 32|ours|md5|$OB -n 32 -d {dir} -o {name} {url}
https|orbalin -n 1|ours|md5|$OB --cacert {ca} -n 1 -d {dir} -o {name} {url}
https|orbalin -n 16|ours|md5|$OB --cacert {ca} -n 16 -d {dir} -o {name} {url}
https|orbalin -n 64|ours|md5|$OB --cacert {ca} -n 64 -d {dir} -o {name} {url}
"
fi

RES=$BENCH_DIR/results/$(date +%Y%m%d-%H%M%S)
mkdir -p "$RES/logs"
RAW=$RES/runs.tsv
OUT=$BENCH_DIR/out/work
printf 'scenario\ttool\tkind\trun\twall_s\tuser_s\tsys_s\tmaxrss_kb\tsrv_cpu_s\tconns\tmd5\trc\trefused\n' > "$RAW"

md5_of() { awk -v f="$1" '$2==f{print $1}' "$DATA/md5.txt"; }
# the SHA-256 of a data file, computed once and kept beside md5.txt
sha256_of() {
    local f; f=$(basename "$1")
    if ! grep -q " $f\$" "$DATA/sha256.txt" 2>/dev/null; then
        (cd "$DATA" && sha256sum "$f") >> "$DATA/sha256.txt"
    fi
    awk -v f="$f" '$2==f{print $1}' "$DATA/sha256.txt"
}

# CPU seconds used so far by nginx (master and workers) and throttle_proxy
SRV_PIDS="$(cat "$RUN/nginx.pid.bench") $(cat "$RUN/proxy.pid")"
SRV_PIDS="$SRV_PIDS $(ps -o pid= --ppid "$(cat "$RUN/nginx.pid.bench")" 2>/dev/null | tr '\n' ' ')"
TCK=$(getconf CLK_TCK)
srv_cpu() {
    local p t=0 st
    for p in $SRV_PIDS; do
        [[ -r /proc/$p/stat ]] || continue
        st=$(awk '{print $14 + $15}' "/proc/$p/stat")
        t=$((t + st))
    done
    echo "$t"
}

# run_one SCENARIO NAME KIND CHECK TEMPLATE RUN URL FILE SRC
run_one() {
    local scen=$1 name=$2 kind=$3 check=$4 tmpl=$5 r=$6 url=$7 file=$8 src=$9
    local cmd=$tmpl out=$OUT/$file log tfile t0 t1 s0 s1 rc wall line u s m md5ok=- conns=- c0=0 c1 refused=- f0=0
    cmd=${cmd//\{url\}/$url}; cmd=${cmd//\{out\}/$out}; cmd=${cmd//\{dir\}/$OUT}
    cmd=${cmd//\{name\}/$file}; cmd=${cmd//\{src\}/$src}; cmd=${cmd//\{bench\}/$HERE}
    cmd=${cmd//\{mib\}/$(( $(stat -c %s "$src") / 1048576 ))}; cmd=${cmd//\{ca\}/$TLS_CA}
    [[ $cmd == *'{sha256}'* ]] && cmd=${cmd//\{sha256\}/$(sha256_of "$src")}
    log=$RES/logs/$scen.$(echo "$name" | tr -c 'A-Za-z0-9' '_').$r.log
    tfile=$RES/logs/time.tmp
    rm -rf "$OUT"; mkdir -p "$OUT"
    if [[ $WARM == 1 ]]; then
        # this VM hands idle memory back to its host: make the source resident and give the
        # run recently freed pages, as a desktop would have
        cat "$src" > /dev/null
        dd if=/dev/zero of="$OUT/.warm" bs=1M count=$(( $(stat -c %s "$src") / 1048576 + 128 )) status=none
        rm -f "$OUT/.warm"
    fi
    # a quiet disk: what earlier runs and the warm-up wrote or freed is committed before the clock starts
    [[ $QUIET_DISK == 1 ]] && sync
    [[ -f $RUN/proxy.log ]] && c0=$(wc -l < "$RUN/proxy.log")
    [[ $scen == capped ]] && f0=$(wc -l < "$RUN/capped.log")
    s0=$(srv_cpu)
    t0=$EPOCHREALTIME
    "$TIME_BIN" -f '%U %S %M' -o "$tfile" timeout "$RUN_TIMEOUT" bash -c "$cmd" > "$log" 2>&1
    rc=$?
    t1=$EPOCHREALTIME
    sleep "$GAP"
    [[ $scen == uniform || $scen == uneven || $scen == capped ]] && sleep 0.3
    s1=$(srv_cpu)
    wall=$(awk -v a="$t0" -v b="$t1" 'BEGIN{printf "%.3f", b - a}')
    line=$(tail -n 1 "$tfile"); read -r u s m <<< "$line"
    if [[ $scen == capped || ($scen != limits && $scen != fast && $THROTTLE == conn) ]]; then
        c1=$(wc -l < "$RUN/proxy.log"); conns=$((c1 - c0))
    fi
    # requests the capped server refused during this run (its access log: status first)
    [[ $scen == capped ]] && refused=$(tail -n +$((f0 + 1)) "$RUN/capped.log" | awk -v s="$CAP_STATUS" '$1 == s' | wc -l)
    # first run of a row: md5 against md5.txt; later runs: cmp with the source (faster)
    if [[ $check == md5 ]]; then
        md5ok=0
        if [[ -f $out ]]; then
            if (( r == 1 )); then
                [[ $(md5sum < "$out" | cut -d' ' -f1) == "$(md5_of "$(basename "$src")")" ]] && md5ok=1
            else
                cmp -s "$src" "$out" && md5ok=1
            fi
        fi
    fi
    # a complete download leaves no progress file behind
    if [[ $kind == ours ]] && compgen -G "$OUT/*.obl" > /dev/null; then
        echo "progress file left behind: $(ls "$OUT"/*.obl)" >> "$log"; md5ok=0
    fi
    rm -rf "$OUT"
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$scen" "$name" "$kind" "$r" "$wall" \
        "$u" "$s" "$m" "$(awk -v a="$s0" -v b="$s1" -v t="$TCK" 'BEGIN{printf "%.2f", (b - a) / t}')" \
        "$conns" "$md5ok" "$rc" "$refused" >> "$RAW"
    printf '  %-8s %-34s run %d: %7.2f s  cpu %5.2f s  rss %4d MiB  md5 %s  rc %s\n' "$scen" "$name" "$r" \
        "$wall" "$(awk -v a="$u" -v b="$s" 'BEGIN{print a + b}')" "$(( ${m:-0} / 1024 ))" "$md5ok" "$rc" >&2
}

declare -A SIZE_MIB
for scen in $SCENARIOS; do
    case $scen in
        limits|fast) file=1g.bin; port=$PORT_FAST; R=$RUNS_FAST ;;
        uniform) file=200m.bin; R=$RUNS
                 if [[ $THROTTLE == nginx ]]; then port=$PORT_NGINX_UNIFORM; else port=$PORT_UNIFORM; fi ;;
        uneven) file=200m.bin; R=$RUNS
                if [[ $THROTTLE == nginx ]]; then port=$PORT_NGINX_UNEVEN; else port=$PORT_UNEVEN; fi ;;
        capped) file=64m.bin; port=$PORT_CAPPED; R=$RUNS ;;
        https) file=1g.bin; port=$PORT_TLS; R=$RUNS ;;
        *) die "unknown scenario $scen" ;;
    esac
    scheme=http; [[ $scen == https ]] && scheme=https
    url=$scheme://127.0.0.1:$port/$file
    src=$DATA/$file
    SIZE_MIB[$scen]=$(( $(stat -c %s "$src") / 1048576 ))
    sel=()
    while IFS='|' read -r scens name kind check tmpl; do
        [[ -z ${scens// } ]] && continue
        [[ " $scens " == *" $scen "* ]] || continue
        [[ -n $ONLY ]] && ! grep -Eq -- "$ONLY" <<< "$name" && continue
        n=$R
        # the capped scenario's reference is its target's yardstick: it runs like the others
        [[ ($kind == single || $kind == ref) && $scen != fast && $scen != capped && $scen != https ]] && n=$RUNS_SINGLE
        (( n > 0 )) && sel+=("$n|$name|$kind|$check|$tmpl")
    done <<< "$ROWS"
    (( ${#sel[@]} )) || continue
    echo "scenario $scen: $url" >&2
    # interleaved (run 1 of every row, then run 2, ...) so drift of the shared machine hits
    # all rows alike
    maxr=0
    for e in "${sel[@]}"; do n=${e%%|*}; (( n > maxr )) && maxr=$n; done
    for ((r = 1; r <= maxr; r++)); do
        for e in "${sel[@]}"; do
            IFS='|' read -r n name kind check tmpl <<< "$e"
            (( r <= n )) || continue
            run_one "$scen" "$name" "$kind" "$check" "$tmpl" "$r" "$url" "$file" "$src"
        done
    done
done

# ---- summary ------------------------------------------------------------------------------
{
    echo "bench/run.sh $(date -u +%Y-%m-%dT%H:%MZ); QUICK=$QUICK THROTTLE=$THROTTLE WARM=$WARM RUNS=$RUNS RUNS_FAST=$RUNS_FAST RUNS_SINGLE=$RUNS_SINGLE"
    echo "machine: $(nproc) CPUs ($(lscpu 2>/dev/null | awk -F: '/Model name/{gsub(/^ +/,"",$2); print $2; exit}')), $(free -h | awk '/Mem:/{print $2}') RAM, kernel $(uname -r), load now $(cut -d' ' -f1-3 /proc/loadavg)"
    echo "tools: $(nginx -v 2>&1 | sed 's/.*: //'); $(aria2c --version | head -1); $(axel --version | head -1); $(wget2 --version | head -1 | cut -d' ' -f1-3); $(curl --version | head -1 | cut -d' ' -f1-2)"
    if [[ $HAVE_CLI == 1 ]]; then
        echo "orbalin-cli: $ORBALIN_CLI ($(git -C "$REPO" describe --always --dirty 2>/dev/null || echo '?'))"
    else
        echo "orbalin-cli: not built; peers only"
    fi
    echo "servers: uniform ${RATE} B/s per connection; uneven ${FAST_RATE} B/s, every ${SLOW_EVERY}th connection ${SLOW_RATE} B/s; capped ${RATE} B/s per connection, ${CAP_CONNS} at once, then ${CAP_STATUS}${CAP_RETRY_AFTER:+ with Retry-After: $CAP_RETRY_AFTER}"
    echo
    echo "| scenario | tool | runs | wall s (median) | wall s (min) | CPU s (median) | server CPU s | peak RSS MiB | MiB/s | conns | refused | output ok | wall x best peer | CPU x best peer |"
    echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
    for scen in $SCENARIOS; do
        [[ -n ${SIZE_MIB[$scen]:-} ]] || continue
        awk -F'\t' -v scen="$scen" -v mib="${SIZE_MIB[$scen]}" '
        function median(s,   a, n, i, j, t) {
            n = split(s, a, " ")
            for (i = 2; i <= n; i++) { t = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
            if (n == 0) return ""
            return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
        }
        NR > 1 && $1 == scen {
            k = $2
            if (!(k in seen)) { seen[k] = 1; order[++no] = k; kind[k] = $3; mn[k] = 1e18 }
            if ($12 != 0) { fail[k]++; next }
            walls[k] = walls[k] " " $5; cpus[k] = cpus[k] " " ($6 + $7); srvs[k] = srvs[k] " " $9
            conns[k] = conns[k] " " $10; refused[k] = refused[k] " " $13
            if ($5 + 0 < mn[k]) mn[k] = $5 + 0
            if ($8 + 0 > rss[k]) rss[k] = $8 + 0
            runs[k]++
            if ($11 == "1") ok[k]++
            if ($11 != "-") checked[k]++
        }
        END {
            # the best peer: the fastest of curl, aria2c and axel; its CPU is the CPU reference
            best = 0; bestcpu = 0
            for (i = 1; i <= no; i++) {
                k = order[i]; med[k] = median(walls[k]); mcpu[k] = median(cpus[k])
                if ((kind[k] == "peer" || kind[k] == "single") && runs[k] > 0 && ok[k] == runs[k] && (best == 0 || med[k] < best)) {
                    best = med[k]; bestcpu = mcpu[k]
                }
            }
            for (i = 1; i <= no; i++) {
                k = order[i]
                if (runs[k] == 0) { printf "| %s | %s | 0 (%d failed) | - | - | - | - | - | - | - | - | - | - | - |\n", scen, k, fail[k]; continue }
                c = median(conns[k]); if (c == "" || conns[k] ~ /-/) c = "-"
                f = median(refused[k]); if (f == "" || refused[k] ~ /-/) f = "-"
                lim = (kind[k] == "limit" || best == 0)
                printf "| %s | %s | %d%s | %.2f | %.2f | %.2f | %.2f | %.1f | %.0f | %s | %s | %s | %s | %s |\n", scen,
                    (kind[k] == "ours" ? "**" k "**" : k), runs[k],
                    (fail[k] ? " (+" fail[k] " failed)" : ""), med[k], mn[k], mcpu[k], median(srvs[k]),
                    rss[k] / 1024, mib / med[k], c, f,
                    (checked[k] ? ok[k] + 0 "/" checked[k] : "-"),
                    (lim ? "-" : sprintf("%.2f", med[k] / best)),
                    (lim || bestcpu == 0 ? "-" : sprintf("%.2f", mcpu[k] / bestcpu))
            }
        }' "$RAW"
    done
    echo
    # the targets of the engine issue, judged on the medians above
    awk -F'\t' '
    function median(s,   a, n, i, j, t) {
        n = split(s, a, " ")
        for (i = 2; i <= n; i++) { t = a[i] + 0; for (j = i - 1; j >= 1 && a[j] + 0 > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
        return (n % 2) ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
    }
    function row(scen, prefix,   k) { for (k in wall) if (index(k, scen SUBSEP prefix) == 1) return k; return "" }
    function judge(text, ok) { printf "- %s: %s\n", text, ok ? "met" : "MISSED" }
    NR > 1 && $12 == 0 && ($11 == 1 || $11 == "-") {
        k = $1 SUBSEP $2; wall[k] = wall[k] " " $5; cpu[k] = cpu[k] " " ($6 + $7); refused[k] = refused[k] " " $13
        kind[k] = $3
        if ($8 / 1024 > rss[k]) rss[k] = $8 / 1024
    }
    # the fastest peer of a scenario by median wall time (curl, aria2c, axel, wget2)
    function fastest(scen,   k, p, best) {
        best = ""
        for (k in wall) {
            split(k, p, SUBSEP)
            if (p[1] == scen && (kind[k] == "peer" || kind[k] == "single") && (best == "" || median(wall[k]) < median(wall[best]))) best = k
        }
        return best
    }
    function name(k,   p) { split(k, p, SUBSEP); return p[2] }
    END {
        print "targets:"
        o = row("fast", "orbalin -n 16"); c = row("fast", "curl")
        if (o != "" && c != "") {
            judge(sprintf("fast, -n 16 no slower than curl (%.2f s vs %.2f s)", median(wall[o]), median(wall[c])), median(wall[o]) <= median(wall[c]))
            judge(sprintf("fast, -n 16 CPU no more than curl (%.2f s vs %.2f s)", median(cpu[o]), median(cpu[c])), median(cpu[o]) <= median(cpu[c]))
        }
        s = row("fast", "orbalin --checksum sha-256 -n 16")
        if (o != "" && s != "")
            judge(sprintf("fast, --checksum sha-256 adds under 10 %% to the wall time of -n 16 (%.2f s vs %.2f s)", median(wall[s]), median(wall[o])), median(wall[s]) < 1.1 * median(wall[o]))
        f = fastest("fast")
        if (o != "" && f != "") {
            judge(sprintf("fast, -n 16 no slower than the fastest peer, %s (%.2f s vs %.2f s)", name(f), median(wall[o]), median(wall[f])), median(wall[o]) <= median(wall[f]))
            judge(sprintf("fast, -n 16 CPU no more than the fastest peer, %s (%.2f s vs %.2f s)", name(f), median(cpu[o]), median(cpu[f])), median(cpu[o]) <= median(cpu[f]))
        }
        o = row("uniform", "orbalin -n 16"); a = row("uniform", "axel")
        if (o != "" && a != "") {
            judge(sprintf("uniform, -n 16 within 2 %% of axel (%.2f s vs %.2f s)", median(wall[o]), median(wall[a])), median(wall[o]) <= 1.02 * median(wall[a]))
            judge(sprintf("uniform, -n 16 CPU no more than axel (%.2f s vs %.2f s)", median(cpu[o]), median(cpu[a])), median(cpu[o]) <= median(cpu[a]))
        }
        o = row("uneven", "orbalin -n 16"); a = row("uneven", "axel"); r = row("uneven", "aria2c")
        if (o != "" && a != "")
            judge(sprintf("uneven, no slower than axel (%.2f s vs %.2f s)", median(wall[o]), median(wall[a])), median(wall[o]) <= median(wall[a]))
        if (o != "" && r != "")
            judge(sprintf("uneven, at least 5 %% faster than aria2c (%.2f s vs %.2f s)", median(wall[o]), median(wall[r])), median(wall[o]) <= 0.95 * median(wall[r]))
        o = row("capped", "orbalin -n 32"); c = row("capped", "axel -n 4"); a = row("capped", "axel"); r = row("capped", "aria2c")
        if (o != "" && c != "")
            judge(sprintf("capped, -n 32 within 1.25 x four unrefused connections (%.2f s vs %.2f s)", median(wall[o]), median(wall[c])), median(wall[o]) <= 1.25 * median(wall[c]))
        if (o != "" && a != "")
            judge(sprintf("capped, -n 32 faster than axel -n 16 (%.2f s vs %.2f s)", median(wall[o]), median(wall[a])), median(wall[o]) < median(wall[a]))
        if (o != "" && r != "")
            judge(sprintf("capped, -n 32 faster than aria2c -x16 (%.2f s vs %.2f s)", median(wall[o]), median(wall[r])), median(wall[o]) < median(wall[r]))
        if (o != "" && refused[o] !~ /-/)
            judge(sprintf("capped, -n 32 refused requests fewer than 2 x 32 ranges (%s)", median(refused[o])), median(refused[o]) < 64)
        o = row("https", "orbalin -n 16"); f = fastest("https"); w = row("https", "wget2"); o64 = row("https", "orbalin -n 64")
        if (o != "" && f != "")
            judge(sprintf("https, -n 16 ahead of every peer, fastest %s (%.2f s vs %.2f s)", name(f), median(wall[o]), median(wall[f])), median(wall[o]) < median(wall[f]))
        if (o != "" && w != "")
            judge(sprintf("https, -n 16 CPU at or under wget2 (%.2f s vs %.2f s)", median(cpu[o]), median(cpu[w])), median(cpu[o]) <= median(cpu[w]))
        if (o != "" && o64 != "")
            judge(sprintf("https, -n 64 no slower than -n 16 (%.2f s vs %.2f s)", median(wall[o64]), median(wall[o])), median(wall[o64]) <= median(wall[o]))
        m16 = 0; m256 = 0
        for (k in rss) {
            split(k, p, SUBSEP)
            if (p[2] ~ /^orbalin -n 16( |$)/ && rss[k] > m16) m16 = rss[k]
            if (p[2] ~ /^orbalin -n 256/ && rss[k] > m256) m256 = rss[k]
        }
        if (m16 > 0) judge(sprintf("peak memory at 16 ranges under 32 MiB (%.1f MiB)", m16), m16 < 32)
        if (m256 > 0) judge(sprintf("peak memory at 256 ranges under 64 MiB (%.1f MiB)", m256), m256 < 64)
    }' "$RAW"
    echo
    echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg); raw runs: $RAW"
} | tee "$RES/summary.md"
echo "results: $RES" >&2

# non-zero when a row of ours failed or wrote a wrong file
awk -F'\t' 'NR > 1 && $3 == "ours" && ($12 != 0 || $11 != 1) { bad = 1 } END { exit bad }' "$RAW"
