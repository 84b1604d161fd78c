# Shared by the renderer's shell checks (sourced, not run).
#
# wait_for_partial FOLDER NAME PID: waits until the renderer with process id
# PID has created its hidden temporary file for NAME in FOLDER (".NAME.partial-*"),
# so a signal sent next surely lands in the middle of a render. Returns 1
# (and kills PID) when none appears within 20 s or the renderer ends first.
wait_for_partial() {
  folder=$1
  name=$2
  pid=$3
  waited=0
  while ! ls -A "$folder" | grep -q "^\\.$name\\.partial-"; do
    if [ "$waited" -ge 400 ] || ! kill -0 "$pid" 2>/dev/null; then
      kill "$pid" 2>/dev/null
      wait "$pid"
      return 1
    fi
    sleep 0.05
    waited=$((waited + 1))
  done
  return 0
}
