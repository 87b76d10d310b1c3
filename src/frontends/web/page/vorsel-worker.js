// SPDX-License-Identifier: LGPL-2.1-or-later
// A worker that runs a module with a command line: the machine's
// (vorsel-worker.js), or vorsel-compose's (vorsel-worker.js?compose).
//   {type: 'run', wasm, buffers, files, args}     the program on the page,
//                                                 the worker's one run
//   {type: 'export', wasm, files, args, outputs}  a run of its own (the
//                                                 headless runner, the MIDI
//                                                 import); the files it
//                                                 wrote are posted back:
//                                                 outputs' paths, or without
//                                                 outputs every file it
//                                                 wrote into the directory.
//                                                 The page may hand the
//                                                 worker the next export
//                                                 then: each run is a new
//                                                 instance of the module,
//                                                 with its own memory and
//                                                 file system, so one run
//                                                 sees nothing of another;
//                                                 kept, the worker spares
//                                                 the next its start (its
//                                                 thread, the scripts'
//                                                 loading and compiling)
// wasm: the module, which the page fetched (counting its bytes for its
// progress) and compiled once for every worker; files: [{name, bytes}] for the C: drive's song directory, the
// current directory of the run. A module that does not start is posted
// back as {type: 'failed', message}.
'use strict';
const compose = location.search === '?compose';
importScripts('vorsel-link.js', compose ? 'vorsel-compose.js' : 'vorsel-machine.js');
const createModule = compose ? createVorselCompose : createVorselMachine;

// The file system in memory grows a file of more than 1 MB by an eighth at a
// time, each time into a new array with the whole file copied: a minute of
// WAV (10 MB) so takes some twenty arrays, 87 MB allocated and 77 MB copied.
// Doubled instead, it takes four more (31 MB, 15 MB), the same bytes.
function growByDoubling(memfs) {
  const grow = memfs.expandFileStorage;
  memfs.expandFileStorage = (node, capacity) => {
    const held = node.contents ? node.contents.length : 0;
    grow.call(memfs, node, capacity > held ? Math.max(capacity, 2 * held) : capacity);
  };
}

onmessage = async ({data}) => {
  // The program on the page runs once; an export waits for the page's next.
  if (data.type !== 'export') onmessage = null;
  const messages = [];
  if (data.buffers) self.vorselLink = new VorselLink(data.buffers);
  let module;
  try {
    module = await createModule({
      instantiateWasm: (imports, instantiated) => {
        WebAssembly.instantiate(data.wasm, imports).then((instance) => instantiated(instance, data.wasm),
                                                         (error) => postMessage({type: 'failed', message: String(error)}));
        return {};
      },
      print: (text) => messages.push(text),
      printErr: (text) => { messages.push(text); postMessage({type: 'stderr', a: text}); },
    });
  } catch (error) {
    postMessage({type: 'failed', message: String(error.message || error)});
    return;
  }
  growByDoubling(module.FS.filesystems.MEMFS);
  module.FS.mkdir(VorselLink.SONG_DIRECTORY);
  for (const file of data.files) module.FS.writeFile(VorselLink.SONG_DIRECTORY + '/' + file.name, new Uint8Array(file.bytes));
  module.FS.chdir(VorselLink.SONG_DIRECTORY);
  postMessage({type: 'started'});
  const startedAt = performance.now();
  module.callMain(data.args);
  if (data.type !== 'export') return;
  // Each file's bytes as the file system holds them, handed over, not
  // copied: the page's Blob is their one copy.
  const outputs = {};
  const given = new Set(data.files.map((file) => file.name));
  const written = data.outputs ||
    module.FS.readdir('.').filter((name) => !given.has(name) && module.FS.isFile(module.FS.stat(name).mode));
  for (const path of written) {
    if (!module.FS.analyzePath(path).exists) continue;
    const node = module.FS.lookupPath(path).node;
    outputs[path] = node.contents ? new Uint8Array(node.contents.buffer, node.contents.byteOffset, node.usedBytes)
                                  : new Uint8Array(0);
  }
  postMessage({type: 'exported', outputs, messages, ms: performance.now() - startedAt},
              [...new Set(Object.values(outputs).map((bytes) => bytes.buffer))]);
};
