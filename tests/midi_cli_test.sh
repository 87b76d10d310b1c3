#!/bin/sh
# SPDX-License-Identifier: LGPL-2.1-or-later
# vorsel-compose --from-midi and --to-midi on the command line: a bad file
# exits 1 and writes nothing; a good one writes its song, or its score, which
# compiles to the same song; the report goes to stderr; no output replaces
# its input; a song goes to MIDI and back.
compose=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir" || exit 1
fail() { echo "midi command line: $*"; [ -f err.txt ] && cat err.txt; exit 1; }

# Format 0, 480 ticks a quarter: C4 and E4 together for a quarter, then a
# drum and G4; the track has no end-of-track event.
printf 'MThd\000\000\000\006\000\000\000\001\001\340MTrk\000\000\000\036' > tune.mid
printf '\000\220\074\144\000\100\144\203\140\074\000\000\100\000\000\231\044\144\000\220\103\144\203\140\103\000' >> tune.mid
printf '\000\211\044\000' >> tune.mid

"$compose" --from-midi tune.mid 2> err.txt || fail "a good file was refused"
[ -f tune.vsl ] || fail "no tune.vsl"
grep -q '^tune.mid: track 1 has no end-of-track event' err.txt || fail "the missing end-of-track is not said"
grep -q '^tune.mid: MIDI channel 10: 1 note left out (percussion; --percussion takes it)' err.txt || fail "no word of the drum"
"$compose" --from-midi tune.mid --score --percussion 2> err.txt || fail "--score failed"
grep -q '^instrument 3 tom  # MIDI channel 10' tune.vsc || fail "the drum has no tom: $(cat tune.vsc)"
"$compose" --from-midi tune.mid --percussion -o direct.vsl 2> err.txt || fail "-o failed"
"$compose" tune.vsc -o compiled.vsl 2> err.txt || fail "the score does not compile"
cmp direct.vsl compiled.vsl || fail "the score and the direct import differ"

# Errors: nothing written.
printf 'MThd\000\000\000\006\000\002\000\001\001\340' > two.mid
if "$compose" --from-midi two.mid -o two.vsl 2> err.txt; then fail "format 2 was taken"; fi
grep -q '^two.mid: error: format 2' err.txt || fail "format 2 without a reason"
if "$compose" --from-midi tune.mid --patch 1=kazoo -o kazoo.vsl 2> err.txt; then fail "an unknown patch was taken"; fi
grep -q "'kazoo' for MIDI channel 1 is not a built-in patch" err.txt || fail "no reason for the patch"
"$compose" --from-midi tune.mid --voices 0 -o zero.vsl 2> err.txt
[ $? -eq 2 ] || fail "--voices 0 is not a usage error"
grep -q "^vorsel-compose: --voices takes numbers 1 to 9" err.txt || fail "no reason for --voices 0"
if "$compose" --from-midi tune.mid --tracks 2 -o track2.vsl 2> err.txt; then fail "a track the file has not was taken"; fi
grep -q "^tune.mid: error: there is no track 2: the file has 1 track$" err.txt || fail "no reason for --tracks 2"
# Usage errors: status 2, the reason, the usage.
usage_error() {
  reason=$1
  shift
  "$compose" "$@" > out.txt 2> err.txt
  [ $? -eq 2 ] || fail "$* is not a usage error"
  [ "$(head -n 1 err.txt)" = "vorsel-compose: $reason" ] && sed -n 2p err.txt | grep -q '^usage:$' || fail "$*: not '$reason'"
}
usage_error "'--bogus' is not an option of --from-midi" --from-midi tune.mid --bogus -o bogus.vsl
usage_error "'--score' is not an option of --to-midi" --to-midi tune.vsl --score
usage_error "'extra.mid' is not an option of --from-midi" --from-midi tune.mid extra.mid
usage_error "--voices needs a value" --from-midi tune.mid --voices
usage_error "--from-midi and --to-midi take one song, once" --from-midi tune.mid --from-midi tune.mid
usage_error "--channels takes numbers 1 to 16 separated by commas, not '1,,2'" --from-midi tune.mid --channels 1,,2
usage_error "--patch takes CHANNEL=VALUE pairs separated by commas, not '1'" --from-midi tune.mid --patch 1
ls two.vsl kazoo.vsl zero.vsl track2.vsl bogus.vsl .*.vsl.* 2>/dev/null && fail "a failed import left a file"

# The track, one voice for the chord's channel and a patch of our choice.
"$compose" --from-midi tune.mid --tracks 1 --voices 1=1 --patch 1=bell --score -o one.vsc 2> err.txt || fail "the options were refused"
grep -q '^tune.mid: MIDI channel 1: 2 voices at once, 1 taken: 1 note dropped (0.50 s)$' err.txt || fail "no word of the dropped note"
grep -q '^instrument 1 bell  # MIDI channel 1, voice 1' one.vsc && grep -q '^channels 1$' one.vsc || fail "not one bell: $(cat one.vsc)"

# No output replaces its input, even by another name for it.
ln -s tune.mid link.mid
if "$compose" --from-midi tune.mid -o link.mid 2> err.txt; then fail "the input was replaced"; fi
cmp -s tune.mid link.mid || fail "the input changed"

# To MIDI and back.
"$compose" --to-midi tune.vsl -o back.mid 2> err.txt || fail "--to-midi failed"
"$compose" --from-midi back.mid --score -o back.vsc 2> err.txt || fail "the export does not import"
grep -q '^1: .* E4 .* G4 end' back.vsc && grep -q '^2: .* C4 ' back.vsc || fail "the notes did not come back: $(cat back.vsc)"
# A piece too long for one song: 4000 notes of one part, each an eighth
# (60 ticks of 480 at 120 a minute) after an eighth's rest, 500 s.
python3 - <<'PY'
import struct
body = bytearray()
for k in range(4000):
    body += bytes([60, 0x90, 60 + k % 12, 100, 60, 60 + k % 12, 0])
body += bytes([0, 0xFF, 0x2F, 0])
with open("long.mid", "wb") as f:
    f.write(b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + b"MTrk" + struct.pack(">I", len(body)) + body)
PY
"$compose" --from-midi long.mid -o thin.vsl 2> err.txt || fail "the long piece was refused"
grep -q "^long.mid: the piece does not fit one song: MIDI channel 1, voice 1 (track 1) needs [0-9]* rows, a song of 1 channel holds 16383, and runs out of them at [0-9.]* s of the piece's 500.00 s; --split writes every note as consecutive songs, cut at bar lines$" err.txt ||
  fail "the row limit is not said in the piece's terms"
"$compose" --from-midi long.mid --split 2> err.txt > out.txt || fail "--split failed"
grep -q "^long.mid: .*; written as 2 songs, cut at bar lines$" err.txt || fail "the split is not said"
grep -q '^wrote long1.vsl: 1 channel, [0-9]* rows, [0-9.]* s, bars 1 to [0-9]* from 0.00 s$' out.txt &&
  grep -q '^wrote long2.vsl: 1 channel, [0-9]* rows, [0-9.]* s, bars [0-9]* to 250 from [0-9.]* s$' out.txt ||
  fail "the songs written are not said: $(cat out.txt)"
[ -f long1.vsl ] && [ -f long2.vsl ] && [ ! -e long3.vsl ] && [ ! -e long.vsl ] || fail "not long1.vsl and long2.vsl: $(ls)"
# The parts' notes, once each: every one of the piece's 4000.
notes=0
for part in long1.vsl long2.vsl; do
  "$compose" --to-midi $part -o part.mid 2> err.txt || fail "$part does not export"
  "$compose" --from-midi part.mid --score -o part.vsc 2> err.txt || fail "$part does not import back"
  n=$(grep '^1:' part.vsc | sed 's/  #.*//' | tr ' ' '\n' | grep -c '^[A-G]#*[0-9]$')
  notes=$((notes + n))
done
[ "$notes" -eq 4000 ] || fail "the songs play $notes notes of 4000"
# With --score, the songs' scores, which compile to the same songs.
"$compose" --from-midi long.mid --split --score 2> err.txt > out.txt || fail "--split --score failed"
for k in 1 2; do
  "$compose" long$k.vsc -o compiled$k.vsl 2> err.txt > /dev/null || fail "long$k.vsc does not compile"
  cmp -s compiled$k.vsl long$k.vsl || fail "long$k.vsc is not the score of long$k.vsl"
done
# No output replaces anything but a song: a link at the second name stops
# the whole set before any is written; nor the input under a numbered name.
rm -f long1.vsl long2.vsl
ln -s tune.mid long2.vsl
if "$compose" --from-midi long.mid --split 2> err.txt > out.txt; then fail "a link was written through"; fi
grep -q '^long2.vsl: ' err.txt || fail "the link is not named: $(cat err.txt)"
[ ! -e long1.vsl ] && cmp -s tune.mid long2.vsl || fail "a song was written beside the link, or the link replaced"
rm long2.vsl
cp long.mid part2.mid
if "$compose" --from-midi part2.mid -o part.mid --split 2> err.txt; then fail "the input was replaced by a part"; fi
cmp -s long.mid part2.mid && [ ! -e part1.mid ] || fail "the input changed, or a part was written"
echo "vorsel-compose: MIDI files import and export; errors write nothing"
