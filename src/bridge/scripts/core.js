// The bridge's page side in the top-level document: callbacks, calls with
// their queue, file URLs, and, in documents whose calls the native side
// answers, the browser behaviours that go through it (links that open a new
// window, drag regions, notifications, alert, confirm and, on Mac engines,
// print).
(() => {
  if (window.location !== window.parent.location) return;

  const osName = {{os_name}};
  const localScheme = {{local_scheme}};
  // The application's own origin, or null; and the remote scopes that name
  // this window, as { scheme (null: any), domain }.
  const localOrigin = {{local_origin}};
  const remoteOrigins = {{remote_origins}};
  // Module calls carry this name in "cmd"; the native side reads the module
  // from __bridgeModule and the command from "message".
  const moduleCommand = '__module';

  if (!window.__BRIDGE__) Object.defineProperty(window, '__BRIDGE__', { value: {} });
  const bridge = window.__BRIDGE__;

  bridge.transformCallback = function transformCallback(callback, once = false) {
    const identifier = window.crypto.getRandomValues(new Uint32Array(1))[0];
    const property = `_${identifier}`;
    Object.defineProperty(window, property, {
      value: (result) => {
        if (once) Reflect.deleteProperty(window, property);
        return callback && callback(result);
      },
      writable: false,
      configurable: true,
    });
    return identifier;
  };

  bridge.convertFileSrc = function convertFileSrc(filePath, protocol = 'asset') {
    const path = encodeURIComponent(filePath);
    // Engines that cannot answer https themselves serve a custom scheme.
    return osName === 'windows'
      ? `${localScheme}://${protocol}.localhost/${path}`
      : `${protocol}://localhost/${path}`;
  };

  // Calls made before __BRIDGE_IPC__ exists wait here, in order; the first
  // one starts a poll that sends them all as soon as it appears.
  const waiting = [];
  let poll = null;
  const send = (message) => {
    if (window.__BRIDGE_IPC__) {
      window.__BRIDGE_IPC__(message);
      return;
    }
    waiting.push(message);
    if (poll !== null) return;
    poll = setInterval(() => {
      if (!window.__BRIDGE_IPC__) return;
      clearInterval(poll);
      for (const queued of waiting.splice(0)) window.__BRIDGE_IPC__(queued);
    }, 50);
  };

  const isObject = (value) => value !== null && typeof value === 'object';

  window.__BRIDGE_INVOKE__ = function invoke(command, args = {}) {
    return new Promise((resolve, reject) => {
      // Checked before any callback exists, so a refused call leaves none behind.
      let message;
      if (typeof command === 'string' && isObject(args)) {
        message = args;
        message.cmd = command;
      } else if (isObject(command)) {
        message = command;
      } else {
        reject(new Error('Invalid argument type.'));
        return;
      }
      // One-shot, and each removes the other: the page sees exactly one answer.
      const callback = bridge.transformCallback((value) => {
        Reflect.deleteProperty(window, `_${error}`);
        resolve(value);
      }, true);
      const error = bridge.transformCallback((value) => {
        Reflect.deleteProperty(window, `_${callback}`);
        reject(value);
      }, true);
      send({ ...message, callback, error });
    });
  };

  const callModule = (module, message) =>
    window.__BRIDGE_INVOKE__(moduleCommand, { __bridgeModule: module, message });

  // The behaviours below go through the bridge, so they belong only where
  // the native side answers: documents of the local origin and those a
  // remote scope names. Anywhere else every call is refused, and a confirm
  // that returns a promise, which is truthy, would read as yes; those
  // documents keep the engine's own dialogs, notifications and links.
  // Locality is read from the document's URL as the native side reads it,
  // not from location.origin, which an about:blank document inherits.
  // Read with string operations rather than regular expressions: this runs
  // in every document, and the first regular expression a document runs
  // makes the engine bring in its whole pattern compiler.
  const isLetter = (c) => (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  const isDigit = (c) => c >= '0' && c <= '9';
  const allDigits = (text) => {
    for (let i = 0; i < text.length; i += 1) if (!isDigit(text[i])) return false;
    return true;
  };
  // The scheme, in lower case, and the authority without its user
  // information (null when there is no "//"), or null for no scheme.
  const schemeAndAuthority = (href) => {
    let end = 0;
    while (end < href.length) {
      const c = href[end];
      if (!(isLetter(c) || (end > 0 && (isDigit(c) || c === '+' || c === '.' || c === '-')))) break;
      end += 1;
    }
    if (end === 0 || href[end] !== ':') return null;
    const scheme = href.slice(0, end).toLowerCase();
    if (!href.startsWith('//', end + 1)) return { scheme, authority: null };
    let stop = end + 3;
    while (stop < href.length && href[stop] !== '/' && href[stop] !== '?' && href[stop] !== '#') stop += 1;
    const authority = href.slice(end + 3, stop);
    return { scheme, authority: authority.slice(authority.indexOf('@') + 1) };
  };
  const originOf = (href) => {
    const parts = schemeAndAuthority(href);
    if (!parts) return null;
    const { scheme, authority } = parts;
    // A blob URL carries its creator's URL; only a web origin is inherited.
    if (scheme === 'blob') {
      const inner = originOf(href.slice('blob:'.length));
      return inner !== null && (inner.startsWith('http:') || inner.startsWith('https:')) ? inner : null;
    }
    if (!authority || scheme === 'file') return null;
    return `${scheme}://${authority}`;
  };
  // A scope names a domain: only special schemes have domain hosts, and an
  // IP address is never one.
  const domainSchemes = ['ftp', 'file', 'http', 'https', 'ws', 'wss'];
  const isIPv4 = (host) => {
    const pieces = host.split('.');
    return pieces.length === 4 && pieces.every((piece) => piece !== '' && allDigits(piece));
  };
  const scopeNames = (href) => {
    const parts = schemeAndAuthority(href);
    if (!parts || !parts.authority) return false;
    const { scheme, authority } = parts;
    const colon = authority.lastIndexOf(':');
    const host = colon >= 0 && allDigits(authority.slice(colon + 1)) ? authority.slice(0, colon) : authority;
    if (!domainSchemes.includes(scheme) || host === '') return false;
    if (host.startsWith('[') || isIPv4(host)) return false;
    return remoteOrigins.some((entry) => (entry.scheme === null || entry.scheme === scheme) && entry.domain === host);
  };
  const here = window.location.href;
  if (!((localOrigin !== null && originOf(here) === localOrigin) || scopeNames(here))) return;

  // Links that would open a new window go to the system's handler instead.
  const opensOutside = (href) => ['http://', 'https://', 'mailto:', 'tel:'].some((start) => href.startsWith(start));
  const watchLinks = () => {
    document.body.addEventListener('click', (event) => {
      let element = event.target;
      while (element && !(element.tagName && element.tagName.toUpperCase() === 'A')) {
        element = element.parentElement;
      }
      if (!element) return;
      const href = element.href;
      const base = document.querySelector('base');
      const target = element.target || (base ? base.target : '');
      if (typeof href === 'string' && opensOutside(href) && target === '_blank') {
        callModule('Shell', { cmd: 'open', path: href });
        event.preventDefault();
      }
    });
  };
  if (document.readyState === 'interactive' || document.readyState === 'complete') {
    watchLinks();
  } else {
    window.addEventListener('DOMContentLoaded', watchLinks, { once: true });
  }

  // Elements marked as drag regions move the window; a double click
  // maximises or restores it.
  document.addEventListener('mousedown', (event) => {
    const target = event.target;
    if (!target || typeof target.hasAttribute !== 'function') return;
    if (!target.hasAttribute('data-window-drag-region')) return;
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    const type = event.detail === 2 ? '__toggleMaximize' : 'startDragging';
    callModule('Window', { cmd: 'manage', data: { cmd: { type } } });
  });

  // Notifications are the system's own; the permission is whatever the
  // native side last said, and only it may change it.
  let permission = 'default';
  const Notification = function Notification(title, options) {
    const settings = options !== null && typeof options === 'object' ? options : {};
    callModule('Notification', { cmd: 'notification', options: { ...settings, title } });
  };
  Notification.requestPermission = () =>
    callModule('Notification', { cmd: 'requestNotificationPermission' }).then((answer) => {
      permission = answer;
      return answer;
    });
  Object.defineProperty(Notification, 'permission', {
    enumerable: true,
    get: () => permission,
    set: () => {
      throw new Error('Readonly property');
    },
  });
  window.Notification = Notification;
  callModule('Notification', { cmd: 'isNotificationPermissionGranted' }).then(
    (granted) => {
      permission = granted === true ? 'granted' : granted === false ? 'denied' : 'default';
    },
    () => {},
  );

  const text = (value) => (value === undefined ? '' : String(value));
  window.alert = function alert(message) {
    callModule('Dialog', { cmd: 'messageDialog', message: text(message) }).catch(() => {});
  };
  window.confirm = function confirm(message) {
    return callModule('Dialog', { cmd: 'confirmDialog', message: text(message) });
  };

  if (navigator.userAgent.includes('Mac')) {
    window.print = function print() {
      return callModule('Window', { cmd: 'manage', data: { cmd: { type: 'print' } } });
    };
  }
})();
