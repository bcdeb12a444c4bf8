/*
 * The bridge core of pendra.js: module registry, exec and the native entry
 * points, document events and deviceready. The build assembles pendra.js from
 * this file and the plug-in modules (js/plugins/*.js, plugins/<name>/js/*.js);
 * see docs/SCRIPT_API.md for the API and docs/ARCHITECTURE.md for the build.
 *
 * The assembled script runs once per page: the shell injects it at document
 * start, and a copy the page includes itself finds window.pendra and stops.
 *
 * Wire format, page to native: a command entry is the list
 * [callbackId, service, action, args]. Normally each entry is posted on its
 * own to window.webkit.messageHandlers.pendra. While native code runs a
 * callback (nativeCallback) or an evaluated script (nativeEvalAndFetch),
 * entries are queued instead and handed back, as the JSON text of the list of
 * entries, in the return value of that call: native code treats the string
 * result of every script it evaluates as a batch of commands, so a callback
 * that calls native again costs no extra message, and each entry travels
 * exactly once.
 *
 * Native to page: pendra.require('pendra/exec').nativeCallback(id, status,
 * payload, keepCallback, debug) and evaluated scripts wrapped in
 * nativeEvalAndFetch(function(){...}).
 *
 * Plug-in modules see only `window`, `pendra` and what pendra.require gives
 * them; every module named pendra/plugins/<name> is built at start-up and
 * becomes pendra.plugins.<name>.
 */
var runtime = (function () {
    'use strict';

    var document = window.document;
    var TAG = 'pendra: ';

    function logError() {
        var args = Array.prototype.slice.call(arguments);
        args[0] = TAG + args[0];
        console.error.apply(console, args);
    }

    function isArrayBuffer(value) {
        return Object.prototype.toString.call(value) === '[object ArrayBuffer]';
    }

    function isByteSource(value) {
        return isArrayBuffer(value) || ArrayBuffer.isView(value);
    }

    // ------------------------------------------------------------------
    // Module registry

    var factories = Object.create(null);
    var modules = Object.create(null);

    function define(name, factory) {
        if (typeof name !== 'string' || !name) {
            throw new TypeError('pendra.define: the module name must be a non-empty string');
        }
        if (typeof factory !== 'function') {
            throw new TypeError('pendra.define: the factory of ' + name + ' must be a function');
        }
        if (name in factories) {
            throw new Error('pendra.define: module ' + name + ' is already defined');
        }
        factories[name] = factory;
    }

    function require(name) {
        if (name in modules) {
            return modules[name].exports;
        }
        if (!(name in factories)) {
            throw new Error('pendra.require: module ' + name + ' is not defined');
        }
        var module = { id: name, exports: {} };
        modules[name] = module; // a cyclic require sees the exports made so far
        try {
            var result = factories[name](require, module.exports, module);
            if (result !== undefined) {
                module.exports = result;
            }
        } catch (e) {
            delete modules[name];
            throw e;
        }
        return module.exports;
    }

    var pendra = {
        define: define,
        require: require,
        plugins: {}
    };

    // ------------------------------------------------------------------
    // Base64 for byte buffers (standard alphabet, padded)

    function bytesOf(data) {
        if (isArrayBuffer(data)) {
            return new Uint8Array(data);
        }
        if (ArrayBuffer.isView(data)) {
            return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
        }
        throw new TypeError('pendra base64: expected an ArrayBuffer or a typed array');
    }

    function fromArrayBuffer(data) {
        var bytes = bytesOf(data);
        var chunk = 0x8000;
        var text = '';
        for (var i = 0; i < bytes.length; i += chunk) {
            text += String.fromCharCode.apply(null, bytes.subarray(i, i + chunk));
        }
        return btoa(text);
    }

    function toArrayBuffer(base64) {
        var text = atob(base64);
        var bytes = new Uint8Array(text.length);
        for (var i = 0; i < text.length; i++) {
            bytes[i] = text.charCodeAt(i);
        }
        return bytes.buffer;
    }

    define('pendra/base64', function (req, exports) {
        exports.fromArrayBuffer = fromArrayBuffer;
        exports.toArrayBuffer = toArrayBuffer;
    });

    // ------------------------------------------------------------------
    // exec and the native entry points

    var STATUS_NO_RESULT = 0;
    var STATUS_OK = 1;
    var MAX_CALLBACK_ID = 100;

    var callbacks = new Map();  // callback id -> {success, fail}
    var callbackCounter = 0;
    var nativeDepth = 0;        // > 0 while a native callback or evaluated script runs
    var pending = [];           // JSON texts of queued entries, oldest first

    function messageHandler() {
        var webkit = window.webkit;
        var handlers = webkit && webkit.messageHandlers;
        var handler = handlers && handlers.pendra;
        return handler && typeof handler.postMessage === 'function' ? handler : null;
    }

    function nextCallbackId(service) {
        callbackCounter += 1;
        var counter = String(callbackCounter);
        var prefix = service.replace(/[^A-Za-z0-9._-]/g, '');
        return prefix.slice(0, MAX_CALLBACK_ID - counter.length) + counter;
    }

    function encodeArgument(arg) {
        if (isByteSource(arg)) {
            return { PDRType: 'ArrayBuffer', data: fromArrayBuffer(arg) };
        }
        return arg;
    }

    function takeBatch() {
        if (pending.length === 0) {
            return '';
        }
        var text = '[' + pending.join(',') + ']';
        pending = [];
        return text;
    }

    // Posts the queued entries one by one; used when no native call is
    // waiting to take them as a batch.
    function postPending() {
        var handler = messageHandler();
        if (!handler) {
            return;
        }
        var texts = pending;
        pending = [];
        for (var i = 0; i < texts.length; i++) {
            try {
                handler.postMessage(JSON.parse(texts[i]));
            } catch (e) {
                logError('could not post a queued command', e);
            }
        }
    }

    function send(entry) {
        var handler = messageHandler();
        if (nativeDepth > 0 || !handler) {
            // Serialise now, so that an argument JSON cannot carry fails at
            // the caller and never spoils the batch of other commands.
            pending.push(JSON.stringify(entry));
            return;
        }
        if (pending.length > 0) {
            postPending(); // keep the order of commands queued before the bridge was up
        }
        handler.postMessage(entry);
    }

    function exec(success, fail, service, action, args) {
        if (typeof service !== 'string' || !service || typeof action !== 'string' || !action) {
            throw new TypeError('pendra exec: service and action must be non-empty strings');
        }
        if ((success != null && typeof success !== 'function') ||
            (fail != null && typeof fail !== 'function')) {
            throw new TypeError('pendra exec: success and fail must be functions, null or undefined');
        }
        if (args == null) {
            args = [];
        } else if (!Array.isArray(args)) {
            throw new TypeError('pendra exec: args must be an array');
        }

        var callbackId = 'INVALID';
        if (success || fail) {
            callbackId = nextCallbackId(service);
            callbacks.set(callbackId, { success: success, fail: fail });
        }
        try {
            send([callbackId, service, action, args.map(encodeArgument)]);
        } catch (e) {
            callbacks.delete(callbackId);
            throw e;
        }
    }

    function decodeMarker(value) {
        if (value && typeof value === 'object' && value.PDRType === 'ArrayBuffer') {
            if (typeof value.data !== 'string') {
                throw new TypeError('byte buffer without Base64 data');
            }
            return toArrayBuffer(value.data);
        }
        return value;
    }

    // The arguments a callback is called with.
    function callbackArguments(payload) {
        if (payload && typeof payload === 'object' && payload.PDRType === 'MultiPart') {
            if (!Array.isArray(payload.messages)) {
                throw new TypeError('multipart payload without a messages list');
            }
            return payload.messages.map(decodeMarker);
        }
        return [decodeMarker(payload)];
    }

    function deliver(callbackId, status, payload, keepCallback) {
        var id = String(callbackId);
        var callback = callbacks.get(id);
        if (!callback) {
            logError('result for unknown callback id ' + id);
            return;
        }
        if (!keepCallback) {
            callbacks.delete(id);
        }
        status = Number(status);
        if (status === STATUS_NO_RESULT) {
            return;
        }
        var fn = status === STATUS_OK ? callback.success : callback.fail;
        if (typeof fn !== 'function') {
            return;
        }
        var args;
        try {
            args = callbackArguments(payload);
        } catch (e) {
            logError('malformed payload for callback ' + id + ', passed on as it is', e);
            args = [payload];
        }
        try {
            fn.apply(null, args);
        } catch (e) {
            logError('error in ' + (status === STATUS_OK ? 'success' : 'error') +
                ' callback ' + id, e);
        }
    }

    // Called by native code with the result of a command. Returns the batch
    // of commands issued while the callback ran ("" when none).
    function nativeCallback(callbackId, status, payload, keepCallback, debug) {
        nativeDepth += 1;
        try {
            deliver(callbackId, status, payload, keepCallback);
        } catch (e) {
            logError('failed to deliver a result to ' + callbackId, e);
        } finally {
            nativeDepth -= 1;
        }
        return nativeDepth === 0 ? takeBatch() : '';
    }

    // Runs a script evaluated by native code. Returns the batch of commands
    // issued meanwhile ("" when none). An exception goes on to the caller,
    // whose return value is then lost, so the commands are posted instead.
    function nativeEvalAndFetch(fn) {
        nativeDepth += 1;
        var threw = true;
        try {
            fn();
            threw = false;
        } finally {
            nativeDepth -= 1;
            if (threw && nativeDepth === 0) {
                postPending();
            }
        }
        return nativeDepth === 0 ? takeBatch() : '';
    }

    // Returns the queued commands as a batch and empties the queue.
    function nativeFetchMessages() {
        return takeBatch();
    }

    // The services the app's config.xml maps, lower-cased, when the shell told them (before
    // this script ran); unknown means every service may be there.
    var mappedServices = null;
    if (Array.isArray(window.__pendraServices)) {
        mappedServices = new Set(window.__pendraServices.map(function (name) {
            return String(name).toLowerCase();
        }));
    }
    try {
        delete window.__pendraServices;
    } catch (e) {
        window.__pendraServices = undefined;
    }
    // Whether the app maps the service: start-up calls to services it lacks would only be
    // refused.
    function hasService(service) {
        return mappedServices === null || mappedServices.has(String(service).toLowerCase());
    }

    // The module is exec itself, so both exec(...) and const { exec } = ... work; native code
    // reaches its entry points as properties.
    exec.exec = exec;
    exec.hasService = hasService;
    exec.nativeCallback = nativeCallback;
    exec.nativeEvalAndFetch = nativeEvalAndFetch;
    exec.nativeFetchMessages = nativeFetchMessages;
    define('pendra/exec', function () {
        return exec;
    });

    // ------------------------------------------------------------------
    // Document events

    var stickyTypes = { deviceready: true };
    var firedSticky = new Map();  // type -> the event that was dispatched
    var detachedEvents = [];
    var drainScheduled = false;

    function makeEvent(type, data) {
        var evt = new Event(type);
        if (data && typeof data === 'object') {
            Object.keys(data).forEach(function (key) {
                if (!(key in evt)) {  // never shadow the event's own fields
                    evt[key] = data[key];
                }
            });
        }
        return evt;
    }

    function dispatch(evt) {
        if (stickyTypes[evt.type]) {
            if (firedSticky.has(evt.type)) {
                return;
            }
            firedSticky.set(evt.type, evt);
        }
        try {
            document.dispatchEvent(evt);
        } catch (e) {
            logError('error while firing ' + evt.type, e);
        }
    }

    function drainDetached() {
        while (detachedEvents.length > 0) {
            dispatch(detachedEvents.shift());
        }
    }

    // Fires a document event. Without bNoDetach the listeners run on a later
    // task; with it they run before this call returns, after any detached
    // event still waiting, so events keep the order they were fired in.
    function fireDocumentEvent(type, data, bNoDetach) {
        if (typeof type !== 'string' || !type) {
            logError('fireDocumentEvent needs an event type');
            return;
        }
        if (!document) {
            logError('no document to fire ' + type + ' on');
            return;
        }
        var evt;
        try {
            evt = makeEvent(type, data);
        } catch (e) {
            logError('could not create the event ' + type, e);
            return;
        }
        if (bNoDetach) {
            drainDetached();
            dispatch(evt);
            return;
        }
        detachedEvents.push(evt);
        if (!drainScheduled) {
            drainScheduled = true;
            window.setTimeout(function () {
                drainScheduled = false;
                drainDetached();
            }, 0);
        }
    }

    pendra.fireDocumentEvent = fireDocumentEvent;

    // A listener added after a sticky event fired is called on a later task
    // with that event.
    if (document && typeof document.addEventListener === 'function') {
        var addEventListener = document.addEventListener;
        document.addEventListener = function (type, listener, options) {
            if (listener && firedSticky.has(type)) {
                var evt = firedSticky.get(type);
                var target = this;
                window.setTimeout(function () {
                    try {
                        if (typeof listener === 'function') {
                            listener.call(target, evt);
                        } else if (typeof listener.handleEvent === 'function') {
                            listener.handleEvent(evt);
                        }
                    } catch (e) {
                        logError('error in ' + type + ' listener', e);
                    }
                }, 0);
                return;
            }
            return addEventListener.call(this, type, listener, options);
        };
    }

    // ------------------------------------------------------------------
    // deviceready: document ready + native side reachable + every hold released

    var documentReady = false;
    var bridgeUp = false;
    var deviceReadyFired = false;
    var holds = new Set();
    var bridgeUpListeners = [];

    function maybeFireDeviceReady() {
        if (deviceReadyFired || !documentReady || !bridgeUp || holds.size > 0) {
            return;
        }
        deviceReadyFired = true;
        fireDocumentEvent('deviceready', null, true);
    }

    // Keeps deviceready back until the returned function is called, or until
    // timeoutMs have passed (then with an error line), whichever comes first.
    function hold(name, timeoutMs) {
        var token = { name: String(name) };
        var timer = null;
        function release() {
            if (!holds.delete(token)) {
                return;
            }
            if (timer !== null) {
                window.clearTimeout(timer);
                timer = null;
            }
            maybeFireDeviceReady();
        }
        if (deviceReadyFired) {
            return function () {};
        }
        holds.add(token);
        if (timeoutMs > 0) {
            timer = window.setTimeout(function () {
                timer = null;
                if (holds.has(token)) {
                    logError(token.name + ' did not answer within ' + timeoutMs +
                        ' ms; deviceready fires without it');
                    release();
                }
            }, timeoutMs);
        }
        return release;
    }

    // Runs fn once the native side is reachable (at once when it already is).
    function onBridgeUp(fn) {
        if (bridgeUp) {
            fn();
        } else {
            bridgeUpListeners.push(fn);
        }
    }

    define('pendra/ready', function (req, exports) {
        exports.hold = hold;
        exports.onBridgeUp = onBridgeUp;
    });

    function checkBridge() {
        if (bridgeUp || !messageHandler()) {
            return bridgeUp;
        }
        bridgeUp = true;
        if (nativeDepth === 0) {
            postPending();
        }
        var listeners = bridgeUpListeners;
        bridgeUpListeners = [];
        listeners.forEach(function (fn) {
            try {
                fn();
            } catch (e) {
                logError('error while starting up', e);
            }
        });
        maybeFireDeviceReady();
        return true;
    }

    // ------------------------------------------------------------------
    // Start-up, once every module is defined

    var PLUGIN_PREFIX = 'pendra/plugins/';

    function onDocumentReady() {
        if (documentReady) {
            return;
        }
        documentReady = true;
        if (!checkBridge()) {
            console.warn(TAG + 'no native bridge (window.webkit.messageHandlers.pendra); ' +
                'deviceready will not fire');
        }
        maybeFireDeviceReady();
    }

    function start() {
        Object.keys(factories).forEach(function (name) {
            if (name.indexOf(PLUGIN_PREFIX) === 0) {
                try {
                    pendra.plugins[name.slice(PLUGIN_PREFIX.length)] = require(name);
                } catch (e) {
                    logError('the module ' + name + ' failed to start', e);
                }
            }
        });
        window.pendra = pendra;

        checkBridge();
        if (!document) {
            return;
        }
        if (document.readyState === 'loading') {
            document.addEventListener('DOMContentLoaded', onDocumentReady);
        } else {
            onDocumentReady();
        }
    }

    return { pendra: pendra, start: start };
})();
