# Sourced by run.sh: starts one terminal simulator (zksim) per terminal row of
# the demo on loopback, each preloaded on its first start (and whenever the
# demo database holds no punch) with a month of punches (the previous calendar
# month, or DEMO_PUNCH_MONTH=YYYY-MM) for the bio IDs of its office's
# employees, each with two fingerprint templates and a face, written by
# scripts/demo-punches.py: absences, late arrivals, early departures, a
# forgotten punch and a departure punched as a check-in, and no punches on the
# month's holidays. A spare simulator on port 43703 (DEMO_SPARE_PORT; unless a
# row names that port) holds the punches of the employees whose office has no
# terminal row yet, for a clerk to register under "Devices". State in
# var/zksim/, pid files in var/run/ (./run.sh --stop ends them), output in
# var/zksim/PORT.log.

spare_port=${DEMO_SPARE_PORT:-43703}
[[ $spare_port =~ ^[0-9]+$ ]] || die "DEMO_SPARE_PORT must be a port number"
demo_month=${DEMO_PUNCH_MONTH:-$(date -d "$(date +%Y-%m-01) -1 month" +%Y-%m)}
[[ $demo_month =~ ^[0-9]{4}-[0-9]{2}$ ]] || die "DEMO_PUNCH_MONTH must be YYYY-MM"
demo_holidays=$(pg_psql "$PG_PORT" "$PG_PASSWORD" "$DEMO_DB" -tA -c "
  SELECT coalesce(string_agg(to_char(hol_date, 'YYYY-MM-DD'), ','), '') FROM holidays
  WHERE hol_date >= '$demo_month-01'::date AND hol_date < '$demo_month-01'::date + interval '1 month'")
mkdir -p "$VAR/zksim"
# A demo database that holds no punch yet gets its terminals filled afresh: a
# state file kept from an earlier demo holds a log that was downloaded (and
# cleared) into a database that is gone.
refill=0
[ "$(pg_psql "$PG_PORT" "$PG_PASSWORD" "$DEMO_DB" -tAc 'SELECT count(*) FROM attendance_read')" = 0 ] && refill=1
while IFS='|' read -r port ids; do
  [ -n "$port" ] || continue
  pidfile=$VAR/run/zksim-$port.pid
  if [ -f "$pidfile" ] && kill -0 "$(cat "$pidfile")" 2>/dev/null; then
    [ $refill -eq 1 ] || continue
    pid=$(cat "$pidfile")
    kill "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  log "starting the terminal simulator on 127.0.0.1:$port"
  args=(--port "$port" --state "$VAR/zksim/$port.json")
  [ $refill -eq 1 ] && args+=(--reset)
  if [ -n "$ids" ]; then
    args+=(--user-ids "$ids" --templates)
    if [ $refill -eq 1 ] || [ ! -f "$VAR/zksim/$port.json" ]; then
      /usr/bin/python3 scripts/demo-punches.py --month "$demo_month" --ids "$ids" --holidays "$demo_holidays" \
        >"$VAR/zksim/$port.csv" || die "cannot write the demo punches"
      args+=(--csv "$VAR/zksim/$port.csv")
    fi
  fi
  nohup "$BIN/zksim" "${args[@]}" >"$VAR/zksim/$port.log" 2>&1 &
  echo $! >"$pidfile"
  for _ in $(seq 50); do
    grep -q 'listening' "$VAR/zksim/$port.log" 2>/dev/null && break
    sleep 0.1
  done
  grep -q 'listening' "$VAR/zksim/$port.log" || die "the simulator on port $port did not start: $(cat "$VAR/zksim/$port.log")"
done < <(pg_psql "$PG_PORT" "$PG_PASSWORD" "$DEMO_DB" -tA -c "
  SELECT d.zkteco_port, coalesce(string_agg(b.bioid, ',' ORDER BY b.bio_number), '')
  FROM zkteco_devices d LEFT JOIN bioemp_profile b ON b.officeid = d.officeid
  WHERE d.zkteco_ipadd IN ('127.0.0.1', 'localhost')
  GROUP BY d.zkteco_port
  UNION ALL
  SELECT $spare_port, coalesce(string_agg(b.bioid, ',' ORDER BY b.bio_number), '')
  FROM bioemp_profile b
  WHERE b.bio_number IS NOT NULL AND NOT EXISTS (SELECT 1 FROM zkteco_devices d WHERE d.officeid = b.officeid)
  HAVING NOT EXISTS (SELECT 1 FROM zkteco_devices WHERE zkteco_port = $spare_port)
  ORDER BY 1")

# The terminal protocol is built into Orvanta here: mark the terminal software
# as present so that the screens that talk to terminals are enabled.
grep -qi '^zkteco=' "$SETTINGS" || sed -i '/^\[upControl\]/a zkteco=1' "$SETTINGS"

# The first login finds a month to review: a freshly filled demo downloads the
# first terminal (the Mayor's Office) and generates that office's month. The
# other terminal keeps its punches for "Download Attendance" until the watch
# service (scripts/demo-watch.sh) downloads it, unless DEMO_WATCH=first.
if [ $refill -eq 1 ]; then
  demo_first_office=$(pg_psql "$PG_PORT" "$PG_PASSWORD" "$DEMO_DB" -tA -c "
    SELECT o.off_name FROM zkteco_devices d JOIN offices o ON o.officeid = d.officeid
    WHERE d.zkteco_ipadd IN ('127.0.0.1', 'localhost') ORDER BY d.zkteco_port LIMIT 1")
  if [ -n "$demo_first_office" ]; then
    log "downloading the terminal of $demo_first_office and generating $demo_month for it"
    if "$BIN/orvanta-cli" --settings "$SETTINGS" download --office "$demo_first_office" >"$VAR/demo-first-download.log" 2>&1; then
      tail -n 1 "$VAR/demo-first-download.log"
      "$BIN/orvanta-cli" --settings "$SETTINGS" generate --month "$demo_month" --office "$demo_first_office" ||
        echo "The generation failed; press Generate in \"Data to DTR\"."
    else
      tail -n 3 "$VAR/demo-first-download.log"
      echo "The first download failed (log: $VAR/demo-first-download.log); use \"Download Attendance\"."
    fi
  fi
fi
