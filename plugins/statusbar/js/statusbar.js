// Script API of the StatusBar plug-in: pendra.plugins.statusbar.
pendra.define('pendra/plugins/statusbar', function (require) {
    var exec = require('pendra/exec');

    var SERVICE = 'StatusBar';
    var TAG = 'pendra statusbar: ';
    var TYPES = ['tap', 'visibilitychange'];

    var listeners = {};
    TYPES.forEach(function (type) {
        listeners[type] = [];
    });

    function checkType(type) {
        if (TYPES.indexOf(type) < 0) {
            throw new TypeError(TAG + 'no event "' + type + '"; events are ' + TYPES.join(', '));
        }
    }

    function checkString(value, what) {
        if (typeof value !== 'string') {
            throw new TypeError(TAG + what + ' must be a string');
        }
    }

    function call(action, args) {
        exec(null, function (error) {
            console.error(TAG + action + ' failed', error);
        }, SERVICE, action, args || []);
    }

    function fire(type, event) {
        listeners[type].slice().forEach(function (listener) {
            try {
                listener.call(statusbar, event);
            } catch (e) {
                console.error(TAG + 'a ' + type + ' listener failed', e);
            }
        });
    }

    // The native side's events: true or false when the bar is shown or hidden, {type: 'tap'}
    // when the user taps it.
    function onEvent(message) {
        if (typeof message === 'boolean') {
            var changed = statusbar.isVisible !== message;
            statusbar.isVisible = message;
            if (changed) {
                fire('visibilitychange', { type: 'visibilitychange', visible: message });
            }
        } else if (message && message.type === 'tap') {
            fire('tap', { type: 'tap' });
        }
    }

    var statusbar = {
        // Whether the bar is shown, as the native side last said.
        isVisible: true,
        // true: the page lies under the bar; false: below it, with a coloured strip behind it.
        overlaysWebView: function (overlays) {
            if (typeof overlays !== 'boolean') {
                throw new TypeError(TAG + 'overlaysWebView: the flag must be true or false');
            }
            call('overlaysWebView', [overlays]);
        },
        // Dark text, for light backgrounds.
        styleDefault: function () {
            call('styleDefault');
        },
        // Light text, for dark backgrounds.
        styleLightContent: function () {
            call('styleLightContent');
        },
        styleBlackTranslucent: function () {
            call('styleBlackTranslucent');
        },
        styleBlackOpaque: function () {
            call('styleBlackOpaque');
        },
        // The strip's colour by name: 'red', 'clear', 'systemBlue', ... (while below the bar).
        backgroundColorByName: function (name) {
            checkString(name, 'backgroundColorByName: the colour name');
            call('backgroundColorByName', [name]);
        },
        // The strip's colour as '#RRGGBB'; shorter texts are ignored.
        backgroundColorByHexString: function (hex) {
            checkString(hex, 'backgroundColorByHexString: the colour');
            call('backgroundColorByHexString', [hex]);
        },
        hide: function () {
            call('hide');
        },
        show: function () {
            call('show');
        },
        // listener(event) for 'tap' ({type}) and 'visibilitychange' ({type, visible}).
        addEventListener: function (type, listener) {
            checkType(type);
            if (typeof listener !== 'function') {
                throw new TypeError(TAG + 'addEventListener: the listener must be a function');
            }
            if (listeners[type].indexOf(listener) < 0) {
                listeners[type].push(listener);
            }
        },
        removeEventListener: function (type, listener) {
            checkType(type);
            var at = listeners[type].indexOf(listener);
            if (at >= 0) {
                listeners[type].splice(at, 1);
            }
        }
    };

    // The native side sends events once asked. Asked on the task after deviceready, so the
    // listeners a page adds in its own deviceready handler hear the first visibility.
    var document = window.document;
    if (document && typeof document.addEventListener === 'function') {
        document.addEventListener('deviceready', function () {
            if (!exec.hasService(SERVICE)) {
                return;
            }
            window.setTimeout(function () {
                exec(onEvent, function (error) {
                    console.error(TAG + 'the status bar is unavailable', error);
                }, SERVICE, '_ready', []);
            }, 0);
        });
    }

    return statusbar;
});
