// Registers one page listener for an event: the listener object and the
// event's array are made on first use, as values that cannot be replaced.
(() => {
  const listenersName = {{listeners_object_name}};
  const event = {{event}};
  if (window[listenersName] === undefined) {
    Object.defineProperty(window, listenersName, { value: Object.create(null) });
  }
  const store = window[listenersName];
  if (store[event] === undefined) Object.defineProperty(store, event, { value: [] });
  store[event].push({ id: {{id}}, windowLabel: {{window_label}}, handler: window['_{{handler}}'] });
})();
