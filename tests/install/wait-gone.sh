# Sourced by the install and examples tests: wait_gone PID SECONDS waits until the process ends,
# at most SECONDS; prints the milliseconds it took and fails when it did not end in time.
wait_gone() {
  local pid=$1 limit_ms=$(( $2 * 1000 )) start now
  start=$(date +%s%3N)
  while kill -0 "$pid" 2>/dev/null; do
    now=$(date +%s%3N)
    [ $(( now - start )) -gt "$limit_ms" ] && { echo $(( now - start )); return 1; }
    sleep 0.02
  done
  echo $(( $(date +%s%3N) - start ))
}
