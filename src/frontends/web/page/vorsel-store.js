// SPDX-License-Identifier: LGPL-2.1-or-later
// The songs the user added to the page, kept in the browser (IndexedDB) so
// that the next visit finds them in C:\SONGS again, until the user removes
// them. Each is {name, bytes}, in the order added; one name holds one song.
'use strict';

globalThis.VorselStore = class VorselStore {
  static open() {
    return new Promise((resolve, reject) => {
      const request = indexedDB.open('vorsel', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('songs', {keyPath: 'name'});
      request.onsuccess = () => resolve(new VorselStore(request.result));
      request.onerror = () => reject(request.error);
    });
  }

  constructor(db) { this.db = db; }

  // Runs work(store) in one transaction; resolves with its request's result.
  transact(mode, work) {
    return new Promise((resolve, reject) => {
      const transaction = this.db.transaction('songs', mode);
      const request = work(transaction.objectStore('songs'));
      transaction.oncomplete = () => resolve(request.result);
      transaction.onerror = transaction.onabort = () => reject(transaction.error);
    });
  }

  add(name, bytes) { return this.transact('readwrite', (songs) => songs.put({name, bytes, added: Date.now()})); }
  async all() {
    const songs = await this.transact('readonly', (songs) => songs.getAll());
    return songs.sort((a, b) => a.added - b.added);
  }
  clear() { return this.transact('readwrite', (songs) => songs.clear()); }
};
