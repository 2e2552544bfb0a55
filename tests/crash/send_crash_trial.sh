#!/usr/bin/env bash
# Kills tolvane-cli with SIGKILL in the middle of a bulk email to a loopback
# SMTP peer (once after the first message has arrived, once after four, once
# after seven; with three workers, then with eight), then resumes the send:
# no recipient gets the message twice,
# none is forgotten, and those whose outcome the killed process never heard
# are listed as unknown and not sent to again.
#   send_crash_trial.sh <tolvane-cli> <smtp_server.py>
set -u
cli=$1
peer=$2
work=$(mktemp -d)
peerPid=
cleanup() {
  if [ -n "$peerPid" ]; then kill "$peerPid" 2>/dev/null; wait "$peerPid" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
password="crash trial"
recipients=24
fail() {
  echo "FAILED: $*"
  exit 1
}
run() { printf '%s\n' "$password" | "$cli" --data-dir "$data" --password-stdin "$@"; }
arrived() {
  if [ -f "$events" ]; then grep -c '"rcpt_tos"' "$events" || true; else echo 0; fi
}

# One data folder with the contacts, copied for each trial.
data=$work/base
run init >/dev/null || fail "init"
run settings sender-email me@example.org >/dev/null || fail "settings"
for ((i = 1; i <= recipients; i++)); do
  printf 'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:P%d\r\nN:;P%d;;;\r\nEMAIL:p%d@example.org\r\nEND:VCARD\r\n' "$i" "$i" "$i"
done >"$work/contacts.vcf"
run import "$work/contacts.vcf" >/dev/null || fail "import"
echo "Hello from a send that is killed." >"$work/body.txt"

for trial in 3:1 3:4 3:7 8:1 8:4 8:7; do
  workers=${trial%%:*}
  killAfter=${trial##*:}
  events=$work/events-$workers-$killAfter.jsonl
  ready=$work/ready-$workers-$killAfter
  # Each message waits a moment at the peer, so that the kill finds some in flight.
  /usr/bin/python3 "$peer" --ready "$ready" --out "$events" --delay-ms 150 --port-below 10000 &
  peerPid=$!
  for ((i = 0; i < 200; i++)); do [ -f "$ready" ] && break; sleep 0.05; done
  [ -f "$ready" ] || fail "the SMTP peer did not start"
  data=$work/trial-$workers-$killAfter
  cp -a "$work/base" "$data"
  run settings max-threads "$workers" >/dev/null || fail "settings"
  run settings smtp-host 127.0.0.1 >/dev/null && run settings smtp-port "$(cat "$ready")" >/dev/null || fail "settings"

  "$cli" --data-dir "$data" --password-stdin send-email --subject News --body-file "$work/body.txt" \
    <<<"$password" >/dev/null 2>&1 &
  pid=$!
  for ((i = 0; i < 600; i++)); do (($(arrived) >= killAfter)) && break; sleep 0.02; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  atKill=$(arrived)

  listing=$(run sends 1) || fail "sends 1 after a kill after $killAfter ($workers workers): $listing"
  resumed=$(run resume 1 2>&1)
  resumeCode=$?
  sleep 0.3  # the peer writes what it took
  kill "$peerPid" 2>/dev/null
  wait "$peerPid" 2>/dev/null
  peerPid=

  # Every recipient exactly once, but the unknown ones: at most once, never
  # sent again, and named by the resume.
  verdict=$(/usr/bin/python3 - "$events" "$recipients" "$listing" "$resumed" <<'PY'
import json, sys
events, count, listing, resumed = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
got = {}
for line in open(events, encoding="utf-8"):
    record = json.loads(line)
    for rcpt in record.get("rcpt_tos", []):
        got[rcpt] = got.get(rcpt, 0) + 1
unknown = {line.split("\t")[0].strip() for line in listing.splitlines() if line.endswith("\tunknown")}
problems = []
for i in range(1, count + 1):
    address = "p%d@example.org" % i
    n = got.get(address, 0)
    if address in unknown:
        if n > 1:
            problems.append("%s (unknown) got it %d times" % (address, n))
        if address not in resumed:
            problems.append("%s is unknown but the resume does not name it" % address)
    elif n != 1:
        problems.append("%s got it %d times" % (address, n))
print("; ".join(problems) if problems else "OK %d unknown" % len(unknown))
PY
)
  echo "$workers workers, killed after $killAfter arrived ($atKill at the kill): $verdict; resume exit $resumeCode"
  [[ $verdict == OK* ]] || fail "$verdict"$'\n'"$listing"$'\n'"$resumed"
  # Only the unknown ones are left to the user.
  after=$(run sends)
  [[ $after == *" 0 failed, "* && $after == *" 0 not sent."* ]] || fail "after the resume: $after"
done
echo "every trial passed"
