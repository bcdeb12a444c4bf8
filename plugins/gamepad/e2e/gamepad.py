"""The Gamepad plug-in in the real shell: a virtual controller inside the shell's process (the
test-only TestController service) is seen by the page's polling and connection callbacks."""

from e2e_support import Shell, expect


def scenario_gamepad_virtual_controller(pendra):
    with Shell(pendra, bundle='Gamepad.app', config=False) as shell:
        shell.wait_for('done')
        expect(not shell.values('error'), 'page errors: %r' % shell.values('error'), shell)
        expect(shell.values('atStart') == [[{'id': 'E2E Early Pad', 'index': 0}]],
               'records at start: %r' % shell.values('atStart'), shell)
        expect(shell.values('connected') == [{'id': 'E2E Pad', 'index': 1, 'connected': True,
                                               'mapping': 'standard', 'buttons': 17,
                                               'axes': 4}],
               'connection message: %r' % shell.values('connected'), shell)
        expect(shell.values('moved') == [{'axes': [0, -1, 0, 0], 'a': 1,
                                           'timestampAdvanced': True}],
               'record after the stick moved up: %r' % shell.values('moved'), shell)
        expect(shell.values('disconnected') == [{'id': 'E2E Pad', 'connected': True,
                                                  'left': ['E2E Early Pad']}],
               'disconnection: %r' % shell.values('disconnected'), shell)
