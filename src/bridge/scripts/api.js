// The page-side API object, injected only when the settings ask for a global
// one: a frozen set of entry points that forward to the bridge's own.
Object.defineProperty(window, '__TIRVON__', {
  value: Object.freeze({
    invoke: (command, args) => window.__BRIDGE_INVOKE__(command, args),
    transformCallback: (callback, once) => window.__BRIDGE__.transformCallback(callback, once),
    convertFileSrc: (path, protocol) => window.__BRIDGE__.convertFileSrc(path, protocol),
  }),
});
