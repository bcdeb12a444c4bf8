// Script API of the Device plug-in: window.device, filled in before deviceready.
pendra.define('pendra/plugins/device', function (require) {
    var exec = require('pendra/exec');
    var ready = require('pendra/ready');

    var FIELDS = ['manufacturer', 'model', 'platform', 'version', 'uuid', 'pendra',
        'isVirtual', 'isiOSAppOnMac'];
    // deviceready waits this long for the record, then fires without it.
    var TIMEOUT_MS = 2000;

    var device = {
        available: false,
        getInfo: function (success, fail) {
            exec(function (info) {
                fill(info);
                if (success) {
                    success.apply(null, arguments);
                }
            }, fail || null, 'Device', 'getDeviceInfo', []);
        }
    };
    FIELDS.forEach(function (key) {
        device[key] = null;
    });

    function fill(info) {
        if (!info || typeof info !== 'object') {
            console.error('pendra: device information is not a record', info);
            return;
        }
        FIELDS.forEach(function (key) {
            if (key in info) {
                device[key] = info[key];
            }
        });
        device.available = true;
    }

    window.device = device;

    ready.onBridgeUp(function () {
        if (!exec.hasService('Device')) {
            return;
        }
        var release = ready.hold('Device', TIMEOUT_MS);
        device.getInfo(release, function (error) {
            console.error('pendra: device information unavailable', error);
            release();
        });
    });

    return device;
});
