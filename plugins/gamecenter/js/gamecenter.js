// Script API of the Game Center plug-in: pendra.plugins.gamecenter.
pendra.define('pendra/plugins/gamecenter', function (require) {
    var exec = require('pendra/exec');

    var SERVICE = 'GameCenter';
    var TAG = 'pendra gamecenter: ';

    function checkCallback(callback, what) {
        if (callback !== undefined && callback !== null && typeof callback !== 'function') {
            throw new TypeError(TAG + what + ' must be a function');
        }
    }

    function checkRecord(data, action) {
        if (data === null || typeof data !== 'object' || Array.isArray(data)) {
            throw new TypeError(TAG + action + ': the argument must be an object');
        }
    }

    // success gets the answer (if any), error the service's description (if any).
    function call(action, args, success, error) {
        checkCallback(success, action + ': the success callback');
        checkCallback(error, action + ': the error callback');
        exec(success || null, error || null, SERVICE, action, args);
    }

    return {
        // success gets {alias, displayName, playerID}; it may be called again when the player
        // signs in or out later.
        auth: function (success, error) {
            call('auth', [], success, error);
        },
        // success gets the path of the photo file ("user.jpg" in the documents folder).
        getPlayerImage: function (success, error) {
            call('getPlayerImage', [], success, error);
        },
        // data: {score, leaderboardId}; a fraction of the score is dropped.
        submitScore: function (data, success, error) {
            checkRecord(data, 'submitScore');
            call('submitScore', [data], success, error);
        },
        // data: {achievementId, percent}; percent from 0 to 100, 100 is completed. No callback
        // runs for an identifier the service does not know.
        reportAchievement: function (data, success, error) {
            checkRecord(data, 'reportAchievement');
            call('reportAchievement', [data], success, error);
        },
        resetAchievements: function (success, error) {
            call('resetAchievements', [], success, error);
        },
        // data: {leaderboardId, showAchievements}; showAchievements as the text "true" opens
        // the achievements. success runs once the screen is shown; closing it sends nothing.
        showLeaderboard: function (data, success, error) {
            if (data === undefined || data === null) {
                data = {};
            }
            checkRecord(data, 'showLeaderboard');
            call('showLeaderboard', [data], success, error);
        },
        // success gets [{identifier, percentComplete, completed, lastReportedDate (ms),
        // showsCompletionBanner, playerID}].
        getAchievements: function (success, error) {
            call('getAchievements', [], success, error);
        }
    };
});
