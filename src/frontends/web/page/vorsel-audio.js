// SPDX-License-Identifier: LGPL-2.1-or-later
// The page's audio worklet: the card's events, as the machine's worker
// queued them, rendered by RealtimeAudio (the window's sink) with the same
// Synth and cores, compiled to vorsel-synth.wasm. Each quantum applies every
// due event at its own sample; the worker's busy moments do not reach it.
// At the program's end the page asks for a fade: the output falls to silence
// over kFadeFrames, then stays silent until the page closes the context.
'use strict';

const kFadeFrames = 2048;      // 46 ms
const kSilentQuanta = 8;       // of silence after the fade, before 'faded'

class VorselAudio extends AudioWorkletProcessor {
  constructor(options) {
    super();
    const o = options.processorOptions;
    this.link = new VorselLink(o.buffers);
    let memory = null;
    const instance = new WebAssembly.Instance(new WebAssembly.Module(o.wasm), {
      env: {emscripten_notify_memory_growth: () => {}},
      wasi_snapshot_preview1: {proc_exit: (status) => { throw new Error('vorsel-synth exited: ' + status); }},
    });
    this.wasm = instance.exports;
    this.wasm._initialize();
    this.wasm.vorsel_audio_start(o.core, o.card, o.bufferFrames, o.latencyUs);
    this.tap = o.tap ? {frames: [], count: 0} : null;
    this.quanta = 0;
    this.fade = null;  // {done: frames faded so far, silent: quanta of silence since}
    this.port.onmessage = ({data}) => {
      if (data.type === 'fade' && !this.fade) this.fade = {done: 0, silent: 0};
    };
    this.port.postMessage({type: 'started', latencyUs: o.latencyUs});
  }

  process(inputs, outputs) {
    const w = this.wasm;
    this.link.takeAudio((time, kind, reg, value) => w.vorsel_audio_event(time, kind, reg, value));
    const [left, right] = outputs[0];
    const frames = left.length;
    const now = Date.now() * 1000 - this.link.clockStart();
    const at = w.vorsel_audio_render(frames, now);
    const samples = new Int16Array(w.memory.buffer, at, 2 * frames);
    const faded = this.fade !== null && this.applyFade(samples, frames);
    for (let i = 0; i < frames; ++i) {
      left[i] = samples[2 * i] / 32768;
      if (right) right[i] = samples[2 * i + 1] / 32768;
    }
    if (this.tap) {
      this.tap.frames.push(samples.slice());
      if (++this.tap.count === 64 || faded) this.flushTap();
    }
    if (faded) this.port.postMessage({type: 'faded'});
    // About twice a second: what the page shows and the tests read.
    if (++this.quanta % 172 === 0) {
      this.port.postMessage({type: 'stats', underruns: w.vorsel_audio_underruns(),
                             late: w.vorsel_audio_late_events(), dropped: w.vorsel_audio_dropped_events()});
    }
    return true;
  }

  // Scales the quantum down the fade's ramp, in place (the synth writes the
  // next quantum afresh); true once it has been silent for a while.
  applyFade(samples, frames) {
    const fade = this.fade;
    for (let i = 0; i < frames; ++i, ++fade.done) {
      const gain = Math.max(0, 1 - fade.done / kFadeFrames);
      samples[2 * i] = Math.round(samples[2 * i] * gain);
      samples[2 * i + 1] = Math.round(samples[2 * i + 1] * gain);
    }
    return fade.done >= kFadeFrames + frames && ++fade.silent === kSilentQuanta;
  }

  flushTap() {
    const joined = new Int16Array(this.tap.frames.reduce((n, f) => n + f.length, 0));
    let offset = 0;
    for (const f of this.tap.frames) joined.set(f, offset), offset += f.length;
    this.port.postMessage({type: 'tap', samples: joined}, [joined.buffer]);
    this.tap.frames = [], this.tap.count = 0;
  }
}

registerProcessor('vorsel-audio', VorselAudio);
