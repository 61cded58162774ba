// Which of the engine's own page behaviours the bridge has taken over in
// this document: alert, confirm, prompt, Notification and print, links that
// open a new window, and drag regions. The bridge takes them over only where
// its calls are answered; the report carries the answer to a plain call, so
// the test can hold the two decisions side by side. Native dialogs are never
// opened: confirm and alert are called only when they are the bridge's.
(() => {
  const { report, settle, until, answers, onLoad } = window.__checks;
  if (window.top !== window) return;

  // Callbacks that exist at document start belong to the bridge's own calls.
  const early = Object.getOwnPropertyNames(window).filter((name) => /^_\d+$/.test(name)).length;
  const names = ['alert', 'confirm', 'prompt', 'Notification', 'print'];
  const native = Object.fromEntries(names.map((name) => [name, typeof window[name] === 'function'
    && Function.prototype.toString.call(window[name]).includes('[native code]')]));
  // The engine's own objects, when the driver kept them before the bridge ran.
  const kept = window.__engineOwn;
  const same = kept ? Object.fromEntries(names.map((name) => [name, window[name] === kept[name]])) : null;
  let readonly = null;
  let permission = null;
  if (window.Notification) {
    try {
      window.Notification.permission = 'granted';
    } catch (error) {
      readonly = `${error.constructor.name}: ${error.message}`;
    }
    permission = window.Notification.permission;
  }

  // A click inside a link, and what a listener after the bridge's sees of
  // it; that listener cancels the click so that the page stays.
  const click = async (setUp) => {
    const link = document.createElement('a');
    link.href = 'https://example.com/elsewhere';
    const inner = document.createElement('span');
    inner.textContent = 'elsewhere';
    link.appendChild(inner);
    const undo = setUp(link);
    document.body.appendChild(link);
    let seenPrevented = null;
    const later = (event) => {
      seenPrevented = event.defaultPrevented;
      event.preventDefault();
    };
    window.addEventListener('click', later);
    const before = answers.length;
    inner.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));
    window.removeEventListener('click', later);
    if (seenPrevented) await until(() => answers.length > before);
    link.remove();
    if (undo) undo();
    return { seenPrevented, answers: answers.slice(before).map(([, value]) => value) };
  };

  onLoad(async () => {
    const results = { early, native, same, readonly, permission };
    results.command = await settle(window.__BRIDGE_INVOKE__('probe'));
    results.links = {
      target: await click((link) => {
        link.target = '_blank';
      }),
      base: await click(() => {
        const base = document.createElement('base');
        base.target = '_blank';
        document.head.appendChild(base);
        return () => base.remove();
      }),
      self: await click((link) => {
        link.target = '_self';
      }),
    };

    // A mousedown on a drag region: the bridge's listener stops it.
    const region = document.createElement('div');
    region.setAttribute('data-window-drag-region', '');
    document.body.appendChild(region);
    let dragSeen = false;
    const seeDrag = () => {
      dragSeen = true;
    };
    window.addEventListener('mousedown', seeDrag);
    region.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, cancelable: true, button: 0, detail: 1 }));
    window.removeEventListener('mousedown', seeDrag);
    region.remove();
    results.dragSeen = dragSeen;

    if (!native.confirm) {
      const asked = window.confirm('Excluir o pedido?');
      results.confirmIsPromise = asked instanceof Promise;
      results.confirm = await settle(asked);
    }
    if (!native.alert) {
      const before = answers.length;
      results.alertReturned = window.alert('Pedido salvo') === undefined ? 'undefined' : 'value';
      await until(() => answers.length > before);
      results.alert = answers.slice(before).map(([, value]) => value);
    }
    report('replacements', results);
  });
})();
