// Defines __BRIDGE_PATTERN__: how this document sends bridge messages,
// frozen all the way down.
(() => {
  const freezeDeep = (value) => {
    for (const member of Object.values(value)) {
      if (member !== null && typeof member === 'object') freezeDeep(member);
    }
    return Object.freeze(value);
  };
  Object.defineProperty(window, '__BRIDGE_PATTERN__', { value: freezeDeep({{pattern}}) });
})();
