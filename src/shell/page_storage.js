// Keeps a copy of the page's browser storage with the core. The engine writes browser storage to
// disk only seconds after a change, so an application that ends abruptly (a crash, a kill, the
// power) loses the settings changed just before; the core writes its copy at once. The first page
// of each run of the application (config.restores, decided by the core as it makes the pages) puts
// the core's copy back when the engine's differs, once, and then hands the core the whole storage,
// so that both start the run alike; the other pages only report their changes. The shell wraps
// this file in one function scope and calls lqKeepStorage with its config: the run, the keys never
// kept (config.unkept) and, for the first page, the copy the core held when it started.
function lqKeepStorage(config) {
  'use strict';
  let storage;
  try {
    storage = window.localStorage;
  } catch {
    return;
  }
  if (!storage) return;
  const origin = window.location.origin;
  const proto = Storage.prototype;
  const setItem = proto.setItem;
  const removeItem = proto.removeItem;
  const clear = proto.clear;
  const getItem = proto.getItem;
  const key = proto.key;
  // The run whose copy this storage holds; the engine's own, never sent to the core.
  const RUN_KEY = '__lq_kept_run';
  // Service keys an older version left in browser storage: the pages move them to the system's
  // keyring on first read. The core keeps no copy of a secret, and putting its copy back must not
  // remove one before it has been moved.
  const SECRETS = new Set(config.unkept);
  const keptByCore = (name) => name !== RUN_KEY && !SECRETS.has(name);

  const keys = () => {
    const all = [];
    for (let i = 0; i < storage.length; i += 1) {
      const name = key.call(storage, i);
      if (name !== null && keptByCore(name)) all.push(name);
    }
    return all;
  };

  let whole = false;
  let changes = new Map();
  let scheduled = false;
  // The bridge is installed by a script of its own, which may run after this one.
  let waits = 0;
  const send = () => {
    const ipc = window.__LQ_IPC__;
    if (!ipc) {
      if (waits++ < 400) setTimeout(send, 5);
      return;
    }
    scheduled = false;
    const set = {};
    const removed = [];
    if (whole) {
      for (const name of keys()) set[name] = getItem.call(storage, name);
    } else {
      for (const [name, value] of changes) value === null ? removed.push(name) : (set[name] = value);
    }
    const message = { origin, whole, set, removed };
    whole = false;
    changes = new Map();
    ipc.invoke('keep_page_storage', { report: message }).catch((error) => console.warn('[storage] the core could not keep the settings', error));
  };
  const note = (name, value) => {
    if (name !== null && !keptByCore(name)) return;
    if (name === null) {
      whole = true;
    } else {
      changes.set(name, value);
    }
    if (!scheduled) {
      scheduled = true;
      queueMicrotask(send);
    }
  };

  const kept = config.kept && typeof config.kept[origin] === 'object' ? config.kept[origin] : null;
  if (config.restores && getItem.call(storage, RUN_KEY) !== config.run) {
    try {
      if (kept) {
        for (const name of keys()) if (!Object.prototype.hasOwnProperty.call(kept, name)) removeItem.call(storage, name);
        for (const name of Object.keys(kept)) {
          const value = kept[name];
          if (keptByCore(name) && typeof value === 'string' && getItem.call(storage, name) !== value) setItem.call(storage, name, value);
        }
      }
      setItem.call(storage, RUN_KEY, config.run);
    } catch (error) {
      console.warn('[storage] could not put the kept settings back', error);
    }
    note(null, null);
  }

  proto.setItem = function (name, value) {
    setItem.call(this, name, value);
    if (this === storage) note(String(name), getItem.call(storage, String(name)));
  };
  proto.removeItem = function (name) {
    removeItem.call(this, name);
    if (this === storage) note(String(name), null);
  };
  proto.clear = function () {
    clear.call(this);
    if (this === storage) {
      setItem.call(storage, RUN_KEY, config.run);
      note(null, null);
    }
  };
}
