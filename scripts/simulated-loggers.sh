# Sourced by scripts/demo and scripts/try: where a build puts the programs, and a folder of
# its own with the bundled logger simulator serving two loggers and an install folder
# written for them as the control panel would.
#
# Needs BUILD (the build folder) and DEMO (the folder to use, made when missing). Gives
# INSTALL, START (a folder kohaul is started from, recorded with the install folder), and
# HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR inside DEMO, so your own settings and desktop
# are not touched. The simulators end with the script.

# The programs: the one place the scripts name the folder a build puts them in.
KOHAUL="$BUILD/bin/kohaul"
KOHAULOP="$BUILD/bin/kohaulop"
LOGGER_SIM="$BUILD/tests/sim/logger-sim"
KOHAUL_CONFIG="$BUILD/tools/config/kohaul-config"
FIXTURES="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/sim/fixtures"

mkdir -p "$DEMO"
DEMO="$(cd "$DEMO" && pwd)"
INSTALL="$DEMO/install"
START="$DEMO/start"
mkdir -p "$DEMO/home" "$START" "$INSTALL"
export HOME="$DEMO/home"
export XDG_CONFIG_HOME="$DEMO/home/.config"
export XDG_RUNTIME_DIR="$DEMO/runtime"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap cleanup EXIT

# Starts logger-sim on a fixture; its announcements ("tcp-port=", "pty=") go to a file.
start_logger() {
  local name=$1
  shift
  "$LOGGER_SIM" --scenario "$FIXTURES/$name.scenario" --log "$DEMO/$name.received" "$@" \
    >"$DEMO/$name.out" 2>"$DEMO/$name.err" &
  pids+=($!)
}
# The value of an announcement, waiting at most 10 s for it.
announced() {
  local file=$1 key=$2
  for _ in $(seq 100); do
    if grep -q "^$key=" "$file" 2>/dev/null; then
      sed -n "s/^$key=//p" "$file" | head -n 1
      return 0
    fi
    sleep 0.1
  done
  echo "the logger simulator did not start; see ${file%.out}.err" >&2
  return 1
}

# A job-based logger on loopback TCP and an older-series logger on a pseudo-terminal that
# the install folder maps to COM3; then options.ini and found.ini for both, with the
# options given (--option KEY=VALUE ...), and the install folder recorded for START. Their
# settings are ones the control panel's logger window makes: River_Station has CSV files,
# HTML pages and a database (which takes CSV on every schedule); Hill_Farm an HTML page of
# schedule A and a replay file of schedule B.
simulate_loggers() {
  start_logger job-tcp --tcp 0
  start_logger older-serial --pty "$DEMO/ttyLOGGER"
  local port
  port=$(announced "$DEMO/job-tcp.out" tcp-port)
  announced "$DEMO/older-serial.out" pty >/dev/null
  echo "COM3=$DEMO/ttyLOGGER" >"$INSTALL/comports.ini"
  "$KOHAUL_CONFIG" --install "$INSTALL" --register "$START" "$@" \
    --logger "link=127.0.0.1:$port;model=VX422;description=River_Station;schedules=AB;csv=ABCDEFGHIJKX;html=AB;htmlrows=20;ulast=AB;mdb=1" \
    --logger "link=3;model=VX722 Series 2;description=Hill_Farm;schedules=AB;csv=A;html=A;htmlrows=20;ulast=A"
}
