// Defines __BRIDGE_POST_MESSAGE__: serialises one bridge message and hands
// the text to the host's channel. Maps become plain objects on the way, so a
// page may pass either. Given the run's message key, it writes the key into
// the text after the page's members, in place of any the page gave: the key
// is never put on an object, so no getter, setter, toJSON or replaced global
// of the page ever has it within reach. Everything called here is taken now,
// before any page script runs.
(() => {
  const stringify = JSON.stringify;
  const fromEntries = Object.fromEntries;
  const apply = Reflect.apply;
  const slice = String.prototype.slice;
  const mapSize = Object.getOwnPropertyDescriptor(Map.prototype, 'size').get;
  const prototypeOf = Object.getPrototypeOf;
  const isArray = Array.isArray;
  const objectPrototype = Object.prototype;
  const post = window.ipc.postMessage;
  const keyMember = '__BRIDGE_KEY__';
  // A brand check: `instanceof` would ask the page's Map for its answer.
  // Plain objects and arrays, nearly every value a call carries, are told
  // apart without it: the check throws for them, and a thrown error costs
  // more than the rest of the message's serialisation. (A Map whose prototype
  // the page has set to Object.prototype or null travels as the plain object
  // it then looks like, {}.)
  const isMap = (value) => {
    if (value === null || typeof value !== 'object' || isArray(value)) return false;
    const prototype = prototypeOf(value);
    if (prototype === objectPrototype || prototype === null) return false;
    try {
      apply(mapSize, value, []);
      return true;
    } catch {
      return false;
    }
  };
  const plain = (value) => (isMap(value) ? fromEntries(value) : value);
  Object.defineProperty(window, '__BRIDGE_POST_MESSAGE__', {
    value: (message, key) => {
      let root;
      let started = false;
      const text = stringify(message, function replace(name, value) {
        if (!started) {
          started = true;
          root = plain(value);
          return root;
        }
        if (key !== undefined && this === root && name === keyMember) return undefined;
        return plain(value);
      });
      if (key === undefined) {
        post(text);
        return;
      }
      const members = typeof text === 'string' && text[0] === '{' ? apply(slice, text, [1, -1]) : '';
      post(`{${members}${members === '' ? '' : ','}"${keyMember}":${stringify(key)}}`);
    },
  });
})();
