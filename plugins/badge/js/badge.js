// Script API of the Badge plug-in: pendra.plugins.notification.badge (also pendra.plugins.badge).
pendra.define('pendra/plugins/badge', function (require) {
    var exec = require('pendra/exec');

    var SERVICE = 'Badge';
    var TAG = 'pendra badge: ';

    function checkCallback(callback) {
        if (callback !== undefined && callback !== null && typeof callback !== 'function') {
            throw new TypeError(TAG + 'the callback must be a function');
        }
    }

    function checkNumber(number, what) {
        if (typeof number !== 'number' || !isFinite(number)) {
            throw new TypeError(TAG + what + ' must be a finite number');
        }
    }

    // Every answer is OK; a failure means the service is missing or refused the call, which
    // the page can only learn from the console.
    function call(action, args, callback, scope) {
        checkCallback(callback);
        exec(function (value) {
            if (callback) {
                callback.call(scope, value);
            }
        }, function (error) {
            console.error(TAG + action + ' failed', error);
        }, SERVICE, action, args);
    }

    // increase(by, callback, scope) may leave out `by`: increase(callback, scope) counts 1.
    function step(by, callback, scope, sign, name) {
        if (typeof by === 'function') {
            scope = callback;
            callback = by;
            by = undefined;
        }
        if (by === undefined || by === null) {
            by = 1;
        }
        checkNumber(by, name + ': the step');
        checkCallback(callback);
        badge.get(function (current) {
            // A badge counts things: it never goes below nothing.
            badge.set(Math.max(0, current + sign * by), callback, scope);
        });
    }

    var badge = {
        // The configuration record last saved with configure() or read with loadConfig();
        // null until then.
        config: null,

        // The number set (a fraction is dropped) goes to the callback.
        set: function (number, callback, scope) {
            checkNumber(number, 'set: the number');
            call('set', [number], callback, scope);
        },
        get: function (callback, scope) {
            call('get', [], callback, scope);
        },
        clear: function (callback, scope) {
            call('clear', [], callback, scope);
        },
        increase: function (by, callback, scope) {
            step(by, callback, scope, 1, 'increase');
        },
        decrease: function (by, callback, scope) {
            step(by, callback, scope, -1, 'decrease');
        },
        // true when notifications are allowed and badges switched on for the app.
        hasPermission: function (callback, scope) {
            call('check', [], callback, scope);
        },
        // Asks for the permission to show a badge; the callback gets whether it was granted.
        requestPermission: function (callback, scope) {
            call('request', [], callback, scope);
        },
        // Keeps the record across launches; the shell does not look inside it.
        configure: function (config) {
            if (config === null || typeof config !== 'object' || Array.isArray(config)) {
                throw new TypeError(TAG + 'configure: the configuration must be an object');
            }
            // Copied through JSON, so later changes to the page's object are not taken for saved.
            var copy = JSON.parse(JSON.stringify(config));
            badge.config = copy;
            // Never answered: no callback is kept waiting.
            exec(null, null, SERVICE, 'save', [copy]);
        },
        // The stored record, or null when none was saved, goes to the callback.
        loadConfig: function (callback, scope) {
            checkCallback(callback);
            call('load', [], function (config) {
                badge.config = config === undefined ? null : config;
                if (callback) {
                    callback.call(scope, badge.config);
                }
            });
        }
    };

    // The badge belongs to the notification services; the notification module, when there
    // is one, carries it as a member.
    var notification = null;
    try {
        notification = require('pendra/plugins/notification');
    } catch (e) {
        notification = null; // not built in, or failed: its own start-up reports that
    }
    var attachable = notification !== null &&
        (typeof notification === 'object' || typeof notification === 'function');
    if (!attachable) {
        notification = pendra.plugins.notification || {};
        pendra.plugins.notification = notification;
    }
    notification.badge = badge;

    return badge;
});
