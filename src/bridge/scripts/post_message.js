// Defines __BRIDGE_POST_MESSAGE__: serialises one bridge message and hands
// the text to the host's channel. Maps become plain objects on the way, so a
// page may pass either.
Object.defineProperty(window, '__BRIDGE_POST_MESSAGE__', {
  value: (message) => {
    const text = JSON.stringify(message, (_key, value) =>
      value instanceof Map ? Object.fromEntries(value) : value);
    window.ipc.postMessage(text);
  },
});
