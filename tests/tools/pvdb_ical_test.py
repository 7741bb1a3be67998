#!/usr/bin/python3
"""pvdb ical export read back by the icalendar package: each appointment a 15-minute event at its slot (24:MM
being 00:MM of the next day), armed alarms at the right moment, texts in UTF-8 with their escapes; the lines
as RFC 5545 wants them (CR LF, folded at 75 octets, never inside a character); unusable records skipped with
a warning; refusals in one line.

usage: pvdb_ical_test.py PVDB
"""
import datetime as dt
import os
import subprocess
import sys
import tempfile

import icalendar

PVDB = sys.argv[1]

# The scheduler's table as the program makes it.
SCHED_FIELDS = ['DATE:D:8', 'TIME:C:5', 'DESCR:C:25', 'ALARM:C:1', 'CONTACT1:C:25', 'CONTACT2:C:25', 'ATIME:C:5']
SCHED_TAGS = ['DTTM:DTOC(DATE)+TIME:.NOT. DELETED()', 'ATIME:DTOC(DATE)+ATIME:.NOT. DELETED()',
              'CONTACT:CONTACT1+CONTACT2:.NOT. DELETED()']

FOLDED_NAME = 'ÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉÉ'  # 25 two-octet characters: the description must be folded

# DATE, TIME, DESCR, ALARM, CONTACT1, CONTACT2, ATIME, deleted; then what the calendar must hold for it:
# start, alarm moment (None: no alarm), summary, description (None: none).
CASES = [
    (('20240229', '24:45', 'LUNCH; CAFÉ, A\\B', '1', 'JOSÉ', 'MÜLLER', '24:30', 'F'),
     (dt.datetime(2024, 3, 1, 0, 45), dt.datetime(2024, 3, 1, 0, 30), 'LUNCH; CAFÉ, A\\B', 'Contact: JOSÉ MÜLLER')),
    (('20241231', '01:00', 'NEW YEAR € „DAY“', '1', '', '', '01:00', 'F'),
     (dt.datetime(2024, 12, 31, 1, 0), dt.datetime(2024, 12, 31, 1, 0), 'NEW YEAR € „DAY“', None)),
    (('20241231', '24:00', 'MIDNIGHT', '1', FOLDED_NAME, FOLDED_NAME, '23:00', 'F'),
     (dt.datetime(2025, 1, 1, 0, 0), dt.datetime(2024, 12, 31, 23, 0), 'MIDNIGHT',
      f'Contact: {FOLDED_NAME} {FOLDED_NAME}')),
    (('20240615', '10:00', 'ALARM AFTER', '1', '', 'SMITH', '11:15', 'F'),
     (dt.datetime(2024, 6, 15, 10, 0), dt.datetime(2024, 6, 15, 11, 15), 'ALARM AFTER', 'Contact: SMITH')),
    (('20240615', '12:15', 'ALARM OFF', '0', '', '', '12:00', 'F'),
     (dt.datetime(2024, 6, 15, 12, 15), None, 'ALARM OFF', None)),
    (('20240615', '12:30', 'ARMED NO TIME', '1', '', '', '', 'F'),
     (dt.datetime(2024, 6, 15, 12, 30), None, 'ARMED NO TIME', None)),
    (('20240615', '13:00', 'BAD ALARM TIME', '1', '', '', '1X:00', 'F'),
     (dt.datetime(2024, 6, 15, 13, 0), None, 'BAD ALARM TIME', None)),
    (('20240615', '14:00', 'DELETED', '1', '', '', '14:00', 'T'), None),
    (('', '10:00', 'NO DATE', '0', '', '', '', 'F'), None),
    (('20230229', '10:00', 'NO SUCH DAY', '0', '', '', '', 'F'), None),
    (('20240615', '25:00', 'HOUR 25', '0', '', '', '', 'F'), None),
    (('20240615', '00:30', 'HOUR 0', '0', '', '', '', 'F'), None),
    (('20240615', '', 'NO TIME', '0', '', '', '', 'F'), None),
]
WARNINGS = ['record 7: bad alarm time "1X:00"', 'record 9: no date', 'record 10: bad date "20230229"',
            'record 11: bad time "25:00"', 'record 12: bad time "00:30"', 'record 13: no time']


def pvdb(*args, ok=True):
    done = subprocess.run([PVDB, *args], capture_output=True)
    err = done.stderr.decode('utf-8', 'replace')
    if ok and done.returncode != 0:
        raise AssertionError(f'pvdb {args} failed ({done.returncode}): {err}')
    if not ok and (done.returncode != 1 or err.count('\n') != 1 or not err.startswith('pvdb: ')):
        raise AssertionError(f'pvdb {args}: expected exit 1 and one line, got {done.returncode} {err!r}')
    return done.stdout, err


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def csv_value(text):
    return '"' + text.replace('"', '""') + '"'


def make_table(work):
    table = os.path.join(work, 'sched')
    args = ['create', table]
    for f in SCHED_FIELDS:
        args += ['--field', f]
    for t in SCHED_TAGS:
        args += ['--tag', t]
    pvdb(*args)
    rows = os.path.join(work, 'sched.csv')
    with open(rows, 'wb') as f:
        f.write(b'DATE,TIME,DESCR,ALARM,CONTACT1,CONTACT2,ATIME,_deleted\r\n')
        for values, _ in CASES:
            f.write((','.join(csv_value(v) for v in values) + '\r\n').encode('cp1252'))
    pvdb('import', table, rows)
    return table


def check_lines(raw):
    """CR LF everywhere, no line over 75 octets, no character cut by a fold."""
    check(raw.endswith(b'\r\n') and b'\n' not in raw.replace(b'\r\n', b''), 'every line ends with CR LF')
    lines = raw.split(b'\r\n')[:-1]
    check(all(len(line) <= 75 for line in lines), 'no line longer than 75 octets')
    check(any(line.startswith(b' ') for line in lines), 'the long description is folded')
    for line in lines:
        line.decode('utf-8')  # raises when a fold cut a character in two
    # The reader forgives a bare comma or semicolon; the line itself must carry the escapes.
    check('SUMMARY:LUNCH\\; CAFÉ\\, A\\\\B\r\n'.encode() in raw, 'TEXT escapes in the SUMMARY line')


def check_calendar(raw):
    cal = icalendar.Calendar.from_ical(raw)
    check(str(cal['VERSION']) == '2.0' and str(cal.get('PRODID', '')), 'VERSION 2.0 and a PRODID')
    events = cal.walk('VEVENT')
    wanted = [want for _, want in CASES if want]
    check(len(events) == len(wanted), f'{len(wanted)} events, got {len(events)}')
    by_summary = {str(e['SUMMARY']): e for e in events}
    for start, alarm_at, summary, description in wanted:
        e = by_summary.get(summary)
        check(e is not None, f'an event {summary!r}')
        got_start, got_end = e.decoded('DTSTART'), e.decoded('DTEND')
        check(got_start == start and got_start.tzinfo is None, f'{summary}: floating start {start}, got {got_start!r}')
        check(got_end == start + dt.timedelta(minutes=15), f'{summary}: end 15 minutes later, got {got_end}')
        check(str(e['UID']).endswith('@sched.parvela.invalid'), f'{summary}: UID {e["UID"]}')
        check(e.decoded('DTSTAMP').utcoffset() == dt.timedelta(0), f'{summary}: DTSTAMP in UTC')
        check((str(e['DESCRIPTION']) if 'DESCRIPTION' in e else None) == description,
              f'{summary}: description {description!r}, got {e.get("DESCRIPTION")!r}')
        alarms = e.walk('VALARM')
        if alarm_at is None:
            check(not alarms, f'{summary}: no alarm')
            continue
        check(len(alarms) == 1, f'{summary}: one alarm')
        a = alarms[0]
        trigger = a.decoded('TRIGGER')
        check(isinstance(trigger, dt.timedelta), f'{summary}: a relative trigger, got {trigger!r}')
        check(start + trigger == alarm_at, f'{summary}: alarm at {alarm_at}, got {start + trigger}')
        check(str(a['ACTION']) == 'DISPLAY' and str(a['DESCRIPTION']) == summary, f'{summary}: alarm display')
    starts = [e.decoded('DTSTART') for e in events]
    check(starts == sorted(starts), 'events in the order of their start')
    uids = [str(e['UID']) for e in events]
    check(len(set(uids)) == len(uids), 'UIDs distinct')
    return uids


def main():
    with tempfile.TemporaryDirectory() as work:
        table = make_table(work)
        raw, err = pvdb('ical', 'export', table)
        check_lines(raw)
        uids = check_calendar(raw)
        for warning in WARNINGS:
            check(f'pvdb: ical: {warning}' in err, f'warning {warning!r} in {err!r}')
        check(err.count('\n') == len(WARNINGS), f'one warning per unusable record: {err!r}')

        # --out writes the same calendar; a second export gives every appointment the same UID again.
        out = os.path.join(work, 'cal.ics')
        pvdb('ical', 'export', table, '--out', out)
        with open(out, 'rb') as f:
            written = f.read()
        check_lines(written)
        check(check_calendar(written) == uids, 'UIDs stable from one export to the next')

        # An empty table: a calendar without events.
        empty = os.path.join(work, 'empty')
        args = ['create', empty]
        for f in SCHED_FIELDS:
            args += ['--field', f]
        pvdb(*args)
        raw, _ = pvdb('ical', 'export', empty)
        check(not icalendar.Calendar.from_ical(raw).walk('VEVENT'), 'no events from an empty table')

        # Refusals: one line, exit 1, no file written.
        other = os.path.join(work, 'other')
        pvdb('create', other, '--field', 'DATE:D:8', '--field', 'TIME:C:5')
        refused = os.path.join(work, 'refused.ics')
        for args in (['ical', 'export', other, '--out', refused], ['ical', 'export', os.path.join(work, 'nope')],
                     ['ical', 'import', table], ['ical', 'export'], ['ical', 'export', table, '--out'],
                     ['ical', 'export', table, '--frob']):
            pvdb(*args, ok=False)
        check(not os.path.exists(refused), 'nothing written for a table that is not the scheduler\'s')
    print('pvdb ical: all checks passed')


if __name__ == '__main__':
    main()
