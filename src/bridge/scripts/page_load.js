// Tells the native side that a top-level document has loaded. The notice is
// never answered.
if (window.__BRIDGE_INVOKE__) {
  window.__BRIDGE_INVOKE__('__initialized', { url: window.location.href });
}
