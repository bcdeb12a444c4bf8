// Serving: the time until the page's load event, and what loaded, reported once the load event
// and deviceready have both come. The page (serve.html) and its assets are generated.
(function () {
  'use strict';
  let loadMs = null;
  let ready = false;

  function maybeReport() {
    if (loadMs === null || !ready) return;
    const images = Array.from(document.images).filter((img) => img.complete && img.naturalWidth);
    const navigation = performance.getEntriesByType('navigation')[0];
    const value = {
      loadMs: loadMs,
      loadEventStart: navigation ? navigation.loadEventStart : null,
      protocol: location.protocol,
      scripts: window.benchScripts || 0,
      sheets: document.styleSheets.length,
      images: images.length,
    };
    pendra.require('pendra/exec').exec(null, null, 'TestResults', 'report', ['served', value]);
  }

  window.addEventListener('load', () => {
    loadMs = performance.now();
    maybeReport();
  });
  document.addEventListener('deviceready', () => {
    ready = true;
    maybeReport();
  });
})();
