// SPDX-License-Identifier: LGPL-2.1-or-later
// The memory the page, the machine's worker and the audio worklet share
// (SharedArrayBuffers: the page must be cross-origin isolated). Loaded by
// all three; each uses its own side.
//
//   control  Int32 words: see CONTROL; the clock's start as a Float64
//   input    page -> worker: records of eight Int32 words (page_link.h)
//   frame    worker -> page: 640x480 RGBA, under a sequence lock, with the
//            sequence number that last wrote each row
//   audio    worker -> worklet: records of four Float64: time_us, kind,
//            register, value
//   file     page -> worker: one file at a time: state, open flag, name
//            length, data length, then the name (UTF-8) and the data
'use strict';

globalThis.VorselLink = class VorselLink {
  static WIDTH = 640;
  static HEIGHT = 480;
  static INPUT_RECORDS = 4096;        // a power of two
  static AUDIO_RECORDS = 1 << 16;     // a power of two
  static FILE_BYTES = 4 << 20;        // the largest file the page adds
  static CONTROL = {sleep: 0, frameSequence: 1, inputHead: 2, inputTail: 3, audioHead: 4, audioTail: 5,
                    audioDropped: 6, fileState: 7, clockStart: 8 /* Float64 at byte 32 */};
  static INPUT = {move: 1, button: 2, key: 3, nextCore: 4, nextCard: 5};

  static createBuffers() {
    const L = VorselLink;
    return {
      control: new SharedArrayBuffer(64 * 4),
      input: new SharedArrayBuffer(L.INPUT_RECORDS * 32),
      frame: new SharedArrayBuffer(L.WIDTH * L.HEIGHT * 4),
      rows: new SharedArrayBuffer(L.HEIGHT * 4),
      audio: new SharedArrayBuffer(L.AUDIO_RECORDS * 32),
      file: new SharedArrayBuffer(16 + 1024 + L.FILE_BYTES),
    };
  }

  constructor(buffers) {
    this.buffers = buffers;
    this.control = new Int32Array(buffers.control);
    this.clock = new Float64Array(buffers.control, 32, 1);
    this.input = new Int32Array(buffers.input);
    this.inputBytes = new Uint8Array(buffers.input);
    this.frame = new Uint8Array(buffers.frame);
    this.frameWords = new Uint32Array(buffers.frame);
    this.rowSequence = new Int32Array(buffers.rows);
    this.audio = new Float64Array(buffers.audio);
    this.fileHeader = new Int32Array(buffers.file, 0, 4);
    this.fileBytes = new Uint8Array(buffers.file, 16);
  }

  // ---- the page
  pushInput(kind, x = 0, y = 0, flags = 0, key = '') {
    const C = VorselLink.CONTROL, mask = VorselLink.INPUT_RECORDS - 1;
    const tail = Atomics.load(this.control, C.inputTail);
    if (tail - Atomics.load(this.control, C.inputHead) > mask) return false;  // full: the worker is stuck
    const at = (tail & mask) * 8;
    this.input.fill(0, at, at + 8);
    this.input[at] = kind, this.input[at + 1] = x, this.input[at + 2] = y, this.input[at + 3] = flags;
    const name = new TextEncoder().encode(key).subarray(0, 15);
    this.inputBytes.set(name, (at + 4) * 4);
    Atomics.store(this.control, C.inputTail, tail + 1);
    return true;
  }

  // A file for the worker; false while the previous one is not yet taken.
  offerFile(name, bytes, open) {
    const C = VorselLink.CONTROL;
    if (Atomics.load(this.control, C.fileState) !== 0) return false;
    const encoded = new TextEncoder().encode(name).subarray(0, 1024);
    this.fileHeader[1] = open ? 1 : 0, this.fileHeader[2] = encoded.length, this.fileHeader[3] = bytes.length;
    this.fileBytes.set(encoded, 0);
    this.fileBytes.set(bytes, 1024);
    Atomics.store(this.control, C.fileState, 1);
    return true;
  }

  // Copies the rows written since frame lastSequence into rgba. Returns the
  // sequence now shown and the rows copied ({sequence, first, end}), or null
  // when nothing is new or the worker was writing (the rows are copied again
  // next time).
  takeFrame(rgba, lastSequence) {
    const C = VorselLink.CONTROL, W = VorselLink.WIDTH * 4;
    const sequence = Atomics.load(this.control, C.frameSequence);
    if (sequence === lastSequence || (sequence & 1)) return null;
    let first = VorselLink.HEIGHT, end = 0;
    for (let row = 0; row < VorselLink.HEIGHT; ++row) {
      if (this.rowSequence[row] <= lastSequence) continue;
      rgba.set(this.frame.subarray(row * W, (row + 1) * W), row * W);
      first = Math.min(first, row), end = row + 1;
    }
    return Atomics.load(this.control, C.frameSequence) === sequence ? {sequence, first, end} : null;
  }

  // ---- the machine's worker
  sleep(ms) { Atomics.wait(this.control, VorselLink.CONTROL.sleep, 0, ms); }
  setClockStart(us) { this.clock[0] = us; }

  peekInput(heap32, index) {
    const C = VorselLink.CONTROL;
    const head = Atomics.load(this.control, C.inputHead);
    if (head === Atomics.load(this.control, C.inputTail)) return false;
    const at = (head & (VorselLink.INPUT_RECORDS - 1)) * 8;
    for (let i = 0; i < 8; ++i) heap32[index + i] = this.input[at + i];
    return true;
  }
  popInput() { Atomics.add(this.control, VorselLink.CONTROL.inputHead, 1); }

  // Writes an offered file into the C: drive's song directory, under a name
  // of its own when one is taken there; returns its path when the page asks
  // for it to be opened, else ''.
  takeFiles(FS) {
    const C = VorselLink.CONTROL;
    if (Atomics.load(this.control, C.fileState) !== 1) return '';
    const open = this.fileHeader[1] === 1;
    const name = new TextDecoder().decode(this.fileBytes.slice(0, this.fileHeader[2]));
    const data = this.fileBytes.slice(1024, 1024 + this.fileHeader[3]);
    Atomics.store(this.control, C.fileState, 0);
    const path = VorselLink.freePath(FS, VorselLink.SONG_DIRECTORY, name, data);
    return open ? path : '';
  }

  // The first of NAME.EXT, NAME (2).EXT, ... not taken; a file with the same
  // bytes already there is that file.
  static freePath(FS, directory, name, data) {
    const dot = name.lastIndexOf('.');
    const stem = dot > 0 ? name.slice(0, dot) : name, extension = dot > 0 ? name.slice(dot) : '';
    for (let n = 1; ; ++n) {
      const path = directory + '/' + (n === 1 ? name : `${stem} (${n})${extension}`);
      if (!FS.analyzePath(path).exists) {
        FS.writeFile(path, data);
        return path;
      }
      const existing = FS.readFile(path);
      if (existing.length === data.length && existing.every((b, i) => b === data[i])) return path;
    }
  }

  beginFrame() { Atomics.add(this.control, VorselLink.CONTROL.frameSequence, 1); }
  endFrame() { Atomics.add(this.control, VorselLink.CONTROL.frameSequence, 1); }

  // Rows first to end - 1 of an ARGB picture of height rows (480, or the
  // text screen's 400): target row t shows picture row t * height / 480.
  publishFrame(heapU32, index, height, first, end) {
    const W = VorselLink.WIDTH, H = VorselLink.HEIGHT, out = this.frameWords;
    const from = Math.ceil(first * H / height), to = Math.ceil(end * H / height);
    const sequence = Atomics.load(this.control, VorselLink.CONTROL.frameSequence);
    for (let t = from; t < to; ++t) {
      this.rowSequence[t] = sequence;
      const source = index + Math.floor(t * height / H) * W;
      for (let x = 0, o = t * W; x < W; ++x) {
        const argb = heapU32[source + x];
        // ARGB to the bytes R, G, B, A of a little-endian word.
        out[o + x] = (argb & 0xFF00FF00) | ((argb >>> 16) & 0xFF) | ((argb & 0xFF) << 16);
      }
    }
  }

  queueAudio(time, kind, reg, value) {
    const C = VorselLink.CONTROL, mask = VorselLink.AUDIO_RECORDS - 1;
    const tail = Atomics.load(this.control, C.audioTail);
    if (tail - Atomics.load(this.control, C.audioHead) > mask) {
      Atomics.add(this.control, C.audioDropped, 1);
      return;
    }
    const at = (tail & mask) * 4;
    this.audio[at] = time, this.audio[at + 1] = kind, this.audio[at + 2] = reg, this.audio[at + 3] = value;
    Atomics.store(this.control, C.audioTail, tail + 1);
  }

  // ---- the audio worklet
  clockStart() { return this.clock[0]; }
  // Calls take(time, kind, reg, value) for each queued event, oldest first.
  takeAudio(take) {
    const C = VorselLink.CONTROL, mask = VorselLink.AUDIO_RECORDS - 1;
    let head = Atomics.load(this.control, C.audioHead);
    const tail = Atomics.load(this.control, C.audioTail);
    for (; head !== tail; ++head) {
      const at = (head & mask) * 4;
      take(this.audio[at], this.audio[at + 1], this.audio[at + 2], this.audio[at + 3]);
    }
    Atomics.store(this.control, C.audioHead, head);
  }
};

VorselLink.SONG_DIRECTORY = '/SONGS';
