// Cold start: in the shell, report when deviceready fires (in bare-webkit there is no bridge,
// and the program times WEBKIT_LOAD_FINISHED itself).
(function () {
  'use strict';
  document.addEventListener('deviceready', () => {
    const now = performance.now();
    const value = { epochMs: performance.timeOrigin + now, timeOrigin: performance.timeOrigin,
                    now: now };
    pendra.require('pendra/exec').exec(null, null, 'TestResults', 'report', ['ready', value]);
  });
})();
