// Script API of the Gamepad plug-in: pendra.plugins.gamepad.
pendra.define('pendra/plugins/gamepad', function (require) {
    var exec = require('pendra/exec');

    var SERVICE = 'Gamepad';
    var TAG = 'pendra gamepad: ';

    function checkFunction(callback, what, optional) {
        if (optional && (callback === undefined || callback === null)) {
            return;
        }
        if (typeof callback !== 'function') {
            throw new TypeError(TAG + what + ' must be a function');
        }
    }

    // A message is {gamepad: record}; the callback gets the record.
    function listen(action, callback) {
        checkFunction(callback, action + ': the callback', false);
        exec(function (message) {
            callback(message && message.gamepad);
        }, function (error) {
            console.error(TAG + action + ' failed', error);
        }, SERVICE, action, []);
    }

    return {
        // The records of the connected controllers as they are now: success(list).
        getGamepads: function (success, error) {
            checkFunction(success, 'getGamepads: the success callback', false);
            checkFunction(error, 'getGamepads: the error callback', true);
            exec(success, error || null, SERVICE, 'getGamepads', []);
        },
        // callback(record) for every later connection; a second call replaces the first.
        onConnected: function (callback) {
            listen('setGamepadConnectedCallback', callback);
        },
        // callback(record) for every later disconnection; "connected" is still true in it.
        onDisconnected: function (callback) {
            listen('setGamepadDisconnectedCallback', callback);
        }
    };
});
