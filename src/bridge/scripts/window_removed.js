// A window has gone: it leaves this document's list of open windows.
(() => {
  const metadata = window.__BRIDGE_METADATA__;
  if (!metadata || !Array.isArray(metadata.__windows)) return;
  const at = metadata.__windows.findIndex((entry) => entry && entry.label === {{label}});
  if (at >= 0) metadata.__windows.splice(at, 1);
})();
