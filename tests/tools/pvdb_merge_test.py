#!/usr/bin/python3
"""pvdb merge on a contact table as the program makes it: KEEP's blank fields filled from DROP and its own
kept, DROP's picture moved to KEEP (or left when KEEP has one), DROP's notes appended to KEEP's under a
separating line, DROP deleted with its notes file; refusals that change nothing (the same number, a number
not in the table, a deleted contact, the seed record as KEEP or DROP, a contact another station has locked,
a folder where KEEP's notes or picture would go).

usage: pvdb_merge_test.py PVDB
"""
import csv
import fcntl
import io
import os
import subprocess
import sys
import tempfile

PVDB = os.path.abspath(sys.argv[1])

CHARACTER_FIELDS = 'ABCDEFGHIJKLMN'
CUSTOMER_TAGS = ['NTNUM:NTNUM', 'NAME:A+B', 'FNAME:B+A', 'PHONE:E', 'ZIP:H', 'MISC:I+J', 'COMP:C', 'CITY:F',
                 'STATE:G']
RECORD_LOCK_BASE = 0xEFFFFFFE  # the engine locks record n at this offset minus n (platform/xbase/lock.h)

# NTNUM, then the fields set (the rest blank); `_deleted` T for a deleted contact. Record 1 is the seed.
CONTACTS = [
    (0, {'A': 'FIRST', 'B': 'RECORD'}),
    (5, {'A': 'SMITH', 'B': 'JOHN', 'E': '555 1234'}),
    (6, {'A': 'SMYTH', 'B': 'JON', 'C': 'ACMÉ', 'E': '555 9999', 'F': 'PARIS', 'I': 'SPARE I', 'N': 'SPARE N',
         'Z': '3'}),
    (7, {'A': 'KEEPS', 'B': 'PICTURE'}),
    (8, {'A': 'DROPS', 'B': 'PICTURE'}),
    (9, {'A': 'GONE', '_deleted': 'T'}),
    (10, {'A': 'LOCK', 'B': 'KEEP'}),
    (11, {'A': 'LOCK', 'B': 'DROP'}),
    (12, {'A': 'STOPPED', 'B': 'KEEP'}),
    (13, {'A': 'STOPPED', 'B': 'DROP', 'C': 'FILLED'}),
    (16, {'A': 'FIRST', 'B': 'RECORD'}),  # named as the seed, but a contact: its number is not 0
    (14, {'A': 'PRIVATE', 'B': 'KEEP'}),
    (15, {'A': 'PRIVATE', 'B': 'DROP'}),
]


def pvdb(*args, ok=True, cwd=None):
    done = subprocess.run([PVDB, *args], capture_output=True, cwd=cwd)
    out, err = done.stdout.decode('cp1252'), done.stderr.decode('cp1252')
    if ok and done.returncode != 0:
        raise AssertionError(f'pvdb {args} failed ({done.returncode}): {err}')
    if not ok and (done.returncode != 1 or err.count('\n') != 1 or not err.startswith('pvdb: ')):
        raise AssertionError(f'pvdb {args}: expected exit 1 and one line, got {done.returncode} {err!r}')
    return out, err


def check(condition, what):
    if not condition:
        raise AssertionError(what)


def make_table(folder):
    table = os.path.join(folder, 'PHN')
    args = ['create', table]
    for name in CHARACTER_FIELDS:
        args += ['--field', f'{name}:C:25']
    args += ['--field', 'NTNUM:N:7', '--field', 'Z:N:1']
    for tag in CUSTOMER_TAGS:
        args += ['--tag', tag + ':.NOT. DELETED()']
    pvdb(*args)
    columns = list(CHARACTER_FIELDS) + ['NTNUM', 'Z', '_deleted']
    rows = io.StringIO()
    writer = csv.writer(rows, lineterminator='\r\n')
    writer.writerow(columns)
    for number, values in CONTACTS:
        writer.writerow([str(number) if c == 'NTNUM' else values.get(c, 'F' if c == '_deleted' else '')
                         for c in columns])
    with open(os.path.join(folder, 'in.csv'), 'wb') as f:
        f.write(rows.getvalue().encode('cp1252'))
    pvdb('import', table, os.path.join(folder, 'in.csv'))
    return table


def contacts(table):
    """Every record by its number: its fields, and whether it is deleted."""
    out, _ = pvdb('dump', table, '--deleted')
    return {int(r['NTNUM']): r for r in csv.DictReader(io.StringIO(out))}


def write(path, data):
    with open(path, 'wb') as f:
        f.write(data)


def read(path):
    with open(path, 'rb') as f:
        return f.read()


def snapshot(*folders):
    return {os.path.join(d, n): read(os.path.join(d, n)) for d in folders for n in sorted(os.listdir(d))
            if os.path.isfile(os.path.join(d, n))}


def main():
    with tempfile.TemporaryDirectory() as work:
        public, private = os.path.join(work, 'public'), os.path.join(work, 'private')
        os.mkdir(public)
        os.mkdir(private)
        table = make_table(public)
        pic = lambda n: os.path.join(public, f'P{n}.BMP')
        notes = lambda n: os.path.join(private, f'P{n}.PVN')  # a contact of the public table

        # 5 <- 6: fields, picture moved (5 has none), notes appended.
        write(pic(6), b'BM picture of six')
        write(notes(5), 'Met at the fair\r\nCalled back'.encode('cp1252'))  # no line end at its end
        write(notes(6), 'Café owner\r\n'.encode('cp1252'))
        out, _ = pvdb('merge', table, '5', '6', '--private', private)
        check('contact 6 merged into contact 5' in out, f'a line saying what was done: {out!r}')
        c = contacts(table)
        keep, drop = c[5], c[6]
        for field, want in {'A': 'SMITH', 'B': 'JOHN', 'E': '555 1234', 'C': 'ACMÉ', 'F': 'PARIS', 'I': 'SPARE I',
                            'N': 'SPARE N', 'Z': '3', 'D': '', 'K': ''}.items():
            check(keep[field] == want, f'KEEP field {field}: {want!r}, got {keep[field]!r}')
        check(keep['_deleted'] == 'F' and drop['_deleted'] == 'T', 'KEEP live, DROP marked deleted')
        check(drop['A'] == 'SMYTH' and drop['C'] == 'ACMÉ', 'DROP\'s record itself left as it was')
        check(read(pic(5)) == b'BM picture of six' and not os.path.exists(pic(6)), 'picture moved to KEEP')
        check(read(notes(5)) == 'Met at the fair\r\nCalled back\r\n----- from contact 6, JON SMYTH -----\r\n'
              'Café owner\r\n'.encode('cp1252'), f'notes appended: {read(notes(5))!r}')
        check(not os.path.exists(notes(6)), 'DROP\'s notes file removed')
        out, _ = pvdb('seek', table, 'NTNUM', '6')
        check(out.split('\n')[0] != '0', f'DROP gone from the number order: {out!r}')
        pvdb('check', table)

        # 7 <- 8: KEEP has a picture of its own and no notes.
        write(pic(7), b'BM seven')
        write(pic(8), b'BM eight')
        write(notes(8), b'eight\r\n')
        pvdb('merge', table, '7', '8', '--private', private)
        check(read(pic(7)) == b'BM seven' and read(pic(8)) == b'BM eight', 'both pictures stay where they were')
        check(read(notes(7)) == b'eight\r\n' and not os.path.exists(notes(8)), 'DROP\'s notes become KEEP\'s')
        check(contacts(table)[8]['_deleted'] == 'T', 'DROP 8 deleted')

        # Refusals: one line, nothing changed.
        write(pic(11), b'BM eleven')
        write(notes(11), b'eleven\r\n')
        before = snapshot(public, private)
        for args, says in ((['10', '10'], 'same contact'), (['10', '99'], 'no contact 99'),
                           (['99', '10'], 'no contact 99'), (['10', '9'], 'contact 9 is deleted'),
                           (['6', '10'], 'contact 6 is deleted'), (['0', '10'], 'it cannot be KEEP'),
                           (['10', '0'], 'it cannot be DROP'),
                           (['10', 'x'], 'not a contact number'), (['10'], 'usage')):
            _, err = pvdb('merge', table, *args, '--private', private, ok=False)
            check(says in err, f'merge {args}: {says!r} in {err!r}')
        # Another station editing KEEP (record 7) or DROP (record 8) holds its record lock.
        for record, locked in ((7, '10'), (8, '11')):
            with open(table + '.DBF', 'r+b') as held:
                fcntl.lockf(held, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, RECORD_LOCK_BASE - record)
                _, err = pvdb('merge', table, '10', '11', '--private', private, ok=False)
            check(f'contact {locked} is locked by another station' in err, f'lock on contact {locked}: {err!r}')
        check(snapshot(public, private) == before, 'refused merges change nothing')
        pvdb('merge', table, '10', '11', '--private', private)  # once the station lets go

        # A folder where KEEP's notes or picture would go: refused before anything changes (no field
        # filled, no picture moved, no temporary file left), and done once the folder is gone.
        write(notes(13), b'thirteen\r\n')
        write(pic(13), b'BM thirteen')
        for in_the_way in (notes(12), pic(12)):
            os.mkdir(in_the_way)
            before = snapshot(public, private)
            _, err = pvdb('merge', table, '12', '13', '--private', private, ok=False)
            check(in_the_way in err and 'nothing changed' in err, f'refused for {in_the_way}: {err!r}')
            check(snapshot(public, private) == before and os.listdir(in_the_way) == [],
                  f'{in_the_way} in the way: nothing changed')
            os.rmdir(in_the_way)
        pvdb('merge', table, '12', '13', '--private', private)
        c = contacts(table)
        check(c[12]['C'] == 'FILLED' and c[13]['_deleted'] == 'T', '12 <- 13 merged once nothing is in the way')
        check(read(pic(12)) == b'BM thirteen' and read(notes(12)) == b'thirteen\r\n', '13\'s files are 12\'s')

        # A contact named FIRST RECORD is no seed record: it merges.
        pvdb('merge', table, '14', '16', '--private', private)
        check(contacts(table)[16]['_deleted'] == 'T', 'contact 16 (FIRST RECORD) merged')

        # A private table (no --private, no netset.pvw): notes beside the table, "N" + number.
        write(os.path.join(public, 'N15.PVN'), b'fifteen\r\n')
        pvdb('merge', table, '14', '15', cwd=work)
        check(read(os.path.join(public, 'N14.PVN')) == b'fifteen\r\n', 'private notes moved')
        check(not os.path.exists(os.path.join(public, 'N15.PVN')), 'private DROP notes removed')
        pvdb('check', table)
    print('pvdb merge: all checks passed')


if __name__ == '__main__':
    main()
