// SPDX-License-Identifier: LGPL-2.1-or-later
// The page's start: its service worker (vorsel-sw.js) caches the page, so
// that it reloads offline and can be installed, and gives it the headers of
// cross-origin isolation where its server sends none (a static host), for
// which the page reloads once. Only an isolated page, which may share memory
// with its worker and worklet, loads the player's scripts.
'use strict';

(async () => {
  const message = document.getElementById('message');
  const say = (text, failure) => {
    message.textContent = text;
    message.classList.toggle('failure', failure);
  };
  let registered = null;
  if ('serviceWorker' in navigator && isSecureContext) {
    registered = navigator.serviceWorker.register('vorsel-sw.js').catch(() => null);
  }
  if (globalThis.crossOriginIsolated) {
    sessionStorage.removeItem('vorsel-isolating');
    for (const name of ['vorsel-link.js', 'vorsel-store.js', 'vorsel-page.js']) {
      document.body.append(Object.assign(document.createElement('script'), {src: name, async: false}));
    }
    return;
  }
  if (!sessionStorage.getItem('vorsel-isolating') && registered && await registered) {
    say('Setting the page up for this host…', false);
    await navigator.serviceWorker.ready;
    sessionStorage.setItem('vorsel-isolating', '1');
    location.reload();
    return;
  }
  sessionStorage.removeItem('vorsel-isolating');
  say('This page needs cross-origin isolation (COOP and COEP headers), which its service worker could not give it ' +
      'here: serve it with make web-serve, or from https.', true);
})();
