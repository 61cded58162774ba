// Delivers one event to this document's listeners, if it has the
// delivery function at all.
(() => {
  const dispatch = window[{{dispatch_function_name}}];
  if (typeof dispatch === 'function') {
    dispatch({ event: {{event}}, windowLabel: {{source_label}}, payload: {{payload}} });
  }
})();
