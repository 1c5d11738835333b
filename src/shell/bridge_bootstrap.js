// Installs window.__LQ_IPC__ in a page of the desktop shell before the page's own scripts run.
// The shell wraps this file together with the web channel client in one function scope and calls
// lqInstallBridge with the window's values; nothing but __LQ_IPC__ reaches the page's globals.
// Calls made before the channel is up are queued and sent in order once it is.
function lqInstallBridge(config, QWebChannel) {
  'use strict';
  if (window.__LQ_IPC__) return;

  const callbacks = new Map();
  let nextCallback = 1;
  const pending = new Map();
  let nextCall = 1;
  let queued = [];
  let bridge = null;

  function send(id, command, args) {
    let json;
    try {
      json = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      const call = pending.get(id);
      pending.delete(id);
      call.reject(String(error && error.message ? error.message : error));
      return;
    }
    bridge.invoke(id, command, json);
  }

  function onAnswer(id, ok, json) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    const value = JSON.parse(json);
    if (ok) {
      call.resolve(value);
    } else {
      call.reject(value);
    }
  }

  function onCallback(id, json) {
    const fn = callbacks.get(id);
    if (fn) fn(JSON.parse(json));
  }

  function connect() {
    // The transport object appears with the page's script context; early in document creation it
    // can still be missing.
    if (typeof qt === 'undefined' || !qt.webChannelTransport) {
      setTimeout(connect, 2);
      return;
    }
    new QWebChannel(qt.webChannelTransport, (channel) => {
      bridge = channel.objects.lqBridge;
      bridge.answered.connect(onAnswer);
      bridge.called.connect(onCallback);
      // Ids start again in this document: the core forgets the listeners of the one before.
      bridge.hello();
      const waiting = queued;
      queued = null;
      for (const [id, command, args] of waiting) send(id, command, args);
    });
  }

  const api = Object.freeze({
    label: config.label,
    platform: config.platform,
    localFileBase: config.localFileBase,
    fileReadBase: config.fileReadBase,
    pathLimit: config.pathLimit,
    invoke(command, args) {
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        pending.set(id, { resolve, reject });
        if (queued) {
          queued.push([id, String(command), args]);
        } else {
          send(id, String(command), args);
        }
      });
    },
    registerCallback(fn) {
      if (typeof fn !== 'function') throw new TypeError('registerCallback needs a function');
      const id = nextCallback++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
  });
  Object.defineProperty(window, '__LQ_IPC__', { value: api, writable: false, configurable: false });
  connect();
}
