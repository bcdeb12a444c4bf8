"""The haptics plug-in in the real shell: a page calls every action through
pendra.plugins.haptics and gets the plug-in's answers. Here there is no controller and no sound
card, yet the desktop can give feedback (controller rumble once one connects, theme sounds), so
every action answers OK apart from a gesture tick outside a gesture."""

import re

from e2e_support import Shell, expect

CONFIG = """<?xml version='1.0' encoding='utf-8'?>
<widget id="org.pendra.e2e.Haptics" version="1.0.0">
    <feature name="TestResults"><param name="ios-package" value="E2EResults" /></feature>
    <feature name="TapticEngine"><param name="ios-package" value="TapticEngine" /></feature>
    <content src="haptics.html" />
</widget>
"""

PAGE = """<!doctype html>
<html>
<head><meta charset="utf-8"><title>Haptics</title></head>
<body>
<script>
const report = (name, value) => new Promise((resolve, reject) =>
    pendra.require('pendra/exec')(resolve, reject, 'TestResults', 'report', [name, value]));
// Each call's answer: ["ok"] or ["error", message].
const answer = (call) => new Promise((resolve) =>
    call(() => resolve(['ok']), (message) => resolve(['error', message])));

document.addEventListener('deviceready', async () => {
    const h = pendra.plugins.haptics;
    const answers = [];
    const step = async (name, call) => answers.push([name, await answer(call)]);
    await step('changed before start', (ok, no) => h.gestureSelectionChanged(ok, no));
    await step('end without start', (ok, no) => h.gestureSelectionEnd(ok, no));
    await step('notification', (ok, no) => h.notification(ok, no));
    await step('notification warning', (ok, no) => h.notification({type: 'warning'}, ok, no));
    await step('notification error', (ok, no) => h.notification('error', ok, no));
    await step('notification other', (ok, no) => h.notification({type: 42}, ok, no));
    await step('selection', (ok, no) => h.selection(ok, no));
    await step('start', (ok, no) => h.gestureSelectionStart(ok, no));
    await step('changed', (ok, no) => h.gestureSelectionChanged(ok, no));
    await step('start again', (ok, no) => h.gestureSelectionStart(ok, no));
    await step('changed again', (ok, no) => h.gestureSelectionChanged(ok, no));
    await step('end', (ok, no) => h.gestureSelectionEnd(ok, no));
    await step('changed after end', (ok, no) => h.gestureSelectionChanged(ok, no));
    await step('impact', (ok, no) => h.impact(ok, no));
    await step('impact light', (ok, no) => h.impact({style: 'light'}, ok, no));
    await step('impact heavy', (ok, no) => h.impact({style: 'heavy'}, ok, no));
    await step('impact other', (ok, no) => h.impact({style: 'soft'}, ok, no));
    await step('weakBoom', (ok, no) => h.weakBoom(ok, no));
    await step('strongBoom', (ok, no) => h.strongBoom(ok, no));
    await step('burst', (ok, no) => h.burst(ok, no));
    await report('answers', answers);
    await report('same object', window.TapticEngine === h);
    let refused = null;
    try {
        h.selection('not a function');
    } catch (e) {
        refused = e instanceof TypeError;
    }
    await report('callback checked', refused);
    // The burst's later knocks play on the main loop; let them run before the end.
    setTimeout(() => report('done', true), 500);
});
</script>
</body>
</html>
"""

NOT_STARTED = ['error', 'Invoke gestureSelectionStart first']
EXPECTED = [
    ('changed before start', NOT_STARTED),
    ('end without start', ['ok']),
    ('notification', ['ok']),
    ('notification warning', ['ok']),
    ('notification error', ['ok']),
    ('notification other', ['ok']),
    ('selection', ['ok']),
    ('start', ['ok']),
    ('changed', ['ok']),
    ('start again', ['ok']),
    ('changed again', ['ok']),
    ('end', ['ok']),
    ('changed after end', NOT_STARTED),
    ('impact', ['ok']),
    ('impact light', ['ok']),
    ('impact heavy', ['ok']),
    ('impact other', ['ok']),
    ('weakBoom', ['ok']),
    ('strongBoom', ['ok']),
    ('burst', ['ok']),
]


def scenario_haptics_answers(pendra):
    shell = Shell(pendra, config=CONFIG, files={'www/haptics.html': PAGE})
    try:
        shell.wait_for('done')
        answers = [tuple(a) for a in shell.values('answers')[0]]
        expect(answers == [(name, value) for name, value in EXPECTED],
               'answers: %r' % answers, shell)
        expect(shell.values('same object') == [True], 'window.TapticEngine', shell)
        expect(shell.values('callback checked') == [True], 'callback check', shell)
        # Without a sound card the sounds fail, and say so once, not at every tick.
        lines = re.findall(r'Haptic feedback sounds are off[^\n]*', shell.log_text())
        expect(len(lines) <= 1, 'sound failures logged: %r' % lines, shell)
    finally:
        shell.close()
