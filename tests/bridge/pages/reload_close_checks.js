// A page that listens for the close request and then reloads. The listener
// belongs to the first document; the reloaded one has none, so the close
// button closes the window. window.name outlives the reload and carries
// the first document's answer to the second.
(() => {
  const { report, settle, onLoad } = window.__checks;
  if (window.top !== window) return;
  const marker = 'e2e-listened ';

  onLoad(async () => {
    if (!window.name.startsWith(marker)) {
      const handler = window.__BRIDGE__.transformCallback(() => report('heard', true));
      const answer = await settle(window.__BRIDGE_INVOKE__('__module', {
        __bridgeModule: 'Event',
        message: { cmd: 'listen', event: 'window:close-requested', windowLabel: null, handler },
      }));
      window.name = marker + JSON.stringify(answer);
      window.location.reload();
      return;
    }
    report('reloaded', JSON.parse(window.name.slice(marker.length)));
  });
})();
