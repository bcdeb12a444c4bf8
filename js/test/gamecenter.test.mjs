// Tests of pendra.plugins.gamecenter in the assembled pendra.js: the commands it posts and how
// answers reach the page.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import vm from 'node:vm';

import { bootPage } from '../test-support/sandbox.mjs';

function boot(t) {
    const { window, posted } = bootPage(t, { setTimeout() { return 1; } });
    const entries = () => posted.filter((e) => e[1] === 'GameCenter');
    const answer = (status, payload) => {
        const id = entries().at(-1)[0];
        vm.runInThisContext(
            `pendra.require('pendra/exec').nativeCallback('${id}',${status},${payload},0, 0)`);
    };
    return { gc: window.pendra.plugins.gamecenter, entries, answer };
}

describe('pendra.plugins.gamecenter', () => {
    test('posts each action with its record and routes OK and Error answers', (t) => {
        const { gc, entries, answer } = boot(t);
        const seen = [];
        const ok = (value) => seen.push(['ok', value]);
        const failed = (message) => seen.push(['error', message]);
        const calls = [
            [() => gc.auth(ok, failed), 'auth', [], 1, '{"alias":"a","displayName":"A","playerID":"L:1"}'],
            [() => gc.getPlayerImage(ok, failed), 'getPlayerImage', [], 9, '"The player has no photo."'],
            [() => gc.submitScore({ score: 12.5, leaderboardId: 'b' }, ok, failed), 'submitScore',
                [{ score: 12.5, leaderboardId: 'b' }], 1, 'null'],
            [() => gc.reportAchievement({ achievementId: 'a', percent: 100 }, ok, failed),
                'reportAchievement', [{ achievementId: 'a', percent: 100 }], 1, 'null'],
            [() => gc.resetAchievements(ok, failed), 'resetAchievements', [], 1, 'null'],
            [() => gc.showLeaderboard(undefined, ok, failed), 'showLeaderboard', [{}], 1, 'null'],
            [() => gc.getAchievements(ok, failed), 'getAchievements', [], 1, '[]'],
        ];
        for (const [call, action, args, status, payload] of calls) {
            call();
            assert.deepEqual(entries().at(-1).slice(2), [action, args]);
            answer(status, payload);
        }
        assert.deepEqual(seen, [
            ['ok', { alias: 'a', displayName: 'A', playerID: 'L:1' }],
            ['error', 'The player has no photo.'],
            ['ok', null], ['ok', null], ['ok', null], ['ok', null], ['ok', []],
        ]);
        // Callbacks may be left out.
        gc.submitScore({ score: 1, leaderboardId: 'b' });
        answer(1, 'null');
    });

    test('refuses records that are not objects and callbacks that are not functions', (t) => {
        const { gc, entries } = boot(t);
        for (const call of [
            () => gc.submitScore(5),
            () => gc.reportAchievement(null),
            () => gc.showLeaderboard([]),
            () => gc.auth('yes'),
            () => gc.getAchievements(() => {}, 3),
        ]) {
            assert.throws(call, TypeError);
        }
        assert.equal(entries().length, 0);
    });
});
