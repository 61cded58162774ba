// The page checks' reporting and waiting helpers, run at document start
// after the bridge's scripts in every frame. Reports go through the host's
// channel as "e2e:<name> <json>"; the test drivers read them and keep them
// away from the bridge.
window.__checks = (() => {
  const report = (name, value) =>
    window.ipc.postMessage(`e2e:${name} ${JSON.stringify(value === undefined ? null : value)}`);
  const settle = (promise) =>
    promise.then(
      (value) => ({ resolved: value }),
      (error) => ({ rejected: error instanceof Error ? `Error: ${error.message}` : error }),
    );
  const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
  const until = async (condition, ms = 5000) => {
    const end = performance.now() + ms;
    while (!condition() && performance.now() < end) await sleep(10);
    return condition();
  };
  // Every answer the bridge delivers, in order, as [callback id, value].
  const answers = [];
  if (window.__BRIDGE__) {
    const transform = window.__BRIDGE__.transformCallback;
    window.__BRIDGE__.transformCallback = (callback, once) => {
      const id = transform((value) => {
        answers.push([id, value]);
        return callback && callback(value);
      }, once);
      return id;
    };
  }
  const onLoad = (run) => window.addEventListener('load', () => run().catch((e) => report('failed', String(e))));
  return { report, settle, sleep, until, answers, onLoad };
})();
