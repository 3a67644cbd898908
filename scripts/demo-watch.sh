# Sourced by run.sh: start_watch (after the demo terminals) (re)starts the
# watch service (orvanta-cli watch --all) for the demo's terminal rows, in
# the background,
# so a punch made on a demo terminal is in the database within a second.
# Output in var/watch.log (the run before in var/watch.log.1), pid file in var/run/watch.pid (./run.sh --stop
# ends it first, so the punches it holds are written before the database
# stops). DEMO_WATCH=all (default) watches every demo terminal; DEMO_WATCH=first
# only the first (the Mayor's Office), leaving the other's punches for
# "Download Attendance"; DEMO_WATCH=off starts no watch service. A punch on a
# demo terminal:
#   build/bin/zksim --state var/zksim/PORT.json --punch BIOID

watch_pidfile=$VAR/run/watch.pid
stop_watch() {
  [ -f "$watch_pidfile" ] || return 0
  local pid
  pid=$(cat "$watch_pidfile")
  if kill "$pid" 2>/dev/null; then
    # It writes what it holds, then ends.
    for _ in $(seq 150); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -f "$watch_pidfile"
}

start_watch() {
  "$BIN/orvanta-cli" watch --help >/dev/null 2>&1 || return 0
  stop_watch
  local which=(--all)
  case ${DEMO_WATCH:-all} in
    all) ;;
    off) return 0 ;;
    first)
      which=(--office "$(pg_psql "$PG_PORT" "$PG_PASSWORD" "$DEMO_DB" -tA -c "
        SELECT o.off_name FROM zkteco_devices d JOIN offices o ON o.officeid = d.officeid
        WHERE d.zkteco_ipadd IN ('127.0.0.1', 'localhost') ORDER BY d.zkteco_port LIMIT 1")") ;;
    *) die "DEMO_WATCH takes all, first or off" ;;
  esac
  if [ "$(pg_psql "$PG_PORT" "$PG_PASSWORD" "$DEMO_DB" -tAc 'SELECT count(*) FROM zkteco_devices')" != 0 ]; then
    log "starting the watch service for the demo terminals (log: var/watch.log)"
    [ -f "$VAR/watch.log" ] && mv -f "$VAR/watch.log" "$VAR/watch.log.1"
    nohup "$BIN/orvanta-cli" --settings "$SETTINGS" watch "${which[@]}" >"$VAR/watch.log" 2>&1 &
    echo $! >"$watch_pidfile"
    for _ in $(seq 100); do
      grep -q ': watching;' "$VAR/watch.log" 2>/dev/null && break
      kill -0 "$(cat "$watch_pidfile")" 2>/dev/null || break
      sleep 0.1
    done
    kill -0 "$(cat "$watch_pidfile")" 2>/dev/null ||
      die "the watch service did not start: $(tail -n 5 "$VAR/watch.log")"
  fi
}
