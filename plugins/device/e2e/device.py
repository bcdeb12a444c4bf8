"""The Device plug-in in the real shell: the record a page gets before deviceready."""

import re

from e2e_support import Shell, expect

FIELDS = {'manufacturer', 'model', 'platform', 'version', 'uuid', 'pendra', 'isVirtual',
          'isiOSAppOnMac'}
UUID = re.compile(r'^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$')


def scenario_device_record(pendra):
    shell = Shell(pendra)
    try:
        shell.wait_for('done')
        record = shell.values('deviceready')[0]
        # window.device adds `available` to the eight fields of the record.
        expect(isinstance(record, dict) and set(record) == FIELDS | {'available'}
               and record['available'] is True, 'device record: %r' % record, shell)
        expect((record['manufacturer'], record['platform'], record['pendra'])
               == ('Apple', 'iOS', '6.2.0'), 'fixed fields: %r' % record, shell)
        expect(record['isVirtual'] is False and record['isiOSAppOnMac'] is False,
               'flags: %r' % record, shell)
        expect(all(isinstance(record[k], str) and record[k] for k in ('model', 'version')),
               'model and version: %r' % record, shell)
        expect(UUID.match(record['uuid']), 'uuid in UUID form: %r' % record['uuid'], shell)
    finally:
        shell.close()
