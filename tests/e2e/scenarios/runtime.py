"""The script runtime the shell injects: pages need no copy of pendra.js, and a copy is harmless."""

from e2e_support import Shell, assembled_script, check_bridge, expect

MISSING_RUNTIME = "Can't find variable: pendra"


def scenario_runtime_without_copy(pendra):
    # The fixture pages carry no pendra.js: deviceready and the bridge come from the shell alone,
    # and the scripts the shell evaluates from its start to its exit find the runtime (scripts
    # sent before the first page exists are not run at all).
    shell = Shell(pendra, exit_after=8)
    try:
        check_bridge(shell, scheme=False)
        expect(shell.wait_exit() == 0, 'exit status', shell)
        expect(MISSING_RUNTIME not in shell.log_text(),
               'a script ran without the runtime', shell)
    finally:
        shell.close()


def scenario_runtime_own_copy(pendra):
    shell = Shell(pendra, start='own-copy.html', files={'www/pendra.js': assembled_script()})
    try:
        check_bridge(shell, scheme=False, page='own-copy.html')
        shell.wait_for('early')
        expect(shell.values('early') == ['early'], 'a call pending while the copy loaded', shell)
        expect(len(shell.values('deviceready')) == 1, 'deviceready once', shell)
        expect(MISSING_RUNTIME not in shell.log_text(),
               'a script ran without the runtime', shell)
    finally:
        shell.close()
