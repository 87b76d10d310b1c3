// SPDX-License-Identifier: LGPL-2.1-or-later
// The song's first notes from an I/O log, and whether a recording sounds
// them at their pitches.
'use strict';

const kOplClockHz = 49716;  // the OPL2's sample rate: 14.31818 MHz / 288
const kNames = ['C', 'C#', 'D', 'D#', 'E', 'F', 'F#', 'G', 'G#', 'A', 'A#', 'B'];

// The nearest equal-tempered note (A4 = 440 Hz), as a name.
function noteName(hz) {
  const n = Math.round(12 * Math.log2(hz / 440)) + 57;
  return `${kNames[((n % 12) + 12) % 12]}${Math.floor(n / 12)}`;
}

// The first count key-ons of a log (time,device,register,value rows): each
// channel's frequency number and block as its A and B registers give them.
function firstKeyOns(csv, count) {
  const low = new Array(9).fill(0);
  const notes = [];
  for (const row of csv.trim().split('\n')) {
    const [time, device, register, value] = row.split(',');
    if (device !== 'fm') continue;
    const reg = parseInt(register, 16), v = parseInt(value, 16);
    if (reg >= 0xA0 && reg <= 0xA8) low[reg - 0xA0] = v;
    if (reg >= 0xB0 && reg <= 0xB8 && (v & 0x20)) {
      const fnum = ((v & 3) << 8) | low[reg - 0xB0], block = (v >> 2) & 7;
      const hz = fnum * kOplClockHz / 2 ** (20 - block);
      notes.push({timeS: Number(time), hz, name: noteName(hz)});
      if (notes.length === count) break;
    }
  }
  return notes;
}

// Power of the frequency hz in a Hann-windowed stretch (Goertzel).
function power(samples, from, length, rate, hz) {
  const w = 2 * Math.PI * hz / rate, c = 2 * Math.cos(w);
  let s1 = 0, s2 = 0;
  for (let i = 0; i < length; ++i) {
    const hann = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / (length - 1));
    const s = (samples[from + i] || 0) * hann + c * s1 - s2;
    s2 = s1, s1 = s;
  }
  return s1 * s1 + s2 * s2 - c * s1 * s2;
}

// For each note, in order: the first half-second of the recording, after
// the previous note's, in which its pitch stands out tenfold in power from
// the semitones on either side. The search does not rely on where the notes
// fall in time, which the browser's audio thread may shift.
function pitchFound(samples, rate, notes) {
  const length = Math.round(0.5 * rate), hop = Math.round(0.05 * rate);
  let from = 0;
  return notes.map((note) => {
    const result = {hz: note.hz, name: note.name, found: false, atS: null};
    for (let at = from; at + length <= samples.length; at += hop) {
      const here = power(samples, at, length, rate, note.hz);
      const beside = Math.max(power(samples, at, length, rate, note.hz * 2 ** (1 / 12)),
                              power(samples, at, length, rate, note.hz * 2 ** (-1 / 12)));
      if (here > 10 * beside && here > 0) {
        result.found = true, result.atS = at / rate;
        from = at + hop;
        break;
      }
    }
    return result;
  });
}

module.exports = {firstKeyOns, pitchFound, noteName};
