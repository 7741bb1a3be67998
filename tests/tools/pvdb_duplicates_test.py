#!/usr/bin/python3
"""pvdb duplicates on small contact tables: which contacts each rule groups, the CSV it writes, its
failures."""
import csv
import io
import os
import subprocess
import sys
import tempfile

PVDB = sys.argv[1]

FIELDS = [f'{n}:C:25' for n in 'ABCDEFGHIJKLMN'] + ['NTNUM:N:7', 'Z:N:1']
TAGS = ['NTNUM:NTNUM:.NOT. DELETED()', 'NAME:A+B:.NOT. DELETED()', 'PHONE:E:.NOT. DELETED()']
HEADER = ['group', 'reason', 'number', 'record', 'last name', 'first name', 'company', 'city', 'telephone',
          'auxiliary telephone']


def pvdb(*args, ok=True):
    done = subprocess.run([PVDB, *args], capture_output=True)
    out, err = done.stdout.decode('latin-1'), done.stderr.decode('latin-1')
    if ok and done.returncode != 0:
        raise AssertionError(f'pvdb {args} failed ({done.returncode}): {err}')
    if not ok and (done.returncode != 1 or err.count('\n') != 1 or not err.startswith('pvdb: ')):
        raise AssertionError(f'pvdb {args}: expected exit 1 and one line, got {done.returncode} {err!r}')
    return out, err


def make_table(work, contacts):
    """A contact table holding `contacts`: dicts of A, B, C, E, F, K and NTNUM, and 'deleted'."""
    table = os.path.join(work, 'PHN')
    for suffix in ('.DBF', '.MDX'):
        if os.path.exists(table + suffix):
            os.remove(table + suffix)
    args = ['create', table]
    for f in FIELDS:
        args += ['--field', f]
    for t in TAGS:
        args += ['--tag', t]
    pvdb(*args)
    rows = os.path.join(work, 'in.csv')
    with open(rows, 'w', newline='', encoding='latin-1') as f:
        w = csv.writer(f)
        w.writerow(['A', 'B', 'C', 'E', 'F', 'K', 'NTNUM', '_deleted'])
        for c in contacts:
            w.writerow([c.get(k, '') for k in ('A', 'B', 'C', 'E', 'F', 'K', 'NTNUM')] +
                       ['T' if c.get('deleted') else 'F'])
    pvdb('import', table, rows)
    return table


def groups_of(out):
    """The groups in pvdb's output, as a set of frozensets of contact numbers, and the reasons by number."""
    rows = list(csv.reader(io.StringIO(out, newline='')))
    if rows[0] != HEADER:
        raise AssertionError(f'header {rows[0]!r}')
    members, reasons = {}, {}
    for r in rows[1:]:
        members.setdefault(r[0], set()).add(int(r[2]))
        reasons[int(r[2])] = r[1]
    return {frozenset(m) for m in members.values()}, reasons


def c(n, last, first, company='', city='', phone='', aux='', deleted=False):
    return {'NTNUM': str(n), 'A': last, 'B': first, 'C': company, 'F': city, 'E': phone, 'K': aux,
            'deleted': deleted}


# name, contacts, expected groups (contact numbers), the reason expected for some members
CASES = [
    ('telephone in four formats, one of them the auxiliary field',
     [c(1, 'SMITH', 'JOHN', phone='(555) 123-4567'), c(2, 'JONES', 'MARY', phone='555.123.4567'),
      c(3, 'BROWN', 'ED', phone='1-555-123-4567'), c(4, 'WHITE', 'AL', phone='555 999 0000',
                                                   aux='+1 555 123 4567'),
      c(5, 'GREEN', 'SUE', phone='555-123-4568')],
     [{1, 2, 3, 4}], {1: 'telephone', 4: 'telephone'}),
    ('swapped names, in any city',
     [c(1, 'SMITH', 'JOHN', city='BOSTON'), c(2, 'JOHN', 'SMITH', city='DENVER'), c(3, 'SMITH', 'JOAN')],
     [{1, 2}], {2: 'swapped names'}),
    ('one typo with the same city: changed, added, dropped, neighbours swapped; two typos: none',
     [c(1, 'MILLER', 'ANNA', city='BOSTON'), c(2, 'MILLAR', 'ANNA', city='BOSTON'),
      c(3, 'MILLER', 'ANNAS', city='BOSTON', company='ACME'), c(4, 'MILER', 'ANNA', city='BOSTON'),
      c(5, 'MILLER', 'ANAN', city='BOSTON'), c(6, 'MULLAN', 'ANNA', city='BOSTON'),
      c(7, 'GARCIA', 'LUIS', city='BOSTON'), c(8, 'GRACIA', 'LIUS', city='BOSTON')],
     [{1, 2, 3, 4, 5}], {2: 'similar name and city'}),
    ('one typo with the same company in other cities',
     [c(1, 'NGUYEN', 'LINH', company='ACME', city='BOSTON'), c(2, 'NGUYEN', 'LIHN', company='ACME',
                                                               city='DENVER')],
     [{1, 2}], {1: 'similar name and company'}),
    ('a typo with another city and company, or with neither, is no duplicate',
     [c(1, 'MILLER', 'ANNA', company='ACME', city='BOSTON'), c(2, 'MILLAR', 'ANNA', company='ZETA',
                                                                city='DENVER'),
      c(3, 'MILLER', 'ANNA'), c(4, 'MILLAR', 'ANNA')],
     [], {}),
    ('blank values never match',
     [c(1, 'ALPHA', 'ONE'), c(2, 'BETA', 'TWO'), c(3, '', '', city='BOSTON'), c(4, '', '', city='BOSTON'),
      c(5, 'X', 'Y', phone='N/A'), c(6, 'Z', 'W', phone='N/A'), c(7, 'SOLO', '', phone='123'),
      c(8, 'DUO', '', phone='123')],
     [], {}),
    ('a blank name part never ties by the typo rule, in a city or a company',
     [c(1, 'SMITH', '', city='BOSTON'), c(2, 'SMITH', 'J', city='BOSTON'), c(3, '', 'ANN', company='ACME'),
      c(4, 'B', 'ANN', company='ACME'), c(5, 'LEE', '', city='BOSTON'), c(6, 'LEE', '', city='BOSTON')],
     [], {}),
    ('the seed record (number 0, FIRST RECORD) is no contact: it ties with nothing; one of another number does',
     [c(0, 'FIRST', 'RECORD', phone='555-123-4567'), c(5, 'RECORD', 'FIRST'), c(6, 'X', 'Y', phone='5551234567'),
      c(7, 'FIRST', 'RECORD', phone='555 000 1111'), c(8, 'Q', 'R', phone='555-000-1111')],
     [{5, 7, 8}], {5: 'swapped names', 7: 'telephone; swapped names'}),
    ('deleted records are not contacts',
     [c(1, 'SMITH', 'JOHN', phone='555-123-4567'), c(2, 'JONES', 'MARY', phone='555-123-4567', deleted=True),
      c(3, 'JOHN', 'SMITH', deleted=True), c(4, 'SMYTH', 'JOHN', city='B', deleted=True),
      c(5, 'SMITH', 'JON', city='B')],
     [], {}),
    ('one contact tied to two others by different rules is one group',
     [c(1, 'SMITH', 'JOHN', city='BOSTON', phone='555-123-4567'), c(2, 'JONES', 'MARY', phone='5551234567'),
      c(3, 'SMYTH', 'JOHN', city='BOSTON'), c(4, 'JOHN', 'SMYTH'), c(5, 'LEE', 'ANN')],
     [{1, 2, 3, 4}], {1: 'telephone; similar name and city', 3: 'swapped names; similar name and city'}),
    ('blanks and case inside names do not hide a match',
     [c(1, 'VAN  DYKE', 'ANN', city='BOSTON'), c(2, 'van dyke', 'ANNE', city=' boston')],
     [{1, 2}], {}),
]


def check_cases(work):
    for name, contacts, want, want_reasons in CASES:
        table = make_table(work, contacts)
        got, reasons = groups_of(pvdb('duplicates', table)[0])
        want = {frozenset(g) for g in want}
        if got != want:
            raise AssertionError(f'{name}:\n  got  {sorted(map(sorted, got))}\n  want {sorted(map(sorted, want))}')
        for number, reason in want_reasons.items():
            if reasons.get(number) != reason:
                raise AssertionError(f'{name}: contact {number} reason {reasons.get(number)!r}, want {reason!r}')


def check_csv_shape(work):
    # Values with a comma and a quote come out quoted; rows are ordered by group, members by record.
    table = make_table(work, [
        c(10, 'LEE', 'ANN', phone='555 000 1111'), c(11, 'KIM', 'BO', phone='555 000 2222'),
        c(12, 'O"NEIL, JR', 'PAT', company='A, B & CO', phone='555-000-2222'),
        c(13, 'ROE', 'JAN', phone='(555) 000-1111')])
    out, _ = pvdb('duplicates', table)
    want = ('group,reason,number,record,last name,first name,company,city,telephone,auxiliary telephone\r\n'
            '1,telephone,10,1,LEE,ANN,,,555 000 1111,\r\n'
            '1,telephone,13,4,ROE,JAN,,,(555) 000-1111,\r\n'
            '2,telephone,11,2,KIM,BO,,,555 000 2222,\r\n'
            '2,telephone,12,3,"O""NEIL, JR",PAT,"A, B & CO",,555-000-2222,\r\n')
    if out != want:
        raise AssertionError(f'CSV:\n  got  {out!r}\n  want {want!r}')
    # No duplicates: the header alone.
    table = make_table(work, [c(1, 'LEE', 'ANN')])
    out, _ = pvdb('duplicates', table)
    if out != ','.join(HEADER) + '\r\n':
        raise AssertionError(f'header only: {out!r}')


def check_failures(work):
    pvdb('duplicates', ok=False)
    pvdb('duplicates', os.path.join(work, 'NOSUCH'), ok=False)
    table = make_table(work, [c(1, 'LEE', 'ANN')])
    pvdb('duplicates', table, 'EXTRA', ok=False)
    pvdb('duplicates', '--private', ok=False)
    other = os.path.join(work, 'OTHER')
    pvdb('create', other, '--field', 'A:C:25', '--field', 'B:C:25')
    _, err = pvdb('duplicates', other, ok=False)
    if 'not a contact table' not in err:
        raise AssertionError(f'table without contact fields: {err!r}')


def main():
    with tempfile.TemporaryDirectory() as work:
        check_cases(work)
        check_csv_shape(work)
        check_failures(work)
    print('pvdb duplicates: all checks passed')


if __name__ == '__main__':
    main()
