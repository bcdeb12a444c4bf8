// The round trip in bare-webkit: post a message; the native handler evaluates benchNext(body),
// which posts the next one (at once, or with BENCH.postFrom 'microtask' from a promise
// continuation, as a page that awaits each call does). With BENCH.body 'command' the message is
// a command entry shaped like the shell's instead of a string. "mark" messages bracket the timed
// pass.
(function () {
  'use strict';
  const P = window.BENCH;
  const handlers = window.webkit.messageHandlers;
  let left = 0;
  let done = null;

  let sent = 0;
  const post = P.body === 'command'
    ? () => handlers.bench.postMessage(['TestResults' + ++sent, 'TestResults', 'echo', ['ping']])
    : () => handlers.bench.postMessage('ping');

  window.benchNext = function () {
    if (--left <= 0) {
      done();
    } else if (P.postFrom === 'microtask') {
      Promise.resolve().then(post);
    } else {
      post();
    }
  };

  function run(n) {
    return new Promise((resolve) => {
      left = n;
      const t0 = performance.now();
      done = () => resolve(performance.now() - t0);
      post();
    });
  }

  window.addEventListener('load', async () => {
    await run(P.warmup);
    handlers.mark.postMessage('posted-start');
    const postedMs = await run(P.n);
    handlers.mark.postMessage('posted-end');
    // The program quits on the result: give the runner time to read the CPU times first.
    await new Promise((resolve) => setTimeout(resolve, 200));
    handlers.result.postMessage({ mode: 'bare', n: P.n, postedMs: postedMs });
  });
})();
