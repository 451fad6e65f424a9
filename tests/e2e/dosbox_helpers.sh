# DOSBox under an Xvfb display of its own, for the DOS programs' end-to-end tests. Source it, call
# dosbox_start_display once, then dosbox_run as often as needed; dosbox_cleanup ends what was started.
#   dosbox_run DRIVE_DIR SECONDS [SERIAL1] -- runs DRIVE_DIR/RUN.BAT on drive C: and then exits;
#   SERIAL1 is a [serial] value for COM1 (default: disabled).

dosbox_xvfb_pid=""
dosbox_tools_missing() {
  local tool
  for tool in dosbox Xvfb; do
    command -v "$tool" >/dev/null || { echo "$tool"; return 0; }
  done
  return 1
}

. "$(dirname "${BASH_SOURCE[0]}")/xvfb_helpers.sh"

dosbox_start_display() {
  start_private_xvfb "$1" 1024x768x24 || return 1
  dosbox_xvfb_pid=$xvfb_pid
}

dosbox_cleanup() {
  [ -n "$dosbox_xvfb_pid" ] && kill "$dosbox_xvfb_pid" 2>/dev/null
  dosbox_xvfb_pid=""
}

# The configuration: a Hercules card, the fastest fixed pace of the host, no sound, COM1 as asked.
dosbox_write_conf() {
  local conf=$1 drive=$2 serial1=${3:-disabled}
  cat >"$conf" <<CONF
[sdl]
fullscreen=false
output=surface
usescancodes=false
[dosbox]
machine=hercules
captures=$drive/CAPTURE
memsize=4
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=auto
cputype=auto
cycles=${DOSBOX_CYCLES:-max}
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=$serial1
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=false
ems=false
umb=false
keyboardlayout=none
[ipx]
ipx=false
[autoexec]
mount c "$drive"
c:
call RUN.BAT
exit
CONF
}

dosbox_run() {
  local drive=$1 seconds=$2 serial1=${3:-disabled}
  dosbox_write_conf "$drive/../dosbox.conf" "$drive" "$serial1"
  local attempt status
  # A display just started may still refuse the first connection: DOSBox is then started again.
  for attempt in 1 2 3; do
    HOME=$drive/.. SDL_AUDIODRIVER=dummy timeout "$seconds" dosbox -noconsole -conf "$drive/../dosbox.conf" \
      >"$drive/../dosbox.log" 2>&1
    status=$?
    grep -q "Can't init SDL" "$drive/../dosbox.log" || return "$status"
    sleep 0.5
  done
  return "$status"
}

# RUN.BAT's lines that write the last program's exit status (0 to 9) into FILE. The shell opens a
# redirection even for a command that IF skips, so each status has its own line, reached by GOTO.
dosbox_errorlevel_lines() {
  local file=$1 n
  for n in 9 8 7 6 5 4 3 2 1; do echo "if errorlevel $n goto status$n"; done
  echo "echo 0 >$file"
  echo "goto statusdone"
  for n in 1 2 3 4 5 6 7 8 9; do
    echo ":status$n"
    echo "echo $n >$file"
    echo "goto statusdone"
  done
  echo ":statusdone"
}
