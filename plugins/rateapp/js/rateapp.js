// Script API of the RateApp plug-in (service RateApp): pendra.plugins.rateapp.
pendra.define('pendra/plugins/rateapp', function (require) {
    var exec = require('pendra/exec');

    var SERVICE = 'RateApp';
    var TAG = 'pendra rateapp: ';

    function checkCallback(callback, what) {
        if (callback !== undefined && callback !== null && typeof callback !== 'function') {
            throw new TypeError(TAG + what + ' must be a function');
        }
    }

    var rateapp = {
        // Asks the system for its rating prompt. Whether it shows is the system's decision,
        // and nothing is told back.
        rate: function () {
            exec(null, null, SERVICE, 'Rate', []);
        },

        // Opens the app's page in the app store, `appId` being the app's store identifier
        // (digits). An opened page sends nothing back, so `success` is not called; `error`
        // gets "Invalid URL" when the identifier cannot be part of an address.
        store: function (appId, success, error) {
            if (typeof appId !== 'string') {
                throw new TypeError(TAG + 'store: the app id must be a string');
            }
            checkCallback(success, 'store: the success callback');
            checkCallback(error, 'store: the error callback');
            exec(success || null, error || null, SERVICE, 'Store', [appId]);
        }
    };

    return rateapp;
});
