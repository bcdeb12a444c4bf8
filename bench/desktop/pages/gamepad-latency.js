// Gamepad latency from the page: each change is set on the shell's virtual controller (not
// waited for), then the page polls getGamepads as fast as the bridge answers until the record
// shows it. Reports the milliseconds of every change.
(function () {
  'use strict';
  const N = 1000;
  const exec = (service, action, args) => new Promise((resolve, reject) =>
    pendra.require('pendra/exec')(resolve, reject, service, action, args));
  const report = (name, value) => exec('TestResults', 'report', [name, value]);
  const gamepads = () => new Promise((resolve, reject) =>
    pendra.plugins.gamepad.getGamepads(resolve, reject));

  async function run() {
    const pad = await exec('TestController', 'attach', ['Bench Pad', true]);
    let list = await gamepads();
    while (!list.length) list = await gamepads();
    const latencies = [];
    for (let i = 1; i <= N; i++) {
      const value = (i % 2 ? 1 : -1) * (1000 + i * 20);
      // What the record holds: the single-precision value of the left stick's x.
      const shown = Math.fround(value / 32767);
      const start = performance.now();
      exec('TestController', 'setAxis', [pad, 0, value]);
      do {
        list = await gamepads();
      } while (list[0].axes[0] !== shown);
      latencies.push(performance.now() - start);
    }
    await exec('TestController', 'detach', [pad]);
    await report('latency', latencies);
  }

  document.addEventListener('deviceready', () => {
    run().catch((error) => report('error', String(error && (error.stack || error))));
  });
})();
