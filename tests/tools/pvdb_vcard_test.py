#!/usr/bin/python3
"""pvdb vcard: contacts exported as vCards that vobject reads, cards of other address books imported with
the right fields, pictures and notes, the round trip, the cards and files that are refused, and odd files:
folders, empty files, byte-order marks and UTF-16, Windows-1252 bytes, control characters, huge values."""
import base64
import csv
import io
import os
import resource
import signal
import subprocess
import sys
import tempfile

import vobject
from PIL import Image

PVDB = sys.argv[1]
CARDS = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'vcards')

TEXT_FIELDS = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N']
TAGS = [('NTNUM', 'NTNUM'), ('NAME', 'A+B'), ('FNAME', 'B+A'), ('PHONE', 'E'), ('ZIP', 'H'), ('MISC', 'I+J'),
        ('COMP', 'C'), ('CITY', 'F'), ('STATE', 'G')]
CARD_FIELDS = ['A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'K', 'M']


def run(*args, status=0, preexec_fn=None):
    done = subprocess.run([PVDB, *args], capture_output=True, preexec_fn=preexec_fn)
    err = done.stderr.decode('utf-8')
    if done.returncode != status:
        raise AssertionError(f'pvdb {args}: status {done.returncode}, wanted {status}: {err}')
    return done.stdout, err


def expect(got, want, what):
    if got != want:
        raise AssertionError(f'{what}:\n  got  {got!r}\n  want {want!r}')


def make_table(folder):
    """An empty contact table in the program's layout, its seed record, and a number file."""
    os.makedirs(folder, exist_ok=True)
    t = os.path.join(folder, 'PHN')
    args = ['create', t]
    for f in TEXT_FIELDS:
        args += ['--field', f + ':C:25']
    args += ['--field', 'NTNUM:N:7', '--field', 'Z:N:1']
    for name, expr in TAGS:
        args += ['--tag', f'{name}:{expr}:.NOT. DELETED()']
    run(*args)
    add_rows(t, [{'A': 'FIRST', 'B': 'RECORD', 'NTNUM': '0'}])
    with open(os.path.join(folder, 'STATUS'), 'w') as f:
        f.write('2\n')
    return t


def add_rows(t, rows, deleted=()):
    header = TEXT_FIELDS + ['NTNUM', '_deleted']
    out = io.StringIO()
    w = csv.writer(out)
    w.writerow(header)
    for i, r in enumerate(rows):
        w.writerow([r.get(f, '') for f in header[:-1]] + ['T' if i in deleted else ''])
    path = t + '.csv'
    with open(path, 'wb') as f:
        f.write(out.getvalue().encode('cp1252'))
    run('import', t, path)


def contacts(t):
    """The table's records (not deleted, seed left out) as dicts of their text, in record order."""
    out, _ = run('dump', t)
    rows = list(csv.DictReader(io.StringIO(out.decode('cp1252'), newline='')))
    return [r for r in rows if r['NTNUM'] != '0']


def fields(row):
    return {f: row[f] for f in CARD_FIELDS}


def pixels(image):
    """Size and RGB pixels of an image, image file's bytes or path."""
    im = image if isinstance(image, Image.Image) else Image.open(io.BytesIO(image) if isinstance(image, bytes) else image)
    rgb = im.convert('RGB')
    return rgb.size, list(rgb.getdata())


def picture_pixels(folder, number):
    path = os.path.join(folder, f'P{number}.BMP')
    with Image.open(path) as im:
        expect((im.format, im.mode), ('BMP', 'RGB'), f'{path} form')
        expect(im.info.get('compression', 0), 0, f'{path} compression')
    with open(path, 'rb') as f:
        expect(int.from_bytes(f.read()[28:30], 'little'), 24, f'{path} bit depth')
    return pixels(path)


def gradient(size=(37, 21)):
    im = Image.new('RGB', size)
    im.putdata([(x * 6 % 256, y * 11 % 256, (x * y) % 256) for y in range(size[1]) for x in range(size[0])])
    return im


def image_bytes(im, form, **options):
    buf = io.BytesIO()
    im.save(buf, form, **options)
    return buf.getvalue()


def unfolded_lines(text):
    lines = []
    for line in text.split('\r\n'):
        if line.startswith(' ') and lines:
            lines[-1] += line[1:]
        elif line:
            lines.append(line)
    return lines


# ---- export, read back by vobject


def check_folding(raw, what):
    if not raw.endswith(b'\r\n') or b'\n' in raw.replace(b'\r\n', b''):
        raise AssertionError(f'{what}: lines do not all end in CR LF')
    lines = raw.split(b'\r\n')[:-1]
    if any(len(line) > 75 for line in lines):
        raise AssertionError(f'{what}: a line is longer than 75 octets')
    for line in lines:
        line.decode('utf-8')  # a fold inside a UTF-8 sequence would break a line's own decoding
    if not any(line.startswith(b' ') for line in lines):
        raise AssertionError(f'{what}: nothing was folded')


def export_cases(work):
    pub, priv = os.path.join(work, 'pub'), os.path.join(work, 'priv')
    os.makedirs(priv)
    t = make_table(pub)
    long_note = 'Ärger über Öl; Straße, \\ Ende. ' * 6
    rows = [
        {'A': 'MÜLLER', 'B': 'JOSÉ', 'C': 'ACME, INC; EUROPE', 'D': '1 HAUPTSTRAßE', 'E': '030 555-1234',
         'F': 'KÖLN', 'G': 'NRW', 'H': '50667', 'K': '0170 555', 'M': '030 555-1235', 'NTNUM': '3'},
        {'A': 'GONE', 'B': 'DELETED', 'NTNUM': '4'},
        {'C': 'EURO € SHOP', 'E': '555 0001', 'NTNUM': '5'},
    ]
    add_rows(t, rows, deleted={1})
    gradient().save(os.path.join(pub, 'P3.BMP'))
    note = 'Erste Zeile\r\n' + long_note + '\r\nLetzte: "Zitat"\r\n'
    with open(os.path.join(priv, 'P3.PVN'), 'wb') as f:
        f.write(note.encode('cp1252'))

    v4, _ = run('vcard', 'export', t, '--private', priv)
    out3 = os.path.join(work, 'out3.vcf')
    run('vcard', 'export', t, '--private', priv, '--version', '3.0', '--out', out3)
    v3 = open(out3, 'rb').read()
    for raw, version in ((v4, '4.0'), (v3, '3.0')):
        check_folding(raw, f'export {version}')
        cards = list(vobject.readComponents(raw.decode('utf-8')))
        expect(len(cards), 2, f'{version}: cards (the seed and the deleted contact left out)')
        c, shop = cards
        expect(c.version.value, version, 'VERSION')
        expect((c.n.value.family, c.n.value.given), ('MÜLLER', 'JOSÉ'), f'{version} N')
        expect(c.fn.value, 'JOSÉ MÜLLER', f'{version} FN')
        expect(c.org.value, ['ACME, INC; EUROPE'], f'{version} ORG')
        a = c.adr.value
        expect((a.street, a.city, a.region, a.code), ('1 HAUPTSTRAßE', 'KÖLN', 'NRW', '50667'), f'{version} ADR')
        tels = {t.value: [x.lower() for x in t.params['TYPE']] for t in c.tel_list}
        expect(tels, {'030 555-1234': ['work', 'voice'], '0170 555': ['cell'], '030 555-1235': ['work', 'fax']},
               f'{version} TEL')
        expect(c.note.value, note.replace('\r\n', '\n'), f'{version} NOTE')
        expect(c.x_parvela_number.value, '3', f'{version} number')
        photo = [line for line in unfolded_lines(raw.decode('utf-8')) if line.startswith('PHOTO')][0]
        if version == '4.0':
            prefix = 'PHOTO:data:image/png;base64,'
            if not photo.startswith(prefix):
                raise AssertionError(f'4.0 PHOTO is no PNG data: URI: {photo[:60]}')
            png = base64.b64decode(photo[len(prefix):])
        else:
            expect(c.photo.params.get('TYPE'), ['PNG'], '3.0 PHOTO type')
            png = c.photo.value
        expect(png[:8], b'\x89PNG\r\n\x1a\n', f'{version} PHOTO is PNG')
        expect(pixels(png), pixels(gradient()), f'{version} PHOTO pixels')
        expect((shop.fn.value, shop.org.value, shop.tel.value), ('EURO € SHOP', ['EURO € SHOP'], '555 0001'),
               f'{version} company-only card')
        if hasattr(shop, 'photo') or hasattr(shop, 'note'):
            raise AssertionError(f'{version}: a photo or note for a contact without files')
    return t, pub, priv, v4, out3


def round_trip(work, t, pub, priv, v4, out3):
    """Exported and imported into an empty table: the same contacts under new numbers, the same pixels and
    the same notes text, from either version."""
    before = [fields(r) for r in contacts(t)]
    with open(os.path.join(work, 'out4.vcf'), 'wb') as f:
        f.write(v4)
    for version, path in (('4.0', os.path.join(work, 'out4.vcf')), ('3.0', out3)):
        dest = os.path.join(work, 'copy' + version[0])
        dest_priv = os.path.join(dest, 'priv')
        os.makedirs(dest_priv)
        t2 = make_table(dest)
        _, err = run('vcard', 'import', t2, path, '--private', dest_priv)
        expect(err, '', f'{version} round trip warnings')
        after = contacts(t2)
        expect([fields(r) for r in after], before, f'{version} round trip contacts')
        expect([r['NTNUM'] for r in after], ['3', '4'], f'{version} new numbers from the number file')
        expect(open(os.path.join(dest, 'STATUS')).read().strip(), '4', f'{version} number file after')
        expect(picture_pixels(dest, 3), pixels(gradient()), f'{version} round trip pixels')
        expect(open(os.path.join(dest_priv, 'P3.PVN'), 'rb').read(), open(os.path.join(priv, 'P3.PVN'), 'rb').read(),
               f'{version} round trip notes')
        expect(sorted(os.listdir(dest_priv)), ['P3.PVN'], f'{version} notes files')


# ---- import of cards written elsewhere


def import_forms(work):
    folder = os.path.join(work, 'forms')
    t = make_table(folder)
    files = [os.path.join(CARDS, n) for n in ('rfc6350.vcf', 'grouped30.vcf', 'qp21.vcf')]
    _, err = run('vcard', 'import', t, *files)
    got = [fields(r) for r in contacts(t)]
    blank = dict.fromkeys(CARD_FIELDS, '')
    want = [
        # 4.0: quoted TYPE lists, tel: URIs, a folded ADR, street and extended address together
        {**blank, 'A': 'LINDQVIST', 'B': 'ANNA', 'C': 'NORDVIK DATA', 'D': '28 LAURIER, SUITE D2', 'F': 'QUEBEC',
         'G': 'QC', 'H': 'G1V 2M2', 'E': '+1-418-656-9254;EXT=102', 'K': '+1-418-262-6501'},
        # 3.0 grouped properties, TYPE repeated, a fourth number that has no field
        {**blank, 'A': 'OKAFOR', 'B': 'CHIDI', 'C': 'HARBOR FREIGHT LINES', 'D': '12 DOCK ROAD', 'F': 'PORTLAND',
         'G': 'OR', 'H': '97201', 'E': '+1 555 0100', 'K': '+1 555 0101', 'M': '+1 555 0102'},
        {**blank, 'C': 'BLUE KETTLE CAFE', 'E': '555 0200'},  # a company: its FN is no person's name
        {**blank, 'A': 'VAN DER BERG', 'B': 'PIETER', 'E': '555 0300'},  # FN "Last, First"
        {**blank, 'A': 'ORTEGA', 'B': 'MARIA SOL', 'M': '555 0400'},  # FN "First Last"
        # 2.1: bare types, quoted-printable with a soft break inside a UTF-8 sequence, ISO-8859-1
        {**blank, 'A': 'MÜLLER', 'B': 'JÜRGEN', 'D': 'STRAßE DES 17. JUNI 5', 'F': 'BERLIN', 'H': '10623',
         'E': '030 1234567', 'K': '0170 7654321', 'M': '030 1234568'},
    ]
    expect(got, want, 'imported fields')
    if '+1 555 0199' not in err or 'no free field' not in err:
        raise AssertionError(f'the number without a field was not reported: {err}')
    numbers = [r['NTNUM'] for r in contacts(t)]
    notes = {n: open(os.path.join(folder, f'N{n}.PVN'), 'rb').read() for n in numbers
             if os.path.exists(os.path.join(folder, f'N{n}.PVN'))}
    expect(notes, {
        numbers[0]: b'Met at the fair, booth 12.\r\nCall after 10:00; not Mondays. C:\\DATA',
        numbers[1]: b'Prefers calls, not mail.\r\nGate code 4411; ask for Sam.',
        numbers[5]: 'Erste Zeile\r\nzweite Zeile mit Ärger, der umbrochen wird.'.encode('cp1252'),
    }, 'notes of the private table (N files in the table folder)')


def import_photos(work):
    """PNG and JPEG photos in the forms each version uses, kept as 24-bit BMP pictures."""
    folder = os.path.join(work, 'photos')
    t = make_table(folder)
    im = gradient((40, 30))
    png = base64.b64encode(image_bytes(im, 'PNG')).decode()
    jpeg_bytes = image_bytes(im, 'JPEG', quality=90)
    jpeg = base64.b64encode(jpeg_bytes).decode()
    rgba = Image.new('RGBA', (3, 2), (255, 0, 0, 0))
    rgba_png = base64.b64encode(image_bytes(rgba, 'PNG')).decode()
    fold = lambda s: '\r\n '.join(s[i:i + 70] for i in range(0, len(s), 70))
    block = '\r\n'.join(jpeg[i:i + 64] for i in range(0, len(jpeg), 64))
    cards = (
        'BEGIN:VCARD\r\nVERSION:4.0\r\nN:Png;Four;;;\r\n' + fold('PHOTO:data:image/png;base64,' + png) + '\r\nEND:VCARD\r\n'
        'BEGIN:VCARD\r\nVERSION:3.0\r\nN:Jpeg;Three;;;\r\n' + fold('PHOTO;ENCODING=b;TYPE=JPEG:' + jpeg) + '\r\nEND:VCARD\r\n'
        'BEGIN:VCARD\r\nVERSION:2.1\r\nN:Jpeg;Two;;;\r\nPHOTO;JPEG;ENCODING=BASE64:\r\n' + block + '\r\n\r\n'
        'TEL;CELL:123\r\nEND:VCARD\r\n'
        'BEGIN:VCARD\r\nVERSION:4.0\r\nN:Alpha;Png;;;\r\nPHOTO:data:image/png;base64,' + rgba_png + '\r\nEND:VCARD\r\n'
        'BEGIN:VCARD\r\nVERSION:4.0\r\nN:Web;Photo;;;\r\nPHOTO:http://127.0.0.1:9/photo.jpg\r\nEND:VCARD\r\n')
    path = os.path.join(work, 'photos.vcf')
    with open(path, 'w', newline='') as f:
        f.write(cards)
    _, err = run('vcard', 'import', t, path)
    rows = contacts(t)
    expect([(r['A'], r['B'], r['K']) for r in rows],
           [('PNG', 'FOUR', ''), ('JPEG', 'THREE', ''), ('JPEG', 'TWO', '123'), ('ALPHA', 'PNG', ''), ('WEB', 'PHOTO', '')],
           'cards with photos (the 2.1 block ends at its blank line)')
    n = [r['NTNUM'] for r in rows]
    expect(picture_pixels(folder, n[0]), pixels(im), 'PNG photo pixels')
    decoded = pixels(jpeg_bytes)
    for k in (1, 2):
        size, got = picture_pixels(folder, n[k])
        expect(size, decoded[0], 'JPEG photo size')
        worst = max(abs(a - b) for p, q in zip(got, decoded[1]) for a, b in zip(p, q))
        if worst > 2:
            raise AssertionError(f'JPEG photo differs from Pillow\'s decoding by {worst}')
    expect(picture_pixels(folder, n[3]), ((3, 2), [(255, 255, 255)] * 6), 'transparent PNG laid on white')
    if os.path.exists(os.path.join(folder, f'P{n[4]}.BMP')):
        raise AssertionError('a picture was made from an http photo')
    if 'http://127.0.0.1:9/photo.jpg not fetched' not in err:
        raise AssertionError(f'the http photo was not reported: {err}')


def import_refusals(work):
    folder = os.path.join(work, 'refusals')
    t = make_table(folder)
    bad = os.path.join(CARDS, 'bad.vcf')
    _, err = run('vcard', 'import', t, bad, status=1)
    expect([(r['A'], r['B']) for r in contacts(t)], [('ONE', 'GOOD'), ('TWO', 'GOOD')], 'good cards around bad ones')
    for reported in (f'{bad}: lines 6-9: card skipped: no END:VCARD',
                     f'{bad}: lines 10-14: card skipped: line 13: not a property',
                     f'{bad}: lines 15-17: card skipped: line 15: outside any card',
                     f'{bad}: lines 18-22: card skipped: line 21: PHOTO: broken base64'):
        if reported not in err:
            raise AssertionError(f'not reported: {reported!r} in\n{err}')
    expect(err.splitlines()[-1], 'pvdb: 4 of 6 cards skipped, 2 contacts added', 'last line')

    # Too long, and outside code page 1252: cut or replaced, and said with the file, card and field.
    odd = os.path.join(work, 'odd.vcf')
    with open(odd, 'w', encoding='utf-8', newline='') as f:
        f.write('BEGIN:VCARD\r\nVERSION:4.0\r\nN:Kowalski;Łukasz 😀;;;\r\nORG:International Business Machines '
                'Consolidated\r\nNOTE:ok 😀\r\nEND:VCARD\r\n')
    _, err = run('vcard', 'import', t, odd)
    last = contacts(t)[-1]
    expect((last['A'], last['B'], last['C']), ('KOWALSKI', '?UKASZ ?', 'INTERNATIONAL BUSINESS MA'), 'cut and replaced')
    expect(open(os.path.join(folder, f'N{last["NTNUM"]}.PVN'), 'rb').read(), b'ok ?', 'note replaced')
    for reported in (f"{odd}: card at line 1: first name (N): not in code page 1252, replaced by '?': Ł, 😀",
                     f'{odd}: card at line 1: company (ORG): cut to 25 characters: CHINES CONSOLIDATED left out',
                     f"{odd}: card at line 1: note (NOTE): not in code page 1252, replaced by '?': 😀"):
        if reported not in err:
            raise AssertionError(f'not reported: {reported!r} in\n{err}')

    # A private folder that cannot hold the notes (a file stands in its place): nothing appended, the
    # picture written before it removed again, the rest of the run stopped.
    blocker = os.path.join(work, 'not-a-folder')
    open(blocker, 'w').close()
    png = base64.b64encode(image_bytes(gradient((4, 4)), 'PNG')).decode()
    card = os.path.join(work, 'noted.vcf')
    with open(card, 'w', newline='') as f:
        f.write('BEGIN:VCARD\r\nVERSION:4.0\r\nN:Noted;Anne;;;\r\nPHOTO:data:image/png;base64,' + png +
                '\r\nNOTE:text\r\nEND:VCARD\r\n')
    before_rows, before_files = contacts(t), sorted(os.listdir(folder))
    _, err = run('vcard', 'import', t, card, '--private', blocker, status=1)
    expect(contacts(t), before_rows, 'table after a failed notes file')
    expect(sorted(f for f in os.listdir(folder) if f != 'STATUS'), [f for f in before_files if f != 'STATUS'],
           'no stray files')
    if 'contact not added' not in err or err.count('\n') != 1:
        raise AssertionError(f'the failure was not said in one line: {err!r}')

    # No number file: no number, nothing added.
    os.remove(os.path.join(folder, 'STATUS'))
    run('vcard', 'import', t, card, status=1)
    expect(contacts(t), before_rows, 'table without a number file')


# ---- odd files and odd values


def export_odd(work):
    """Folders where a contact's files would be, control characters in fields and notes, and a write that
    fails part way: warnings for the folders, no controls in the cards, no output file left behind."""
    folder = os.path.join(work, 'odd-export')
    t = make_table(folder)
    add_rows(t, [{'A': 'FOLDER', 'B': 'NOTES', 'NTNUM': '5'}, {'A': 'FOLDER', 'B': 'PICTURE', 'NTNUM': '6'},
                 {'A': 'CONTROL', 'D': 'CTLMARK1', 'NTNUM': '7'}])
    os.mkdir(os.path.join(folder, 'N5.PVN'))
    os.mkdir(os.path.join(folder, 'P6.BMP'))
    dbf = os.path.join(folder, 'PHN.DBF')  # the street of contact 7 given controls the table cannot import
    data = open(dbf, 'rb').read()
    with open(dbf, 'wb') as f:
        f.write(data.replace(b'CTLMARK1', b'A\x00B\x01C\tD\x7f'))
    with open(os.path.join(folder, 'N7.PVN'), 'wb') as f:
        f.write(b'one\x00two\x1b\r\nthree\tfour\x7f\nfive')

    out = os.path.join(work, 'odd-out')
    os.mkdir(out)
    _, err = run('vcard', 'export', t, '--out', os.path.join(out, 'cards.vcf'))
    for reported in (f'contact 5: notes {folder}/N5.PVN cannot be read; left out',
                     f'contact 6: picture {folder}/P6.BMP cannot be read; left out'):
        if reported not in err:
            raise AssertionError(f'not reported: {reported!r} in\n{err}')
    raw = open(os.path.join(out, 'cards.vcf'), 'rb').read()
    controls = {b for b in raw.replace(b'\r\n', b'') if b < 0x20 and b != 0x09 or b == 0x7f}
    expect(controls, set(), 'control bytes in the cards')
    cards = list(vobject.readComponents(raw.decode('utf-8')))
    expect([c.fn.value for c in cards], ['NOTES FOLDER', 'PICTURE FOLDER', 'CONTROL'], 'cards')
    if any(hasattr(c, 'note') or hasattr(c, 'photo') for c in cards[:2]):
        raise AssertionError('a folder was exported as a note or a picture')
    expect((cards[2].adr.value.street, cards[2].note.value), ('ABC\tD', 'onetwo\nthree\tfour\nfive'),
           'controls dropped, tab and line ends kept')

    def small_files():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)  # a write past the limit fails instead of killing
        resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

    failed = os.path.join(work, 'odd-failed')
    os.mkdir(failed)
    _, err = run('vcard', 'export', t, '--out', os.path.join(failed, 'cards.vcf'), status=1, preexec_fn=small_files)
    if 'cannot write' not in err.splitlines()[-1]:
        raise AssertionError(f'the failed write was not said: {err}')
    expect(os.listdir(failed), [], 'files left by a failed export')


def utf16(text, order):
    return (b'\xff\xfe' + text.encode('utf-16-le')) if order == 'le' else (b'\xfe\xff' + text.encode('utf-16-be'))


def card(*lines, version='3.0'):
    return ('BEGIN:VCARD\r\nVERSION:' + version + '\r\n' + ''.join(l + '\r\n' for l in lines) + 'END:VCARD\r\n')


def import_odd(work):
    folder = os.path.join(work, 'odd-import')
    t = make_table(folder)
    huge = 'X' * 2_000_000
    # file name, bytes, the contact it gives (last, first, company, telephone) or None, what is reported
    cases = [
        ('bom.vcf', b'\xef\xbb\xbf' + card('N:Bom;Eight').encode(), ('BOM', 'EIGHT', '', ''), []),
        ('le.vcf', utf16(card('N:Ünal;Eda', 'NOTE:ok 😀'), 'le'), ('ÜNAL', 'EDA', '', ''),
         ["note (NOTE): not in code page 1252, replaced by '?': 😀"]),
        ('be.vcf', utf16(card('N:Œuvre;Zoë', 'TEL:1 2'), 'be'), ('ŒUVRE', 'ZOË', '', '1 2'), []),
        ('utf32.vcf', b'\xff\xfe\x00\x00' + card('N:Wide;Four').encode('utf-32-le'), None,
         ['cannot read {path}: UTF-32 text is not read']),
        ('cp1252.vcf', card('N;ENCODING=QUOTED-PRINTABLE:M=FCller;Fran=E7ois', version='2.1').encode() +
         card('N:Caf\xe9;Ren\xe9', 'ORG:Caf\xe9 \x80').encode('latin-1'),
         ('MÜLLER', 'FRANÇOIS', '', ''), ['card at line 1: text that is no UTF-8 taken as Windows-1252']),
        (None, None, ('CAFÉ', 'RENÉ', 'CAFÉ €', ''), ['card at line 5: text that is no UTF-8 taken as Windows-1252']),
        ('controls.vcf', card('N:Nul\x00Name;Bell\x07Tab\tEnd', 'TEL:555\x7f01',
                              'NOTE:a\\nb\tc\x00d\x1be').encode() +
         card('ORG;ENCODING=QUOTED-PRINTABLE:Acme=00Corp', version='2.1').encode(),
         ('NUL?NAME', 'BELL?TAB END', '', '555?01'),
         ["last name (N): control characters replaced by '?': U+0000",
          "first name (N): control characters replaced by '?': U+0007",
          "telephone (TEL): control characters replaced by '?': U+007F",
          "note (NOTE): control characters replaced by '?': U+0000, U+001B"]),
        (None, None, ('', '', 'ACME?CORP', ''), ["company (ORG): control characters replaced by '?': U+0000"]),
        ('empty-parts.vcf', card('N:Empty;Parts', 'NOTE:', 'PHOTO:', 'PHOTO;ENCODING=b;TYPE=JPEG:').encode(),
         ('EMPTY', 'PARTS', '', ''), []),
        ('huge.vcf', card('FN:' + huge, 'N:' + huge + ';' + '😀' * 500_000).encode(), ('X' * 25, '?' * 25, '', ''),
         ['cut to 25 characters: ' + 'X' * 60 + '... left out', "first name (N): not in code page 1252, "
          "replaced by '?': 😀, 😀"]),
    ]
    paths = []
    for name, data, _, _ in cases:
        if name:
            paths.append(os.path.join(work, name))
            with open(paths[-1], 'wb') as f:
                f.write(data)
    directory = os.path.join(work, 'a-folder.vcf')
    os.mkdir(directory)
    _, err = run('vcard', 'import', t, directory, *paths, status=1)
    expect([(r['A'], r['B'], r['C'], r['E']) for r in contacts(t)], [c[2] for c in cases if c[2]],
           'contacts of the files that can be read')
    path = None
    for name, _, _, reported in cases:
        path = os.path.join(work, name) if name else path
        for r in reported:
            r = r.format(path=path)
            if not any(line.startswith(r) or (path + ': ') in line and r in line for line in err.splitlines()):
                raise AssertionError(f'not reported for {path}: {r!r} in\n{err[:3000]}')
    if f'cannot read {directory}: a folder\n' not in err:
        raise AssertionError(f'the folder was not reported: {err[:3000]}')
    expect(sum('Windows-1252' in line for line in err.splitlines()), 2, 'one Windows-1252 warning a card')
    if any('empty-parts.vcf' in line for line in err.splitlines()):
        raise AssertionError(f'an empty NOTE or PHOTO was reported: {err}')
    if not any(line.endswith("😀, ...") for line in err.splitlines()):
        raise AssertionError(f'the list of replaced characters was not cut short: {err[:3000]}')
    longest = max(len(line) for line in err.splitlines())
    if longest > 400:
        raise AssertionError(f'a warning of {longest} characters quotes too much of a value')
    expect(err.splitlines()[-1], f'pvdb: 2 of {len(paths) + 1} files not read, 9 contacts added', 'last line')
    numbers = {r['A']: r['NTNUM'] for r in contacts(t)}
    notes = lambda a: open(os.path.join(folder, f'N{numbers[a]}.PVN'), 'rb').read()
    expect((notes('ÜNAL'), notes('NUL?NAME')), (b'ok ?', b'a\r\nb\tc?d?e'), 'notes: tab and CR LF kept')
    for kind in ('N', 'P'):
        if os.path.exists(os.path.join(folder, f'{kind}{numbers["EMPTY"]}.{"PVN" if kind == "N" else "BMP"}')):
            raise AssertionError(f'a file was made for an empty NOTE or PHOTO ({kind})')

    # Files without any card: one line each, and nothing failed.
    empty, text = os.path.join(work, 'empty.vcf'), os.path.join(work, 'text.vcf')
    open(empty, 'wb').close()
    with open(text, 'w') as f:
        f.write('\n\nthis is a letter, not an address book\n')
    _, err = run('vcard', 'import', t, empty, text)
    expect(err, f'no cards in {empty}\nno cards in {text}\n', 'files without cards')


def main():
    with tempfile.TemporaryDirectory() as work:
        exported = export_cases(work)
        round_trip(work, *exported)
        import_forms(work)
        import_photos(work)
        import_refusals(work)
        export_odd(work)
        import_odd(work)
    print('ok')


if __name__ == '__main__':
    main()
