"""The script runtime the shell injects: pages need no copy of pendra.js, and a copy is harmless."""

from e2e_support import Shell, assembled_script, check_bridge, expect

MISSING_RUNTIME = "Can't find variable: pendra"


def after_first_page(log):
    # The shell's first document event can reach the web view's empty initial document, which
    # no navigation made and so no user script reached; every page after it has the runtime.
    first = log.find('E2E report')
    return log[first:] if first >= 0 else ''


def scenario_runtime_without_copy(pendra):
    # The fixture pages carry no pendra.js: deviceready and the bridge come from the shell alone,
    # and the scripts the shell evaluates up to its exit find the runtime.
    shell = Shell(pendra, exit_after=8)
    try:
        check_bridge(shell, scheme=False)
        expect(shell.wait_exit() == 0, 'exit status', shell)
        expect(MISSING_RUNTIME not in after_first_page(shell.log_text()),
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
        expect(MISSING_RUNTIME not in after_first_page(shell.log_text()),
               'a script ran without the runtime', shell)
    finally:
        shell.close()
