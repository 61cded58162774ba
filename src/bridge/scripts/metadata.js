// Defines __BRIDGE_METADATA__: the windows that existed when this window was
// made, this one included, and the label of this one.
Object.defineProperty(window, '__BRIDGE_METADATA__', {
  value: {
    __windows: {{windows}},
    __currentWindow: { label: {{current_label}} },
  },
});
