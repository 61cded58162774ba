// Removes the page listener with the given id from an event's array.
(() => {
  const store = window[{{listeners_object_name}}];
  const listeners = store && store[{{event}}];
  if (!listeners) return;
  const at = listeners.findIndex((listener) => listener.id === {{id}});
  if (at >= 0) listeners.splice(at, 1);
})();
