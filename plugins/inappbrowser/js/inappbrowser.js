// Script API of the in-app browser (service InAppBrowser): pendra.plugins.inappbrowser.
// open() returns a browser object whose listeners get the event records the native side sends:
// {type, url, code, message, data}, with type loadstart, loadstop, loaderror, beforeload,
// message or exit.
pendra.define('pendra/plugins/inappbrowser', function (require) {
    var exec = require('pendra/exec');

    var SERVICE = 'InAppBrowser';
    var TAG = 'pendra inappbrowser: ';
    var EVENTS = ['loadstart', 'loadstop', 'loaderror', 'beforeload', 'message', 'exit'];

    function checkFunction(callback, what, optional) {
        if (optional && (callback === undefined || callback === null)) {
            return;
        }
        if (typeof callback !== 'function') {
            throw new TypeError(TAG + what + ' must be a function');
        }
    }

    function checkText(value, what, optional) {
        if (optional && (value === undefined || value === null)) {
            return;
        }
        if (typeof value !== 'string') {
            throw new TypeError(TAG + what + ' must be a string');
        }
    }

    function checkEventType(type) {
        if (EVENTS.indexOf(type) < 0) {
            throw new TypeError(TAG + 'unknown event type ' + String(type) + ' (one of ' +
                EVENTS.join(', ') + ')');
        }
    }

    function send(action, args) {
        exec(null, null, SERVICE, action, args);
    }

    function Browser() {
        var listeners = {};
        EVENTS.forEach(function (type) {
            listeners[type] = [];
        });
        this._listeners = listeners;
    }

    Browser.prototype._dispatch = function (event) {
        if (event === null || event === undefined) {
            return; // the answer to open itself
        }
        if (typeof event !== 'object' || EVENTS.indexOf(event.type) < 0) {
            console.error(TAG + 'unexpected answer', event);
            return;
        }
        // A listener that removes itself or adds another does not change this round.
        var self = this;
        this._listeners[event.type].slice().forEach(function (listener) {
            try {
                listener.call(self, event);
            } catch (e) {
                console.error(TAG + 'error in a ' + event.type + ' listener', e);
            }
        });
    };

    Browser.prototype.addEventListener = function (type, listener) {
        checkEventType(type);
        checkFunction(listener, 'addEventListener: the listener', false);
        if (this._listeners[type].indexOf(listener) < 0) {
            this._listeners[type].push(listener);
        }
    };

    Browser.prototype.removeEventListener = function (type, listener) {
        checkEventType(type);
        var index = this._listeners[type].indexOf(listener);
        if (index >= 0) {
            this._listeners[type].splice(index, 1);
        }
    };

    Browser.prototype.show = function () {
        send('show', []);
    };

    Browser.prototype.hide = function () {
        send('hide', []);
    };

    Browser.prototype.close = function () {
        send('close', []);
    };

    // Lets a navigation held back by a beforeload event go ahead.
    Browser.prototype.loadAfterBeforeload = function (url) {
        checkText(url, 'loadAfterBeforeload: the URL', false);
        send('loadAfterBeforeload', [url]);
    };

    // details is {code: text} or {file: URL}; callback(list) once the page has run it.
    function injector(what, codeAction, fileAction) {
        return function (details, callback) {
            checkFunction(callback, what + ': the callback', true);
            var action;
            var source;
            if (details && typeof details === 'object' && typeof details.code === 'string') {
                action = codeAction;
                source = details.code;
            } else if (details && typeof details === 'object' &&
                    typeof details.file === 'string') {
                action = fileAction;
                source = details.file;
            } else {
                throw new TypeError(TAG + what + ' takes {code: string} or {file: string}');
            }
            if (!callback) {
                send(action, [source]);
                return;
            }
            exec(callback, function () {
                console.error(TAG + what + ': the page sent an answer that is not a list');
            }, SERVICE, action, [source]);
        };
    }

    Browser.prototype.executeScript = injector('executeScript', 'injectScriptCode',
        'injectScriptFile');
    Browser.prototype.insertCSS = injector('insertCSS', 'injectStyleCode', 'injectStyleFile');

    return {
        // target: '_self' (the game's own web view), '_system' (the system's browser or the
        // app that handles the URL) or anything else, '_blank' say, for the in-app browser.
        // options: the option text, such as 'location=no,toolbarposition=top'.
        open: function (url, target, options) {
            checkText(url, 'open: the URL', false);
            checkText(target, 'open: the target', true);
            checkText(options, 'open: the options', true);
            var browser = new Browser();
            var dispatch = function (event) {
                browser._dispatch(event);
            };
            exec(dispatch, dispatch, SERVICE, 'open', [url, target || '_self', options || '']);
            return browser;
        }
    };
});
