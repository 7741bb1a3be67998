#!/usr/bin/python3
"""Tables cross the border both ways: outside readers read ours, we read tables outside writers made.

    interop_test.py dbfread PVDB             python3-dbfread reads a table pvdb wrote
    interop_test.py python-dbf PVDB          pvdb reads a table python3-dbf wrote
    interop_test.py fixtures PVDB FOLDER     pvdb reads the dBASE tables in the fixture folder
"""
import csv
import datetime
import io
import os
import shutil
import subprocess
import sys
import tempfile


def run(pvdb, *args):
    done = subprocess.run([pvdb, *args], capture_output=True)
    if done.returncode != 0:
        raise AssertionError(f"pvdb {' '.join(args)} failed: {done.stderr.decode(errors='replace')}")
    return done.stdout.decode('latin-1')


def dump(pvdb, table, *flags):
    return list(csv.reader(io.StringIO(run(pvdb, 'dump', table, *flags), newline='')))


def expect(got, want, what):
    if got != want:
        raise AssertionError(f"{what}:\n  got  {got!r}\n  want {want!r}")


def dbfread_reads_ours(pvdb, work):
    import dbfread
    table = os.path.join(work, 'PEOPLE')
    run(pvdb, 'create', table, '--field', 'NAME:C:20', '--field', 'AMOUNT:N:9:2',
        '--field', 'BORN:D:8', '--field', 'MEMBER:L:1', '--field', 'NTNUM:N:7')
    rows = os.path.join(work, 'rows.csv')
    with open(rows, 'w', newline='') as f:
        w = csv.writer(f, lineterminator='\r\n')
        w.writerow(['NAME', 'AMOUNT', 'BORN', 'MEMBER', 'NTNUM'])
        w.writerow(['SMITH, JOHN', '12.5', '19940315', 'T', '3'])
        w.writerow(['DOE', '-1234.567', '20000229', 'F', '4'])
        w.writerow(['GONE', '0', '', '', '5'])
        w.writerow(['"QUOTED"', '', '18991231', 'Y', '-17'])
    run(pvdb, 'import', table, rows)
    run(pvdb, 'delete', table, '3')

    t = dbfread.DBF(table + '.DBF', load=True)
    expect([(f.name, f.type, f.length, f.decimal_count) for f in t.fields],
           [('NAME', 'C', 20, 0), ('AMOUNT', 'N', 9, 2), ('BORN', 'D', 8, 0), ('MEMBER', 'L', 1, 0),
            ('NTNUM', 'N', 7, 0)], 'fields')
    expect([dict(r) for r in t.records], [
        {'NAME': 'SMITH, JOHN', 'AMOUNT': 12.5, 'BORN': datetime.date(1994, 3, 15), 'MEMBER': True, 'NTNUM': 3},
        {'NAME': 'DOE', 'AMOUNT': -1234.57, 'BORN': datetime.date(2000, 2, 29), 'MEMBER': False, 'NTNUM': 4},
        {'NAME': '"QUOTED"', 'AMOUNT': None, 'BORN': datetime.date(1899, 12, 31), 'MEMBER': True, 'NTNUM': -17},
    ], 'live records')
    expect([dict(r)['NAME'] for r in t.deleted], ['GONE'], 'deleted records')
    expect(t.header.numrecords, 4, 'record count')

    run(pvdb, 'pack', table)
    t = dbfread.DBF(table + '.DBF', load=True)
    expect([r['NTNUM'] for r in t.records], [3, 4, -17], 'records after pack')
    expect(len(t.deleted), 0, 'deleted after pack')

    # Memos: a dBASE IV table with its .DBT, texts that fill a block exactly, spill into the next, or
    # hold line breaks and characters of code page 1252.
    notes = os.path.join(work, 'NOTES')
    run(pvdb, 'create', notes, '--field', 'NAME:C:8', '--field', 'NOTE:M')
    texts = ['', 'one line', 'two\r\nlines, "quoted"', 'a' * 502, 'b' * 503, 'c' * 4000, 'caf\xe9 \xa3 5']
    with open(os.path.join(work, 'notes.csv'), 'w', newline='', encoding='cp1252') as f:
        w = csv.writer(f, lineterminator='\r\n')
        w.writerow(['NAME', 'NOTE'])
        w.writerows([f'N{i}', text] for i, text in enumerate(texts))
    run(pvdb, 'import', notes, os.path.join(work, 'notes.csv'))
    t = dbfread.DBF(notes + '.DBF', load=True, encoding='cp1252')
    expect(t.header.dbversion, 0x8B, 'version of a memo table')
    expect([r['NOTE'] or '' for r in t.records], texts, 'memos dbfread reads in our .DBT')
    expect([r[1] for r in dump(pvdb, notes)[1:]], [x.encode('cp1252').decode('latin-1') for x in texts],
           'memos pvdb dumps')


def we_read_python_dbf(pvdb, work):
    import dbf
    path = os.path.join(work, 'other.dbf')
    t = dbf.Table(path, 'NAME C(20); PRICE N(8,2); WHEN D; OK L; QTY N(5,0)', dbf_type='db3')
    t.open(dbf.READ_WRITE)
    t.append(('Smith', 12.5, datetime.date(2000, 2, 29), True, 7))
    t.append(('Doe, Jane', -3, None, False, -12))
    t.append(('Gone', 1, datetime.date(1999, 12, 31), None, 0))
    dbf.delete(t[2])
    t.close()

    expect(dump(pvdb, os.path.join(work, 'OTHER')), [
        ['NAME', 'PRICE', 'WHEN', 'OK', 'QTY'],
        ['Smith', '12.50', '20000229', 'T', '7'],
        ['Doe, Jane', '-3.00', '', 'F', '-12'],
    ], 'dump of a python-dbf table')
    expect(dump(pvdb, path, '--deleted')[3], ['Gone', '1.00', '19991231', '?', '0', 'T'], 'deleted row')
    info = run(pvdb, 'info', path)
    for line in ('records: 3', 'deleted: 1', 'PRICE      N   8  2', 'WHEN       D   8  0'):
        if line not in info:
            raise AssertionError(f'info lacks {line!r}:\n{info}')

    # A dBASE III memo table (0x83, 512-byte blocks, texts ended by 1A 1A): pvdb dumps what dbfread
    # reads, and what pvdb adds both python-dbf and dbfread read.
    import dbfread
    memo_path = os.path.join(work, 'memo3.dbf')
    t = dbf.Table(memo_path, 'NAME C(10); NOTE M', dbf_type='db3')
    t.open(dbf.READ_WRITE)
    for row in (('a', 'first memo\r\nline two'), ('b', ''), ('c', 'x' * 700), ('d', 'y' * 510)):
        t.append(row)
    t.close()
    theirs = [[r['NAME'], r['NOTE'] or ''] for r in dbfread.DBF(memo_path)]
    expect(dump(pvdb, memo_path)[1:], theirs, 'dump of a dBASE III memo table against dbfread')
    with open(os.path.join(work, 'more.csv'), 'w', newline='') as f:
        f.write('NAME,NOTE\r\ne,"added\r\nby pvdb"\r\n')
    run(pvdb, 'import', memo_path, os.path.join(work, 'more.csv'))
    t = dbf.Table(memo_path)
    t.open(dbf.READ_ONLY)
    expect([(r.name.strip(), r.note) for r in t][-2:], [('d', 'y' * 510), ('e', 'added\r\nby pvdb')],
           'python-dbf reads the memo pvdb added')
    t.close()
    expect([r['NOTE'] for r in dbfread.DBF(memo_path)][-1], 'added\r\nby pvdb', 'dbfread reads it too')


def we_read_fixtures(pvdb, work, folder):
    # Copies first: the fixtures are never opened for writing where they lie. The tables have production
    # indexes, which open with them.
    for name in ('dbase-dos-test/TEST.DBF', 'dbase-dos-test/TEST.MDX', 'tdbf-bde-demo/TDBF_DEMO.DBF',
                 'tdbf-bde-demo/TDBF_DEMO.dbt', 'tdbf-bde-demo/tdbf_demo.mdx'):
        shutil.copy(os.path.join(folder, name), work)
    test = os.path.join(work, 'TEST.DBF')
    expect(dump(pvdb, test), [['TEST1', 'TEST2'], ['test1', '10'], ['test2', '20'], ['0test3', '15']],
           'genuine dBASE table')
    expect([r[0] for r in dump(pvdb, test, '--tag', 'TEST1')[1:]], ['0test3', 'test1', 'test2'], 'tag TEST1')
    expect([r[1] for r in dump(pvdb, test, '--tag', 'TEST2')[1:]], ['10', '15', '20'], 'tag TEST2')
    expect(run(pvdb, 'seek', test, 'TEST2', '15').splitlines(), ['0', 'test3,15'.replace('test3', '0test3')],
           'seek in the numeric tag')
    run(pvdb, 'check', test)
    demo = os.path.join(work, 'TDBF_DEMO')
    rows = dump(pvdb, demo)
    expect(rows[0], ['ID', 'TITLE', 'DESCR', 'DEMO'], 'BDE table fields')
    expect(len(rows) - 1, 17, 'BDE table records')
    ids = [r[0] for r in dump(pvdb, demo, '--tag', 'ID')[1:]]
    expect(ids, sorted(r[0] for r in rows[1:]), 'tag ID')
    run(pvdb, 'check', demo)
    # The BDE wrote its memos in 1024-byte blocks, as its .DBT header says (dbfread assumes 512 for every
    # dBASE IV file, so the texts are read here from the block numbers it gives raw).
    import dbfread
    dbt = open(os.path.join(work, 'TDBF_DEMO.dbt'), 'rb').read()
    block = int.from_bytes(dbt[20:22], 'little')
    expect(block, 1024, 'block size of the BDE memo file')
    texts = []
    for r in dbfread.DBF(demo + '.DBF', raw=True):
        at = int(r['DESCR']) * block
        expect(dbt[at:at + 4], b'\xff\xff\x08\x00', 'start of a BDE memo')
        texts.append(dbt[at + 8:at + int.from_bytes(dbt[at + 4:at + 8], 'little')].decode('latin-1'))
    expect([r[2] for r in rows[1:]], texts, 'memos of the BDE table')
    if not texts[0].startswith('{\\rtf1'):
        raise AssertionError(f'first BDE memo: {texts[0][:20]!r}')


def main():
    mode, pvdb = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as work:
        if mode == 'dbfread':
            dbfread_reads_ours(pvdb, work)
        elif mode == 'python-dbf':
            we_read_python_dbf(pvdb, work)
        elif mode == 'fixtures':
            we_read_fixtures(pvdb, work, sys.argv[3])
        else:
            raise SystemExit(f'unknown mode {mode}')
    print('ok')


if __name__ == '__main__':
    main()
