// Script API of the haptics plug-in (service TapticEngine): pendra.plugins.haptics, also
// window.TapticEngine. Every call takes a success and an error callback, both optional; the
// error callback gets the native message, such as "Unsupported Operating System".
pendra.define('pendra/plugins/haptics', function (require) {
    var exec = require('pendra/exec');

    var SERVICE = 'TapticEngine';
    var TAG = 'pendra haptics: ';

    function checkCallback(callback, what) {
        if (callback !== undefined && callback !== null && typeof callback !== 'function') {
            throw new TypeError(TAG + what + ' must be a function');
        }
    }

    function call(action, args, success, error) {
        checkCallback(success, action + ': the success callback');
        checkCallback(error, action + ': the error callback');
        exec(function () {
            if (success) {
                success();
            }
        }, function (message) {
            if (error) {
                error(message);
            }
        }, SERVICE, action, args);
    }

    // An option record, or a word standing for the record's one key; native code falls back
    // to its default for anything it does not know.
    function options(value, key) {
        if (typeof value === 'string') {
            var record = {};
            record[key] = value;
            return record;
        }
        if (value === undefined || value === null || typeof value !== 'object' ||
                Array.isArray(value)) {
            return {};
        }
        return value;
    }

    // The option record may be left out: notification(success, error).
    function withOptions(action, key) {
        return function (value, success, error) {
            if (typeof value === 'function') {
                error = success;
                success = value;
                value = undefined;
            }
            call(action, [options(value, key)], success, error);
        };
    }

    function plain(action) {
        return function (success, error) {
            call(action, [], success, error);
        };
    }

    var haptics = {
        // {type: 'success' | 'warning' | 'error'}; success when left out or not known.
        notification: withOptions('notification', 'type'),
        // One selection tick.
        selection: plain('selection'),
        // Ticks during a gesture: start, a change for each step, end.
        gestureSelectionStart: plain('gestureSelectionStart'),
        gestureSelectionChanged: plain('gestureSelectionChanged'),
        gestureSelectionEnd: plain('gestureSelectionEnd'),
        // {style: 'light' | 'medium' | 'heavy'}; medium when left out or not known.
        impact: withOptions('impact', 'style'),
        // Short vibration patterns.
        weakBoom: plain('weakBoom'),
        strongBoom: plain('strongBoom'),
        burst: plain('burst')
    };

    window.TapticEngine = haptics;

    return haptics;
});
