// SPDX-License-Identifier: LGPL-2.1-or-later
// A worker that runs a module once, with a command line: the machine's
// (vorsel-worker.js), or vorsel-compose's (vorsel-worker.js?compose).
//   {type: 'run', wasm, buffers, files, args}     the program on the page
//   {type: 'export', wasm, files, args, outputs}  a run of its own (the
//                                                 headless runner, the MIDI
//                                                 import); the files it
//                                                 wrote are posted back
// wasm: the module's bytes, which the page fetched (and counted for its
// progress); files: [{name, bytes}] for the C: drive's song directory, the
// current directory of the run. A module that does not start is posted
// back as {type: 'failed', message}.
'use strict';
const compose = location.search === '?compose';
importScripts('vorsel-link.js', compose ? 'vorsel-compose.js' : 'vorsel-machine.js');
const createModule = compose ? createVorselCompose : createVorselMachine;

const messages = [];

onmessage = async ({data}) => {
  onmessage = null;  // one run per worker
  if (data.buffers) self.vorselLink = new VorselLink(data.buffers);
  let module;
  try {
    module = await createModule({
      wasmBinary: data.wasm,
      print: (text) => messages.push(text),
      printErr: (text) => { messages.push(text); postMessage({type: 'stderr', a: text}); },
    });
  } catch (error) {
    postMessage({type: 'failed', message: String(error.message || error)});
    return;
  }
  module.FS.mkdir(VorselLink.SONG_DIRECTORY);
  for (const file of data.files) module.FS.writeFile(VorselLink.SONG_DIRECTORY + '/' + file.name, new Uint8Array(file.bytes));
  module.FS.chdir(VorselLink.SONG_DIRECTORY);
  postMessage({type: 'started'});
  const startedAt = performance.now();
  module.callMain(data.args);
  if (data.type !== 'export') return;
  const outputs = {};
  for (const path of data.outputs) {
    if (module.FS.analyzePath(path).exists) outputs[path] = module.FS.readFile(path);
  }
  postMessage({type: 'exported', outputs, messages, ms: performance.now() - startedAt},
              Object.values(outputs).map((bytes) => bytes.buffer));
};
