#!/usr/bin/env bash
# Generates every sound Ambiora ships: the interface sounds (packed into sounds.dat) and the
# sounds of the demo environments. Everything is synthesised here with sox (sine, square,
# sawtooth and noise sources shaped by filters and envelopes); no recorded sound is used.
#
# Usage: generate_sounds.sh OUTDIR
#   OUTDIR/interface/  the interface sounds
#   OUTDIR/world/      tile, object and ambience sounds for the demo environments
#   OUTDIR/stamp       written last, when every sound was made
#
# Output: OGG Vorbis, mono, 22050 Hz. sox runs in repeatable mode (-R), so noise sources give
# the same files on every run. JOBS (default 2) sox processes run at a time.
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
command -v sox >/dev/null || { echo "generate_sounds: sox is not installed" >&2; exit 1; }
case " $(sox -h 2>/dev/null | sed -n 's/^AUDIO FILE FORMATS://p') " in
  *" vorbis "*) ;;
  *) echo "generate_sounds: this sox cannot write OGG Vorbis" >&2; exit 1 ;;
esac

rm -rf "$out/interface" "$out/world" "$out/stamp" "$out/failed"
mkdir -p "$out/interface" "$out/world"
jobs_max=${JOBS:-2}

# --- building blocks -------------------------------------------------------------------------
# Every sound is one sox process. Parts that sound together are chained with synth's "mix"
# combiner (an effect placed between two synths shapes only the parts before it); parts that
# follow one another are separate effect chains joined by ":".

# A job that fails leaves a mark; the script checks for it at the end. Forks are costly on a
# busy build machine, so nothing here uses command substitution.
running=0
spawn() {
  { "$@" || { echo "generate_sounds: failed: $*" >&2; : >"$out/failed"; }; } &
  running=$((running + 1))
  if [ "$running" -ge "$jobs_max" ]; then wait -n || true; running=$((running - 1)); fi
}

# sec VAR MS: VAR := MS milliseconds as seconds text ("0.085").
sec() { printf -v "$1" '%d.%03d' $(($2 / 1000)) $(($2 % 1000)); }

# mk OUT EFFECTS...: one file, OGG Vorbis mono 22050 Hz. Three shorthands may stand among the
# effects: s:MS is a length in milliseconds; hit:MS a struck envelope (instant attack,
# logarithmic decay over MS); soft:MS a soft envelope (short rise, smooth fall).
mk() {
  local o=$1 a ms x y z args=()
  shift
  for a in "$@"; do
    case $a in
      s:*) sec x "${a#s:}"; args+=("$x") ;;
      hit:*) ms=${a#hit:}; sec x "$ms"; sec y $((ms * 95 / 100)); args+=(fade l 0 "$x" "$y") ;;
      soft:*) ms=${a#soft:}; sec x $((ms / 6)); sec y "$ms"; sec z $((ms * 2 / 3))
        args+=(fade q "$x" "$y" "$z") ;;
      *) args+=("$a") ;;
    esac
  done
  spawn sox -R -V1 -n -r 22050 -c 1 -C 3 --comment "" "$o" "${args[@]}"
}

I=$out/interface
W=$out/world

# --- interface sounds ------------------------------------------------------------------------
# Menu moves: short ticks of different colours.
mk "$I/menuclick.ogg" synth 0.025 sine 1800 hit:25 norm -12
mk "$I/menuclick2.ogg" synth 0.035 sine 1250 synth sine mix 2500 hit:35 norm -12
mk "$I/menuclick3.ogg" synth 0.015 whitenoise highpass 2500 hit:15 pad 0 0.03 \
  synth 0.045 sine mix 880 hit:45 norm -11
# Menu choices: short rising figures.
mk "$I/menuenter.ogg" synth 0.07 sine 660 soft:70 norm -9 : synth 0.11 sine 990 hit:110 norm -9
mk "$I/menuenter2.ogg" synth 0.06 sine 523 soft:60 norm -9 : synth 0.06 sine 659 soft:60 norm -9 \
  : synth 0.14 sine 784 hit:140 norm -9
mk "$I/menuenter3.ogg" synth 0.18 sine 500-1500 soft:180 norm -10
mk "$I/menuenter4.ogg" synth 0.35 sine 440-880 synth 0.35 sine mix 660-1320 tremolo 12 30 soft:350 norm -9
# Loading tick: plays once per definition line, so it is tiny and quiet.
mk "$I/load.ogg" synth 0.012 sine 1500 hit:12 norm -14
# Online and offline: the same two notes, up and down.
mk "$I/online.ogg" synth 0.09 sine 600 soft:90 norm -9 : synth 0.16 sine 900 hit:160 norm -9
mk "$I/offline.ogg" synth 0.09 sine 900 soft:90 norm -9 : synth 0.16 sine 600 hit:160 norm -9
# Download progress: a neutral beep; the program moves its pan and pitch.
mk "$I/dlprogress.ogg" synth 0.05 sine 880 soft:50 norm -12
# Cancelled: a falling, duller figure.
mk "$I/t_down.ogg" synth 0.1 square 392 lowpass 1500 soft:100 norm -11 \
  : synth 0.1 square 294 lowpass 1500 soft:100 norm -11 \
  : synth 0.22 square 196 lowpass 1200 hit:220 norm -11
# Environment changed on disk: three quick rising notes.
mk "$I/changed.ogg" synth 0.05 sine 784 soft:50 norm -9 : synth 0.05 sine 988 soft:50 norm -9 \
  : synth 0.12 sine 1175 hit:120 norm -9

# Volume samples, played at once when a volume changes: a soft chord for the interface sounds,
# a murmur of wind over a low hum for the environment.
mk "$I/volume.ogg" synth 0.3 sine 523 synth sine mix 659 synth sine mix 784 soft:300 norm -9
mk "$I/envvolume.ogg" synth 0.5 pinknoise lowpass 900 synth sine mix 330 soft:500 norm -9

# --- footsteps and landings, one colour per surface ------------------------------------------
# impact TILE MS PCT: sets chain to the effects of one impact on a surface, MS long (a tail may
# ring on), PCT (100 = normal) scaling its pitch. The first part is padded to the whole length
# so the parts mixed in after it are heard in full.
impact() {
  local t=$1 d=$2 p=$3
  case $t in
    grass)   # soft swish
      chain=(synth "s:$d" pinknoise highpass 300 lowpass $((1900 * p / 100)) lowpass 3000 "soft:$d") ;;
    gravel)  # crunchy
      chain=(synth "s:$d" whitenoise band $((2800 * p / 100)) 1400 tremolo 70 90
        synth brownnoise mix lowpass 2500 "soft:$d") ;;
    stone)   # hard click over a short low knock
      chain=(synth "s:$((d / 2))" whitenoise highpass $((2200 * p / 100)) "hit:$((d / 2))"
        pad 0 "s:$((d - d / 2))" synth sine mix $((170 * p / 100)) "hit:$d") ;;
    wood)    # hollow knock
      chain=(synth "s:$d" pinknoise band $((700 * p / 100)) 300 "hit:$d" pad 0 "s:$((d / 2))"
        synth sine mix $((230 * p / 100)) synth sine mix $((460 * p / 100)) "hit:$((d * 3 / 2))") ;;
    stairs)  # wooden step with a small creak
      chain=(synth "s:$d" pinknoise band $((650 * p / 100)) 300 "hit:$d" pad 0 "s:$d"
        synth "s:$((d * 2))" sawtooth mix $((110 * p / 100))-$((90 * p / 100)) lowpass 900
        tremolo 23 80 synth sine mix $((200 * p / 100)) "soft:$((d * 2))") ;;
    metal)   # ringing grate
      chain=(synth "s:$((d / 3))" whitenoise highpass 3000 "hit:$((d / 3))" pad 0 "s:$((d * 3 - d / 3))"
        synth sine mix $((1320 * p / 100)) synth sine mix $((1870 * p / 100))
        synth sine mix $((2760 * p / 100)) "hit:$((d * 3))") ;;
    carpet)  # muffled
      chain=(synth "s:$d" brownnoise lowpass $((650 * p / 100)) "soft:$d") ;;
    water)   # splash with a little plip
      chain=(synth "s:$((d * 3 / 2))" pinknoise band $((1100 * p / 100)) 800 tremolo 27 60
        synth "s:$((d * 3 / 2))" sine mix $((700 * p / 100))-$((1400 * p / 100)) "soft:$((d * 3 / 2))") ;;
    *) echo "generate_sounds: no surface colour for $t" >&2; exit 1 ;;
  esac
}

# Length (ms) of a plain step on each surface.
declare -A steplen=([grass]=110 [gravel]=130 [stone]=70 [wood]=90 [stairs]=100 [metal]=90
  [carpet]=120 [water]=120)

# tilesounds TILE: TILEstep1..5, TILEland, TILEhardland and TILEjump.
tilesounds() {
  local t=$1 d=${steplen[$1]} v chain
  for v in 1 2 3 4 5; do
    impact "$t" $((d + (v - 3) * 8)) $((88 + v * 5))
    mk "$W/${t}step$v.ogg" "${chain[@]}" norm -8
  done
  impact "$t" $((d * 9 / 5)) 75
  mk "$W/${t}land.ogg" "${chain[@]}" norm -5
  # A hard landing: the surface, low and long, over a heavy thump.
  impact "$t" $((d * 5 / 2)) 55
  mk "$W/${t}hardland.ogg" "${chain[@]}" pad 0 0.35 synth sine mix 55 synth brownnoise mix \
    lowpass 400 fade l 0 -0 0.4 overdrive 6 norm -3
  # A jump: a light push-off on the surface, then a rising swish.
  impact "$t" $((d * 2 / 3)) 115
  mk "$W/${t}jump.ogg" "${chain[@]}" norm -9 : synth 0.2 pinknoise highpass 1500 fade q 0.12 0.2 0.08 \
    norm -12
}
for t in grass gravel stone wood stairs metal carpet water; do tilesounds "$t"; done

# Walls, heard when bumping into them: stone thuds, wood knocks hollow.
mk "$W/wall.ogg" synth 0.03 whitenoise highpass 2000 hit:30 pad 0 0.19 \
  synth brownnoise mix lowpass 700 synth sine mix 90 hit:220 norm -5
mk "$W/woodwall.ogg" synth 0.12 pinknoise band 600 300 hit:120 pad 0 0.13 \
  synth sine mix 185 synth sine mix 370 hit:250 norm -5

# --- general player sounds -------------------------------------------------------------------
mk "$W/jump.ogg" synth 0.25 pinknoise highpass 1200 fade q 0.14 0.25 0.1 norm -8
mk "$W/fall.ogg" synth 1.2 pinknoise highpass 2000 synth 1.2 sine mix 1500-300 soft:1200 norm -9
# The camera over empty air, and over a hazard.
mk "$W/cameraair.ogg" synth 0.14 pinknoise band 2200 500 soft:140 norm -12
mk "$W/camerahazard.ogg" synth 0.07 square 660 lowpass 2500 soft:70 pad 0 0.04 norm -10 \
  : synth 0.07 square 660 lowpass 2500 soft:70 norm -10
# Played while an environment loads: a soft chord that swells and fades.
mk "$W/loading.ogg" synth 3 sine 220 synth sine mix 330 synth sine mix 440 tremolo 1 40 \
  fade q 0.6 3 1.2 norm -14

# --- doors -----------------------------------------------------------------------------------
# Loop at a door: a soft wooden tok every second (clicks are easy to place by ear).
mk "$W/doorloop.ogg" synth 0.05 pinknoise band 800 400 hit:50 pad 0 0.03 synth sine mix 300 \
  hit:80 pad 0 0.92 norm -16
mk "$W/dooropen.ogg" synth 0.45 sawtooth 170-260 lowpass 1400 tremolo 28 70 soft:450 norm -9
mk "$W/doortravel.ogg" synth 1 pinknoise lowpass 1400 tremolo 3 60 synth sine mix 120 norm -16
mk "$W/doorarrive.ogg" synth 0.1 pinknoise band 500 300 hit:100 pad 0 0.15 synth sine mix 140 \
  hit:250 norm -6
mk "$W/doorlocked.ogg" synth 0.04 square 1900 lowpass 4000 hit:40 pad 0 0.03 norm -8 \
  : synth 0.04 square 1700 lowpass 4000 hit:40 pad 0 0.03 norm -8 \
  : synth 0.06 square 1500 lowpass 4000 hit:60 norm -8
mk "$W/doorunlock.ogg" synth 0.03 sine 2500 hit:30 pad 0 0.12 norm -7 \
  : synth 0.05 sine 1800 hit:50 norm -7

# --- signs -----------------------------------------------------------------------------------
mk "$W/sign.ogg" synth 0.4 sine 1568 hit:400 pad 0 1.1 norm -16
mk "$W/signpress.ogg" synth 0.05 whitenoise band 3000 1500 hit:50 norm -10
mk "$W/plaque.ogg" synth 0.6 sine 784 hit:600 pad 0 1.4 norm -16
mk "$W/paper.ogg" synth 0.3 pinknoise highpass 2000 tremolo 30 80 soft:300 norm -10

# --- items -----------------------------------------------------------------------------------
mk "$W/itemloop.ogg" synth 0.06 sine 2093 hit:60 norm -17 : synth 0.12 sine 2637 hit:120 \
  norm -17 pad 0 0.72
mk "$W/keyloop.ogg" synth 0.1 whitenoise highpass 5000 tremolo 40 90 soft:100 norm -17 pad 0 0.06 \
  : synth 0.1 whitenoise highpass 4500 tremolo 40 90 soft:100 norm -17 pad 0 0.84
mk "$W/pickup.ogg" synth 0.1 sine 880-1760 soft:100 norm -8 : synth 0.12 sine 1760 hit:120 norm -8

# --- checkpoints -----------------------------------------------------------------------------
mk "$W/checkpointloop.ogg" synth 0.6 sine 523 synth sine mix 784 fade h 0.3 0.6 0.3 norm -18 pad 0 0.8
mk "$W/checkpoint.ogg" synth 0.08 sine 523 soft:80 norm -8 : synth 0.08 sine 659 soft:80 norm -8 \
  : synth 0.08 sine 784 soft:80 norm -8 : synth 0.3 sine 1047 hit:300 norm -8
mk "$W/respawn.ogg" synth 0.7 sine 300-1200 synth 0.7 sine mix 450-1800 soft:700 norm -9

# --- hazards ---------------------------------------------------------------------------------
mk "$W/thorns.ogg" synth 1.5 whitenoise highpass 3500 tremolo 17 95 synth pinknoise mix \
  band 2500 2000 norm -16
mk "$W/death.ogg" synth 0.8 sawtooth 600-80 lowpass 2000 synth brownnoise mix lowpass 2500 \
  soft:800 norm -5
mk "$W/pond.ogg" synth 2 pinknoise band 500 300 tremolo 4 60 synth sine mix 180 norm -17
mk "$W/splash.ogg" synth 0.5 pinknoise band 900 700 synth 0.5 sine mix 420-140 soft:500 norm -5

# --- timers and triggers ---------------------------------------------------------------------
mk "$W/buzz.ogg" synth 0.6 sawtooth 220 lowpass 1500 tremolo 31 40 soft:600 norm -11
mk "$W/sting.ogg" synth 0.05 whitenoise highpass 3000 hit:50 pad 0 0.1 synth 0.15 sine mix 2200-600 \
  hit:150 norm -7
mk "$W/crackle.ogg" synth 0.015 whitenoise highpass 1500 hit:15 norm -10 pad 0 0.07 \
  : synth 0.02 whitenoise highpass 1200 hit:20 norm -10 pad 0 0.04 \
  : synth 0.015 whitenoise highpass 1800 hit:15 norm -10
mk "$W/warmth.ogg" synth 0.5 sine 440-660 synth 0.5 sine mix 660-990 soft:500 norm -11
mk "$W/spring.ogg" synth 0.4 sine 150-700 tremolo 14 40 soft:400 norm -8
mk "$W/creak.ogg" synth 0.35 sawtooth 120-90 lowpass 1200 tremolo 25 70 soft:350 norm -11

# --- elevator --------------------------------------------------------------------------------
mk "$W/liftstart.ogg" synth 0.15 brownnoise lowpass 400 hit:150 pad 0 0.35 synth 0.5 sine mix 60-110 \
  soft:500 norm -8
mk "$W/liftride.ogg" synth 2 sawtooth 55 lowpass 400 synth sine mix 110 norm -15
mk "$W/liftarrive.ogg" synth 0.8 sine 1318 synth sine mix 1760 hit:800 norm -8
mk "$W/liftfloor.ogg" synth 0.04 sine 900 hit:40 norm -10

# --- ambience loops --------------------------------------------------------------------------
mk "$W/wind.ogg" synth 6 pinknoise lowpass 700 tremolo 0.5 50 norm -16
mk "$W/water.ogg" synth 3 pinknoise band 1200 1000 tremolo 6 30 norm -16
mk "$W/hum.ogg" synth 2 sine 60 synth sine mix 120 synth sine mix 180 norm -20
mk "$W/fire.ogg" synth 3 whitenoise highpass 2500 tremolo 11 95 synth brownnoise mix lowpass 3000 norm -16
mk "$W/grind.ogg" synth 2 brownnoise lowpass 300 tremolo 1.5 80 synth sine mix 45 norm -15
mk "$W/sails.ogg" synth 4 sawtooth 70 lowpass 600 tremolo 0.5 90 norm -18
mk "$W/clock.ogg" synth 0.012 sine 2500 hit:12 norm -16 pad 0 0.488 \
  : synth 0.012 sine 2000 hit:12 norm -16 pad 0 0.488

# --- random ambience families ----------------------------------------------------------------
mk "$W/bird1.ogg" synth 0.08 sine 2500-4000 soft:80 norm -10 pad 0 0.05 \
  : synth 0.1 sine 2800-4200 soft:100 norm -10
mk "$W/bird2.ogg" synth 0.05 sine 3500-3000 soft:50 norm -11 pad 0 0.03 \
  : synth 0.05 sine 3500-3000 soft:50 norm -11 pad 0 0.03 \
  : synth 0.05 sine 3500-3000 soft:50 norm -11
mk "$W/bird3.ogg" synth 0.3 sine 2000-3200 tremolo 25 60 soft:300 norm -10
mk "$W/drip1.ogg" synth 0.05 sine 1200-2400 hit:50 norm -12
mk "$W/drip2.ogg" synth 0.05 sine 1000-2000 hit:50 norm -12
mk "$W/drip3.ogg" synth 0.06 sine 1500-2900 hit:60 norm -12

wait
if [ -e "$out/failed" ]; then
  echo "generate_sounds: some sounds could not be made" >&2
  exit 1
fi
touch "$out/stamp"
