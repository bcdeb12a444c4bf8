// The round trip in bare-webkit: post a message; the native handler evaluates benchNext(body),
// which posts the next one.
(function () {
  'use strict';
  const P = window.BENCH;
  const handlers = window.webkit.messageHandlers;
  let left = 0;
  let done = null;

  window.benchNext = function () {
    if (--left > 0) {
      handlers.bench.postMessage('ping');
    } else {
      done();
    }
  };

  function run(n) {
    return new Promise((resolve) => {
      left = n;
      const t0 = performance.now();
      done = () => resolve(performance.now() - t0);
      handlers.bench.postMessage('ping');
    });
  }

  window.addEventListener('load', async () => {
    await run(P.warmup);
    const postedMs = await run(P.n);
    handlers.result.postMessage({ mode: 'bare', n: P.n, postedMs: postedMs });
  });
})();
