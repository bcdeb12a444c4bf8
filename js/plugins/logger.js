// Script API of the framework's logger (service Console): pendra.log(level, message).
pendra.define('pendra/plugins/logger', function (require) {
    var exec = require('pendra/exec');
    var logger = {
        log: function (level, message) {
            exec(null, null, 'Console', 'logLevel',
                [level == null ? 'LOG' : String(level), String(message)]);
        }
    };
    pendra.log = logger.log;
    return logger;
});
