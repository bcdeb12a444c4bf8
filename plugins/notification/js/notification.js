// Script API of the local notifications (service LocalNotification):
// pendra.plugins.notification.local. Native code reports what happens to notifications by
// calling fireEvent(event, ...args); listeners are added with on(event, callback, scope).
pendra.define('pendra/plugins/notification', function (require) {
    var exec = require('pendra/exec');
    var SERVICE = 'LocalNotification';

    // Event name -> [[callback, scope], ...]; a Map, since action ids name events too and may
    // be any text ("constructor").
    var listeners = new Map();

    function toList(value) {
        if (value === undefined || value === null) {
            return [];
        }
        return Array.isArray(value) ? value.slice() : [value];
    }

    // Ids travel as numbers; a value that is no number at all is left for native code to read.
    function toId(value) {
        if (value instanceof Date) {
            return value.getTime();
        }
        if (typeof value === 'number') {
            return value;
        }
        var number = Number(value);
        return value === null || value === '' || isNaN(number) ? value : number;
    }

    function toRecord(options) {
        if (!options || typeof options !== 'object' || Array.isArray(options)) {
            return options;
        }
        var record = Object.assign({}, options);
        if ('id' in record) {
            record.id = toId(record.id);
        }
        if (record.trigger && typeof record.trigger === 'object' && !Array.isArray(record.trigger)) {
            record.trigger = Object.assign({}, record.trigger);
            if (record.trigger.at instanceof Date) {
                record.trigger.at = record.trigger.at.getTime();
            }
        }
        return record;
    }

    // Sends the action; the callback (if any) gets the answer, shaped by `shape`.
    function call(action, args, callback, scope, shape) {
        var success = null;
        if (typeof callback === 'function') {
            success = function (result) {
                callback.call(scope || null, shape ? shape(result) : result);
            };
        }
        exec(success, null, SERVICE, action, args);
    }

    var local = {
        // Set by native code when a tap on a notification opened the app: {id, action}.
        launchDetails: null,

        on: function (event, callback, scope) {
            if (typeof event !== 'string' || typeof callback !== 'function') {
                throw new TypeError('notification.local.on needs an event name and a function');
            }
            if (!listeners.has(event)) {
                listeners.set(event, []);
            }
            listeners.get(event).push([callback, scope || null]);
        },
        un: function (event, callback) {
            var list = listeners.get(event);
            if (!list) {
                return;
            }
            listeners.set(event, list.filter(function (entry) {
                return entry[0] !== callback;
            }));
        },
        // Calls every listener of the event with the remaining arguments; one listener that
        // throws does not keep the others from running.
        fireEvent: function (event) {
            var args = Array.prototype.slice.call(arguments, 1);
            (listeners.get(event) || []).slice().forEach(function (entry) {
                try {
                    entry[0].apply(entry[1], args);
                } catch (e) {
                    console.error('pendra: error in the notification listener of ' + event, e);
                }
            });
        },

        schedule: function (notifications, callback, scope) {
            call('schedule', toList(notifications).map(toRecord), callback, scope);
        },
        update: function (notifications, callback, scope) {
            call('update', toList(notifications).map(toRecord), callback, scope);
        },
        clear: function (ids, callback, scope) {
            call('clear', toList(ids).map(toId), callback, scope);
        },
        clearAll: function (callback, scope) {
            call('clearAll', [], callback, scope);
        },
        cancel: function (ids, callback, scope) {
            call('cancel', toList(ids).map(toId), callback, scope);
        },
        cancelAll: function (callback, scope) {
            call('cancelAll', [], callback, scope);
        },

        // "scheduled", "triggered" or "unknown".
        getType: function (id, callback, scope) {
            call('type', [toId(id)], callback, scope);
        },
        isPresent: function (id, callback, scope) {
            call('type', [toId(id)], callback, scope, function (type) {
                return type !== 'unknown';
            });
        },
        isScheduled: function (id, callback, scope) {
            call('type', [toId(id)], callback, scope, function (type) {
                return type === 'scheduled';
            });
        },
        isTriggered: function (id, callback, scope) {
            call('type', [toId(id)], callback, scope, function (type) {
                return type === 'triggered';
            });
        },

        getIds: function (callback, scope) {
            call('ids', [0], callback, scope);
        },
        getScheduledIds: function (callback, scope) {
            call('ids', [1], callback, scope);
        },
        getTriggeredIds: function (callback, scope) {
            call('ids', [2], callback, scope);
        },

        // One id answers its record (or null); a list answers the list of records found.
        get: function (ids, callback, scope) {
            if (Array.isArray(ids)) {
                call('notifications', [3, ids.map(toId)], callback, scope);
            } else {
                call('notification', [toId(ids)], callback, scope);
            }
        },
        getAll: function (callback, scope) {
            call('notifications', [0], callback, scope);
        },
        getScheduled: function (callback, scope) {
            call('notifications', [1], callback, scope);
        },
        getTriggered: function (callback, scope) {
            call('notifications', [2], callback, scope);
        },

        hasPermission: function (callback, scope) {
            call('check', [], callback, scope);
        },
        requestPermission: function (callback, scope) {
            call('request', [], callback, scope);
        },

        addActions: function (group, actions, callback, scope) {
            call('actions', [0, group, toList(actions)], callback, scope);
        },
        removeActions: function (group, callback, scope) {
            call('actions', [1, group], callback, scope);
        },
        hasActions: function (group, callback, scope) {
            call('actions', [2, group], callback, scope);
        }
    };
    local.addEventListener = local.on;
    local.removeEventListener = local.un;

    // Native code holds events back until "ready". Sent on the task after deviceready, so the
    // listeners a page adds in its own deviceready handler are there when the events arrive.
    var document = window.document;
    if (document && typeof document.addEventListener === 'function') {
        document.addEventListener('deviceready', function () {
            if (!exec.hasService(SERVICE)) {
                return;
            }
            window.setTimeout(function () {
                exec(null, null, SERVICE, 'ready', []);
                exec(null, null, SERVICE, 'launch', []);
            }, 0);
        });
    }

    // Other notification modules (the badge) may have mounted themselves here first.
    var namespace = (pendra.plugins && pendra.plugins.notification) || {};
    namespace.local = local;
    return namespace;
});
