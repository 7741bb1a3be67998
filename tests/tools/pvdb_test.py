#!/usr/bin/python3
"""pvdb from a shell: every command, its output, and its failures (exit 1, one line)."""
import os
import subprocess
import sys
import tempfile

PVDB = sys.argv[1]


def pvdb(*args, ok=True, cwd=None):
    done = subprocess.run([PVDB, *args], capture_output=True, cwd=cwd)
    out, err = done.stdout.decode('latin-1'), done.stderr.decode('latin-1')
    if ok and done.returncode != 0:
        raise AssertionError(f'pvdb {args} failed ({done.returncode}): {err}')
    if not ok:
        if done.returncode != 1:
            raise AssertionError(f'pvdb {args} should fail with 1, gave {done.returncode}')
        if err.count('\n') != 1 or not err.startswith('pvdb: '):
            raise AssertionError(f'pvdb {args}: expected one line of error, got {err!r}')
    return out, err


def expect(got, want, what):
    if got != want:
        raise AssertionError(f'{what}:\n  got  {got!r}\n  want {want!r}')


def main():
    with tempfile.TemporaryDirectory() as work:
        t = os.path.join(work, 'PHN')
        pvdb('create', t, '--field', 'A:C:25', '--field', 'NTNUM:N:7', '--field', 'Z:N:1')
        expect(os.listdir(work), ['PHN.DBF'], 'files after create')

        rows = os.path.join(work, 'in.csv')
        with open(rows, 'wb') as f:
            # LF line ends, a quoted comma, a quoted line break, a value wider than its field
            f.write(b'A,NTNUM\nFIRST,0\n"SMITH, J",3\n"TWO\r\nLINES",4\n' + b'W' * 30 + b',5\n')
        pvdb('import', t, rows)
        out, _ = pvdb('dump', t)
        expect(out, 'A,NTNUM,Z\r\nFIRST,0,\r\n"SMITH, J",3,\r\n"TWO\r\nLINES",4,\r\n' + 'W' * 25 + ',5,\r\n',
               'dump after import')

        pvdb('delete', t, '2', '4')
        out, _ = pvdb('dump', t)
        expect(out.splitlines()[1:], ['FIRST,0,', '"TWO', 'LINES",4,'], 'dump leaves deleted out')
        out, _ = pvdb('dump', t, '--deleted')
        expect(out.split('\r\n')[0], 'A,NTNUM,Z,_deleted', 'header with --deleted')
        expect(out.split('\r\n')[2], '"SMITH, J",3,,T', 'deleted row with --deleted')
        pvdb('recall', t, '4')

        out, _ = pvdb('info', os.path.join(work, 'phn.dbf'))
        for line in ('alias: PHN', 'records: 4', 'deleted: 1', 'fields: 3', 'NTNUM      N   7  0'):
            if line not in out:
                raise AssertionError(f'info lacks {line!r}:\n{out}')

        pvdb('pack', t)
        out, _ = pvdb('info', t)
        if 'records: 3' not in out or 'deleted: 0' not in out:
            raise AssertionError(f'pack did not remove the deleted record:\n{out}')

        # A DOS name, relative to the current folder, any case.
        out, _ = pvdb('dump', 'phn', cwd=work)
        expect(out.splitlines()[0], 'A,NTNUM,Z', 'dump by a relative DOS name')

        # Failures: one line, exit 1, nothing written.
        before = open(t + '.DBF', 'rb').read()
        pvdb('dump', os.path.join(work, 'NOPE'), ok=False)
        pvdb('delete', t, '9', ok=False)
        pvdb('delete', t, 'x', ok=False)
        bad = os.path.join(work, 'bad.csv')
        with open(bad, 'w') as f:
            f.write('A,NOSUCH\nX,1\n')
        pvdb('import', t, bad, ok=False)
        with open(bad, 'w') as f:
            f.write('A,NTNUM\n"open,1\n')
        pvdb('import', t, bad, ok=False)
        pvdb('create', t, '--field', 'A:C:25', ok=False)  # exists already
        pvdb('create', os.path.join(work, 'X'), '--field', 'A:Q:5', ok=False)
        pvdb('frobnicate', t, ok=False)
        expect(open(t + '.DBF', 'rb').read(), before, 'table after failed commands')
        with open(os.path.join(work, 'JUNK.DBF'), 'wb') as f:
            f.write(b'\x03 this is not a table')
        pvdb('info', os.path.join(work, 'JUNK'), ok=False)

        other_families(work, t + '.DBF')
        indexed(work)
        memos(work)
    print('ok')


def other_families(work, good):
    """Tables of other xBase programs are refused by name, as what they are, not as damaged files."""
    table = bytearray(open(good, 'rb').read())
    for version, family in ((0x8C, 'dBASE 7'), (0x04, 'dBASE 7'), (0x30, 'Visual FoxPro'), (0xF5, 'FoxPro'),
                            (0xFB, 'FoxBASE'), (0x02, 'dBASE II or FoxBASE'), (0x43, 'dBASE IV SQL table'),
                            (0x87, 'Visual Objects'), (0xE5, 'Clipper SIX')):
        other = os.path.join(work, 'OTHER.DBF')
        table[0] = version
        open(other, 'wb').write(bytes(table))
        _, err = pvdb('info', other, ok=False)
        want = f'unsupported table version 0x{version:02X} ({family})'
        if not err.rstrip().endswith(want) or 'amaged' in err:
            raise AssertionError(f'version 0x{version:02X}: {err!r}, expected ...{want!r}')
    table[0] = 0x11  # no known family: a damaged file
    open(other, 'wb').write(bytes(table))
    _, err = pvdb('info', other, ok=False)
    if 'Damaged' not in err:
        raise AssertionError(f'version 0x11: {err!r}')


def memos(work):
    """Memo fields: created with the table, filled by import, dumped as their text; a damaged memo file
    fails the dump in one line after every other value has been written."""
    t = os.path.join(work, 'NOTES')
    pvdb('create', t, '--field', 'NAME:C:8', '--field', 'NOTE:M')
    expect(sorted(f for f in os.listdir(work) if f.startswith('NOTES')), ['NOTES.DBF', 'NOTES.DBT'], 'files')
    rows = os.path.join(work, 'notes.csv')
    long_text = 'x' * 1500
    with open(rows, 'wb') as f:
        f.write(b'NAME,NOTE\nann,"two\r\nlines, and a comma"\nbob,\ncy,' + long_text.encode() + b'\n')
    pvdb('import', t, rows)
    out, _ = pvdb('dump', t)
    expect(out, 'NAME,NOTE\r\nann,"two\r\nlines, and a comma"\r\nbob,\r\ncy,' + long_text + '\r\n', 'dump of memos')
    out, _ = pvdb('info', t)
    if 'memo file: ' not in out or 'dBASE IV blocks of 512 bytes' not in out:
        raise AssertionError(f'info of a memo table:\n{out}')

    dbt = t + '.DBT'
    whole = open(dbt, 'rb').read()
    open(dbt, 'wb').write(whole[:512 + 20])  # cut inside the first memo
    done = subprocess.run([PVDB, 'dump', t], capture_output=True)
    err = done.stderr.decode('latin-1')
    if done.returncode != 1 or err.count('\n') != 1 or 'record 1, field NOTE' not in err:
        raise AssertionError(f'dump with a cut memo file: {done.returncode} {err!r}')
    expect(done.stdout.decode('latin-1').splitlines()[:3], ['NAME,NOTE', 'ann,', 'bob,'], 'the rest is dumped')
    os.remove(dbt)
    _, err = pvdb('dump', t, ok=False)
    if 'missing' not in err:
        raise AssertionError(f'dump without the memo file: {err!r}')


def indexed(work):
    t = os.path.join(work, 'SCHED')
    pvdb('create', t, '--field', 'WHEN:D:8', '--field', 'WHAT:C:10', '--field', 'N:N:5:1',
         '--tag', 'WHEN:WHEN:.NOT. DELETED()', '--tag', 'WHAT:UPPER(WHAT)::unique', '--tag', 'N:N::descending')
    out, _ = pvdb('tags', t)
    expect(out, 'WHEN,D,WHEN,.NOT. DELETED()\r\nWHAT,C,UPPER(WHAT),,unique\r\nN,N,N,,descending\r\n', 'tags')
    rows = os.path.join(work, 'sched.csv')
    with open(rows, 'w') as f:
        f.write('WHEN,WHAT,N\n19940315,dentist,2.5\n19931231,lunch,-1\n20000229,Dentist,10\n,call,0\n')
    pvdb('import', t, rows)
    out, _ = pvdb('dump', t, '--tag', 'WHEN')
    expect([l.split(',')[1] for l in out.splitlines()[1:]], ['lunch', 'dentist', 'Dentist', 'call'], 'date order')
    out, _ = pvdb('dump', t, '--tag', 'WHAT')
    expect([l.split(',')[1] for l in out.splitlines()[1:]], ['call', 'dentist', 'lunch'], 'unique tag')
    out, _ = pvdb('dump', t, '--tag', 'N')
    expect([l.split(',')[2] for l in out.splitlines()[1:]], ['10.0', '2.5', '0.0', '-1.0'], 'descending tag')
    for tag, key, code, what in (('WHEN', '19940315', '0', 'dentist'), ('WHAT', 'DEN', '0', 'dentist'),
                                 ('WHAT', 'E', '2', 'lunch'), ('N', '5', '2', 'dentist')):
        out, _ = pvdb('seek', t, tag, key)
        lines = out.splitlines()
        expect(lines[0], code, f'seek {tag} {key}')
        expect(lines[1].split(',')[1], what, f'record found by seek {tag} {key}')
    out, _ = pvdb('seek', t, 'WHAT', 'ZZZ')
    expect(out, '3\n', 'seek past the end')
    pvdb('seek', t, 'NOPE', 'X', ok=False)

    pvdb('delete', t, '1')
    out, _ = pvdb('dump', t, '--tag', 'WHEN')
    expect(len(out.splitlines()), 4, 'a deleted record leaves the filtered tag')
    out, _ = pvdb('check', t)
    expect(out, '', 'check of a sound index')
    pvdb('reindex', t)
    pvdb('check', t)

    # An index damaged on purpose: check fails with one line per fault, and reindex mends it.
    mdx = t + '.MDX'
    data = bytearray(open(mdx, 'rb').read())
    root = int.from_bytes(data[2048:2052], 'little')      # tag WHEN: its header is at page 4
    leaf = root * 512
    data[leaf + 8:leaf + 12], data[leaf + 8 + 12:leaf + 12 + 12] = data[leaf + 8 + 12:leaf + 12 + 12], data[leaf + 8:leaf + 12]
    open(mdx, 'wb').write(bytes(data))
    done = subprocess.run([PVDB, 'check', t], capture_output=True)
    if done.returncode != 1 or not done.stdout or 'tag WHEN' not in done.stdout.decode():
        raise AssertionError(f'check of a damaged index: {done.returncode} {done.stdout!r} {done.stderr!r}')
    pvdb('reindex', t)
    pvdb('check', t)

    # An index left marked by a change that a crash cut short will not open; reindex builds it again.
    data = bytearray(open(mdx, 'rb').read())
    data[47] = 1
    open(mdx, 'wb').write(bytes(data))
    _, err = pvdb('check', t, ok=False)
    if 'cut short' not in err:
        raise AssertionError(f'check of an index a crash left: {err!r}')
    pvdb('reindex', t)
    pvdb('check', t)
    out, _ = pvdb('dump', t, '--tag', 'WHEN')
    expect(len(out.splitlines()), 4, 'records in the repaired tag')

    # Blocks in no tag and not free (another writer lost them): one line, exit 0; reindex takes them back.
    data = bytearray(open(mdx, 'rb').read())
    pages = int.from_bytes(data[32:36], 'little')
    data[32:36] = (pages + 4).to_bytes(4, 'little')
    open(mdx, 'wb').write(bytes(data) + bytes(4 * 512))
    out, _ = pvdb('check', t)
    expect(out, '2 blocks are in no tag and not on the free list (unused space, not damage; '
                'pvdb reindex reclaims them)\n', 'check of an index with lost blocks')
    pvdb('reindex', t)
    out, _ = pvdb('check', t)
    expect(out, '', 'check after the lost blocks were reclaimed')
    expect(os.path.getsize(mdx), pages * 512, 'index length after reindex')


if __name__ == '__main__':
    main()
