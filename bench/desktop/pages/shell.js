// Bridge workloads in the shell, chosen by window.BENCH.mode; results go to TestResults.
(function () {
  'use strict';
  const P = window.BENCH;
  const exec = (...args) => pendra.require('pendra/exec').exec(...args);
  const call = (action, args) =>
    new Promise((resolve, reject) => exec(resolve, reject, 'TestResults', action, args));
  const report = (name, value) => call('report', [name, value === undefined ? null : value]);

  // Each call waits for its answer; the next one is issued after the callback script has
  // returned (a promise continuation), so every command is posted as its own message.
  async function posted(n) {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) {
      await call('echo', ['ping']);
    }
    return performance.now() - t0;
  }

  // Each success callback issues the next call, which goes back in that callback's batch.
  function chained(n) {
    return new Promise((resolve, reject) => {
      let answered = 0;
      const t0 = performance.now();
      const next = () => {
        if (++answered === n) {
          resolve(performance.now() - t0);
          return;
        }
        exec(next, reject, 'TestResults', 'echo', ['ping']);
      };
      exec(next, reject, 'TestResults', 'echo', ['ping']);
    });
  }

  // Waves of k commands: the callback of the last answer of a wave issues the next wave, so
  // each wave travels as one batch of k commands.
  function waves(total, k) {
    return new Promise((resolve, reject) => {
      let answered = 0;
      let outstanding = 0;
      const t0 = performance.now();
      const onAnswer = () => {
        answered++;
        if (--outstanding > 0) return;
        if (answered >= total) {
          resolve(performance.now() - t0);
        } else {
          issue();
        }
      };
      const issue = () => {
        const count = Math.min(k, total - answered);
        for (let j = 0; j < count; j++) {
          outstanding++;
          exec(onAnswer, reject, 'TestResults', 'echo', ['ping']);
        }
      };
      exec(issue, reject, 'TestResults', 'echo', ['start']);
    });
  }

  async function run() {
    const result = { mode: P.mode, n: P.n };
    if (P.mode === 'roundtrip') {
      // The marks let the runner read the CPU times of the processes around each timed pass.
      await posted(P.warmup);
      await report('mark', 'posted-start');
      result.postedMs = await posted(P.n);
      await report('mark', 'posted-end');
      await chained(P.warmup);
      await report('mark', 'chained-start');
      result.chainedMs = await chained(P.n);
      await report('mark', 'chained-end');
    } else if (P.mode === 'batch') {
      await waves(P.warmup, 10);
      result.waves = {};
      for (const k of P.waveSizes) {
        result.waves[k] = await waves(P.n, k);
      }
    }
    await report('result', result);
  }

  document.addEventListener('deviceready', () => {
    run().catch((error) => report('error', String(error)));
  });
})();
