// Page events: the function the native side calls with each event it
// delivers. It hands the event to the listeners registered for its name,
// newest first, skipping those bound to another window than the event's
// source; each listener sees its own id in the record. A listener that
// throws, or whose handler is gone (its callback was never made in this
// document), costs one console error and never the delivery to the others.
(() => {
  if (window.location !== window.parent.location) return;
  const listenersName = {{listeners_object_name}};
  Object.defineProperty(window, {{dispatch_function_name}}, {
    value: (record) => {
      const store = window[listenersName];
      const listeners = store && store[record.event];
      if (!listeners) return;
      for (let i = listeners.length - 1; i >= 0; i -= 1) {
        const listener = listeners[i];
        if (!listener) continue;
        if (listener.windowLabel === null || record.windowLabel === null || listener.windowLabel === record.windowLabel) {
          record.id = listener.id;
          try {
            if (typeof listener.handler !== 'function') {
              throw new TypeError('the listener has no handler function in this document');
            }
            listener.handler(record);
          } catch (error) {
            console.error(`event ${JSON.stringify(record.event)}: listener ${listener.id} failed:`, error);
          }
        }
      }
    },
  });
})();
