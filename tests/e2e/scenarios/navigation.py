"""Where the main web view may go, and what happens when the start page is missing."""

from e2e_support import Shell, expect


def scenario_navigation(pendra):
    shell = Shell(pendra, start='index.html?mode=navigation')
    try:
        shell.wait_for('arrived', count=2)
        expect(shell.values('arrived') == ['index', 'page2'], 'allowed navigation', shell)
        log = shell.log_text()
        expect("ERROR Internal navigation rejected - <allow-navigation> not set for "
               "url='https://refused.invalid/page'" in log, 'refused navigation logged', shell)
        expect("ERROR External navigation rejected - <allow-intent> not set for "
               "url='https://refused.invalid/page'" in log, 'refused link logged', shell)
        expect("Could not open a URL with the scheme 'mailto'" in log or
               'mailto:pilot@example.invalid' in log, 'intent handed to the system', shell)
        expect("rejected - <allow-navigation> not set for url='mailto:" not in log,
               'intent not refused', shell)
    finally:
        shell.close()


def scenario_missing_start_with_error_page(pendra):
    shell = Shell(pendra, start='nope.html', preferences={'ErrorUrl': 'error.html'})
    try:
        values = shell.wait_for('errorPage')
        expect(values == ["ERROR: Start Page at 'www/nope.html' was not found."],
               'error page query: %r' % values, shell)
    finally:
        shell.close()


def scenario_missing_start_inline(pendra):
    shell = Shell(pendra, start='nope.html', exit_after=4)
    try:
        code = shell.wait_exit()
        log = shell.log_text()
        expect(code == 0, 'exit status %r' % code, shell)
        expect("ERROR: Start Page at 'www/nope.html' was not found." in log, 'logged', shell)
    finally:
        shell.close()
