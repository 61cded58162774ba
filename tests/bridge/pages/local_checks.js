// What a page of the application's own origin gets: answers from the native
// side, and replies of every size (the test module "Echo" sends back what it
// was given).
(() => {
  const { report, settle, onLoad } = window.__checks;
  if (window.top !== window) return;

  // Long replies come through JSON.parse; count its calls with long texts.
  let longParses = 0;
  const parse = JSON.parse;
  JSON.parse = (text, reviver) => {
    if (typeof text === 'string' && text.length > 10240) longParses += 1;
    return parse(text, reviver);
  };
  // An object whose JSON text is exactly `size` bytes, with quotes and
  // backslashes in it.
  const objectOfSize = (size) => {
    const value = { q: 'it\'s a "quote", a \\ backslash and a \\\' both', fill: '' };
    value.fill = 'y'.repeat(size - JSON.stringify(value).length);
    return value;
  };

  onLoad(async () => {
    const results = {};
    results.command = await settle(window.__BRIDGE_INVOKE__('do_something'));
    results.plugin = await settle(window.__BRIDGE_INVOKE__('plugin:printer|print', { copies: 2 }));
    results.module = await settle(window.__BRIDGE_INVOKE__('__module', { __bridgeModule: 'Fs', message: {} }));
    results.confirm = await settle(window.confirm('Local?'));
    results.sizes = [];
    for (const size of [10240, 10241, 200000]) {
      const sent = objectOfSize(size);
      const before = longParses;
      const answer = await settle(window.__BRIDGE_INVOKE__('__module', { __bridgeModule: 'Echo', message: sent }));
      results.sizes.push({
        size: JSON.stringify(sent).length,
        throughParse: longParses - before,
        intact: JSON.stringify(answer.resolved) === JSON.stringify(sent),
      });
    }
    results.array = await settle(window.__BRIDGE_INVOKE__('__module', {
      __bridgeModule: 'Echo', message: Array.from({ length: 3000 }, (_, i) => `'\\"${i}`),
    }));
    results.array = results.array.resolved && results.array.resolved[2999];
    // Maps travel as plain objects wherever they stand; plain objects,
    // objects without a prototype and arrays travel as they are.
    const bare = Object.create(null);
    bare.z = true;
    const maps = await settle(window.__BRIDGE_INVOKE__('__module', {
      __bridgeModule: 'Echo',
      message: {
        map: new Map([['k', 'v'], ['n', new Map([['inner', 2]])]]),
        list: [new Map([['x', 1]]), 3, { y: [4] }],
        bare,
      },
    }));
    results.maps = maps.resolved || maps;
    report('results', results);
  });
})();
