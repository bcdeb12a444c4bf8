// Script API of the framework's launch screen (service LaunchScreen).
pendra.define('pendra/plugins/launchScreen', function (require) {
    var exec = require('pendra/exec');
    return {
        show: function () {
            exec(null, null, 'LaunchScreen', 'show', []);
        },
        hide: function () {
            exec(null, null, 'LaunchScreen', 'hide', []);
        }
    };
});
