#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# Every bundled song exported with vorsel-compose --to-midi and read by
# three MIDI programs of Debian's that share no code with ours: python3-mido
# reads the notes, which must be the key-ons the player writes to the chip
# (its I/O log) at the same times; timidity renders the file to a WAV that
# lasts the song and is not silent; midi2abc (abcmidi) transcribes a voice
# for each track that has notes. mido also reads what the player recorded
# with --midi.
#   midi_readers_test.sh COMPOSE VORSEL SOURCE_DIR
compose=$1 vorsel=$2 src=$3
python=/usr/bin/python3
for tool in timidity midi2abc; do
  command -v $tool >/dev/null || { echo "SKIP: $tool not found (scripts/install-deps.sh installs it)"; exit 77; }
done
$python -c 'import mido' 2>/dev/null || { echo "SKIP: python3-mido not found (scripts/install-deps.sh installs it)"; exit 77; }
# Debian's freepats patches, whatever else timidity's configuration names.
timidity_config=""
[ -f /etc/timidity/freepats.cfg ] && timidity_config="-c /etc/timidity/freepats.cfg"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

for song in "$src"/songs/*.VSL; do
  name=${song##*/}
  "$compose" --to-midi "$song" -o "$dir/song.mid" || fail "$name: --to-midi failed"

  # mido: the notes and the length.
  $python - "$dir/song.mid" "$song" > "$dir/mido.txt" <<'PY' || fail "$name: mido cannot read the export"
import struct, sys, mido
f = mido.MidiFile(sys.argv[1])
song = open(sys.argv[2], 'rb').read()
channels = struct.unpack('<h', song[10:12])[0]
assert f.type == 1, f.type
assert len(f.tracks) == channels + 1, (len(f.tracks), channels)
t, notes, voiced = 0.0, [], 0
for track in f.tracks:
    voiced += any(m.type == 'note_on' for m in track)
for m in f:
    t += m.time
    if m.type == 'note_on' and m.velocity > 0:
        notes.append((round(t * 1000, 3), m.note, m.channel))
print(f.length, voiced)
for ms, key, channel in notes:
    print(ms, key, channel)
PY
  read -r length voiced < "$dir/mido.txt"
  [ "$(wc -l < "$dir/mido.txt")" -gt 10 ] || fail "$name: mido found too few notes"

  # The chip's key-ons over the same stretch.
  seconds=$($python -c "import math; print(math.ceil($length) + 2)")
  "$vorsel" --headless --seconds "$seconds" --io-log "$dir/log.csv" "$song" || fail "$name: the player failed"
  $python - "$dir/log.csv" "$dir/mido.txt" <<'PY' || fail "$name: the export's notes are not what the chip played"
import csv, math, sys
low, played = [0] * 9, []
for row in csv.DictReader(open(sys.argv[1])):
    if row['device'] != 'fm':
        continue
    reg, value = int(row['register'], 16), int(row['value'], 16)
    if 0xA0 <= reg <= 0xA8:
        low[reg - 0xA0] = value
    if 0xB0 <= reg <= 0xB8 and value & 0x20:
        fnum, block = (value & 3) << 8 | low[reg - 0xB0], (value >> 2) & 7
        hz = fnum * 49716.0 / 2 ** (20 - block)
        played.append((float(row['time']) * 1000, round(69 + 12 * math.log2(hz / 440)), reg - 0xB0))
lines = open(sys.argv[2]).read().split('\n')
length = float(lines[0].split()[0]) * 1000
wanted = [(float(a), int(b), int(c)) for a, b, c in (l.split() for l in lines[1:] if l)]
start = played[0][0] - wanted[0][0]
played = [(t - start, k, q) for t, k, q in played if t - start < length - 0.5]
if len(played) != len(wanted):
    sys.exit('%d key-ons on the chip, %d notes in the file' % (len(played), len(wanted)))
by_key, worst = {}, 0
for t, k, q in played:
    by_key.setdefault((k, q), []).append(t)
for w, key, channel in wanted:
    times = by_key.get((key, channel), [])
    if not times:
        sys.exit('key %d at %.1f ms on MIDI channel %d, never on the chip' % (key, w, channel + 1))
    nearest = min(times, key=lambda t: abs(t - w))
    times.remove(nearest)
    worst = max(worst, abs(nearest - w))
# The export models the player from a clock at 0; the program's clock runs
# from its start, and the 32-bit clock now and then ends a wait a pass apart.
if worst > 5:
    sys.exit('a note %.2f ms from its key-on' % worst)
PY

  # timidity: the whole song, and sound in it.
  timidity $timidity_config -Ow -o "$dir/song.wav" "$dir/song.mid" > "$dir/timidity.txt" 2>&1 || { cat "$dir/timidity.txt"; fail "$name: timidity failed"; }
  $python - "$dir/song.wav" "$length" <<'PY' || fail "$name: timidity's rendering is short or silent"
import array, math, sys, wave
w = wave.open(sys.argv[1])
seconds = w.getnframes() / w.getframerate()
samples = array.array('h', w.readframes(w.getnframes()))
rms = math.sqrt(sum(s * s for s in samples[::97]) / max(1, len(samples[::97])))
if seconds < float(sys.argv[2]) - 1 or rms < 100:
    sys.exit('%.1f s of %.1f, RMS %.0f' % (seconds, float(sys.argv[2]), rms))
PY

  # midi2abc: a voice for each track with notes.
  midi2abc "$dir/song.mid" -o "$dir/song.abc" > /dev/null 2>&1 || fail "$name: midi2abc failed"
  voices=$(grep -c '^V:' "$dir/song.abc")
  [ "$voices" -eq "$voiced" ] || [ "$voiced" -eq 1 ] || fail "$name: midi2abc wrote $voices voices for $voiced tracks with notes"
done
# What the player played (--midi), read by mido: its notes are the I/O log's
# key-ons, at their times.
"$vorsel" --headless --seconds 20 --midi "$dir/played.mid" --io-log "$dir/played.csv" "$src/songs/DEMO.VSL" ||
  fail "the player's --midi failed"
$python - "$dir/played.mid" "$dir/played.csv" <<'PY' || fail "--midi's notes are not the chip's key-ons"
import csv, math, sys, mido
f = mido.MidiFile(sys.argv[1])
assert f.type == 0 and len(f.tracks) == 1
t, notes = 0.0, []
for m in f:
    t += m.time
    if m.type == 'note_on' and m.velocity > 0:
        notes.append((t * 1000, m.note, m.channel))
low, played = [0] * 9, []
for row in csv.DictReader(open(sys.argv[2])):
    if row['device'] != 'fm':
        continue
    reg, value = int(row['register'], 16), int(row['value'], 16)
    if 0xA0 <= reg <= 0xA8:
        low[reg - 0xA0] = value
    if 0xB0 <= reg <= 0xB8 and value & 0x20:
        fnum, block = (value & 3) << 8 | low[reg - 0xB0], (value >> 2) & 7
        played.append((float(row['time']) * 1000, round(69 + 12 * math.log2(fnum * 49716.0 / 2 ** (20 - block) / 440)), reg - 0xB0))
if len(notes) != len(played) or len(notes) < 20:
    sys.exit('%d notes in the file, %d key-ons on the chip' % (len(notes), len(played)))
by_key = {}
for p, k, q in played:
    by_key.setdefault((k, q), []).append(p)
for t, key, channel in notes:
    times = by_key.get((key, channel), [])
    nearest = min(times, key=lambda p: abs(p - t)) if times else None
    if nearest is None or abs(nearest - t) > 0.51:
        sys.exit('key %d on MIDI channel %d at %.2f ms in the file, not on the chip then' % (key, channel + 1, t))
    times.remove(nearest)
PY
echo "MIDI readers: mido, timidity and midi2abc read every bundled song's export, and mido the player's --midi"
