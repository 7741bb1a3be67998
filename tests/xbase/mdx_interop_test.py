#!/usr/bin/python3
"""Our .MDX files read by an independent reader: mdxread.py (written from the format notes, not from the
engine) finds no fault in them and lists every tag in the order the engine walks it. The indexes other
programs wrote (tests/fixtures/xbase) are rebuilt by us and read back the same way.

    mdx_interop_test.py PVDB MDXREAD
"""
import csv
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile


def run(*args, ok=True):
    done = subprocess.run(list(args), capture_output=True)
    if ok and done.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout.decode()}{done.stderr.decode()}")
    return done.stdout.decode('latin-1')


def expect(got, want, what):
    if got != want:
        raise AssertionError(f'{what}:\n  got  {str(got)[:400]}\n  want {str(want)[:400]}')


def write_csv(path, header, rows):
    with open(path, 'w', newline='', encoding='latin-1') as f:
        w = csv.writer(f, lineterminator='\r\n')
        w.writerow(header)
        w.writerows(rows)


class Checker:
    def __init__(self, pvdb, mdxread):
        self.pvdb, self.mdxread = pvdb, mdxread

    def check(self, table, what):
        """mdxread finds no fault, pvdb check finds none, and both walk every tag in one order."""
        out = run(sys.executable, self.mdxread, 'check', table + '.MDX', '--dbf', table + '.DBF')
        if not out.startswith('ok'):
            raise AssertionError(f'{what}: mdxread check: {out}')
        run(self.pvdb, 'check', table)
        for line in csv.reader(io.StringIO(run(self.pvdb, 'tags', table))):
            tag = line[0]
            theirs = [int(l.split()[0]) for l in run(sys.executable, self.mdxread, 'keys', table + '.MDX', tag).splitlines()]
            ours = [int(r[0]) for r in list(csv.reader(io.StringIO(run(self.pvdb, 'dump', table, '--tag', tag, '--recno'))))[1:]]
            expect(ours, theirs, f'{what}: order of tag {tag}')

    def mdx_info(self, table):
        return run(sys.executable, self.mdxread, 'info', table + '.MDX')


def contacts(c, work, rng):
    t = os.path.join(work, 'PHN')
    fields = [f'{n}:C:25' for n in 'ABCDEFGHIJKLMN'] + ['NTNUM:N:7', 'Z:N:1']
    tags = ['NTNUM:NTNUM', 'NAME:A+B', 'FNAME:B+A', 'PHONE:E', 'ZIP:H', 'MISC:I+J', 'COMP:C', 'CITY:F', 'STATE:G']
    args = [c.pvdb, 'create', t]
    for f in fields:
        args += ['--field', f]
    for tag in tags:
        args += ['--tag', tag + ':.NOT. DELETED()']
    run(*args)
    words = ['SMITH', 'JONES', 'MILLER', 'NGUYEN', 'GARCIA', 'ROSSI', 'MUELLER', 'AHN', 'ZED']
    rows = []
    for n in range(1, 4001):
        row = [f'{rng.choice(words)} {rng.randint(0, 999)}' for _ in range(14)] + [str(n), str(n % 10)]
        row[0] = rng.choice(words) + str(rng.randint(0, 99))
        rows.append(row)
    write_csv(os.path.join(work, 'phn.csv'), [f.split(':')[0] for f in fields], rows)
    run(c.pvdb, 'import', t, os.path.join(work, 'phn.csv'))
    c.check(t, 'contacts after 4000 appends')
    if 'root page' not in c.mdx_info(t):
        raise AssertionError('no tag information')
    # Deleting every record whose last name begins with A empties whole leaves of NAME: freed blocks.
    gone = [str(i + 1) for i, r in enumerate(rows) if r[0].startswith('A') or i % 7 == 0]
    run(c.pvdb, 'delete', t, *gone)
    info = c.mdx_info(t)
    free_head = int(next(l for l in info.splitlines() if l.startswith('free-list head')).split()[-1])
    if free_head == 0:
        raise AssertionError('deletions freed no block')
    c.check(t, 'contacts after deletions')
    run(c.pvdb, 'recall', t, *gone[::3])
    c.check(t, 'contacts after recalls')
    run(c.pvdb, 'pack', t)
    c.check(t, 'contacts after a pack')


def appointments(c, work, rng):
    t = os.path.join(work, 'SCHED')
    run(c.pvdb, 'create', t, '--field', 'DATE:D:8', '--field', 'TIME:C:5', '--field', 'DESCR:C:25',
        '--field', 'ALARM:C:1', '--field', 'CONTACT1:C:25', '--field', 'CONTACT2:C:25', '--field', 'ATIME:C:5',
        '--tag', 'DTTM:DTOC(DATE)+TIME:.NOT. DELETED()', '--tag', 'ATIME:DTOC(DATE)+ATIME:.NOT. DELETED()',
        '--tag', 'CONTACT:CONTACT1+CONTACT2:.NOT. DELETED()', '--tag', 'DAY:DATE', '--tag', 'LATEST:DATE::descending',
        '--tag', 'ONCE:DESCR::unique')
    rows = []
    for n in range(3000):
        date = '' if n % 50 == 0 else f'{rng.randint(1990, 2030)}{rng.randint(1, 12):02d}{rng.randint(1, 28):02d}'
        rows.append([date, f'{rng.randint(1, 24):02d}:{rng.choice(["00", "15", "30", "45"])}',
                     f'MEETING {rng.randint(0, 400)}', rng.choice('01'), 'ANN', rng.choice(['LEE', 'KIM']), ''])
    write_csv(os.path.join(work, 'sched.csv'), ['DATE', 'TIME', 'DESCR', 'ALARM', 'CONTACT1', 'CONTACT2', 'ATIME'], rows)
    run(c.pvdb, 'import', t, os.path.join(work, 'sched.csv'))
    c.check(t, 'appointments')


def unaccounted_pages(mdxread_path, mdx_path):
    """Pages after the header that mdxread finds in no tag header, no tree and not on the free list."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(mdxread_path)))
    import mdxread  # the independent reader, from the folder it was named in
    mdx = mdxread.open_mdx(mdx_path)
    owner, faults = mdxread.survey(mdx)
    for tag in mdx.tags:
        mdxread.walk_tag(mdx, tag, owner, faults, [])
    return [p for p in range(4, mdx.pages) if p not in owner], faults


def other_writers_indexes(c, work):
    """Every MDX another program wrote, rebuilt by us: still sound to both readers, every block in a tree
    or on the free list, and in the same order as before."""
    fixtures = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'fixtures', 'xbase')
    for folder in sorted(os.listdir(fixtures)):
        src = os.path.join(fixtures, folder)
        if not os.path.isdir(src):
            continue
        here = os.path.join(work, folder)
        shutil.copytree(src, here)
        for name in os.listdir(here):
            if not name.lower().endswith('.dbf'):
                continue
            table = os.path.join(here, name[:-4])
            mdx = next(os.path.join(here, n) for n in os.listdir(here) if n.lower() == name[:-4].lower() + '.mdx')
            before = {tag[0]: run(c.pvdb, 'dump', table, '--tag', tag[0], '--recno')
                      for tag in csv.reader(io.StringIO(run(c.pvdb, 'tags', table)))}
            run(c.pvdb, 'reindex', table)
            expect(run(c.pvdb, 'check', table), '', f'{folder}: check after reindex')
            out = run(sys.executable, c.mdxread, 'check', mdx, '--dbf', os.path.join(here, name))
            if not out.startswith('ok'):
                raise AssertionError(f'{folder}: mdxread check after reindex: {out}')
            lost, faults = unaccounted_pages(c.mdxread, mdx)
            expect((lost, faults), ([], []), f'{folder}: pages in no tree and not free after reindex')
            for tag, rows in before.items():
                expect(run(c.pvdb, 'dump', table, '--tag', tag, '--recno'), rows, f'{folder}: order of tag {tag}')


def main():
    c = Checker(sys.argv[1], sys.argv[2])
    rng = random.Random(11)
    with tempfile.TemporaryDirectory() as work:
        other_writers_indexes(c, work)
        contacts(c, work, rng)
        appointments(c, work, rng)
    print('ok')


if __name__ == '__main__':
    main()
