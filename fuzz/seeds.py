#!/usr/bin/python3
"""seeds.py: writes the starting inputs of each fuzz target into fuzz/corpus/NAME/seed-*. The fuzzer's
finds are merged in beside them (-merge=1); running this again only rewrites the seeds."""
import io
import os
import struct
import sys
import zlib

from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def put(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode("latin-1"))


def info_dib(width, height, bits, compression=0, colours_used=0, header=40, masks=None, table=None,
             rows=None, size_field=None):
    """A packed DIB with an information header of `header` bytes."""
    stride = (width * bits + 31) // 32 * 4
    count = colours_used or (1 << bits if bits <= 8 else 0)
    head = struct.pack("<IiiHHIIiiII", size_field or header, width, height, 1, bits, compression,
                       0 if rows is None else len(rows), 0, 0, colours_used, 0)
    if masks is None:
        head += bytes(header - 40)
    elif header == 40:  # the masks follow a short header
        head += struct.pack("<III", *masks)
    else:
        head += struct.pack("<III", *masks) + bytes(header - 52)
    colours = table if table is not None else b"".join(bytes((i * 37 % 256, i * 91 % 256, i * 13 % 256, 0))
                                                        for i in range(count))
    pixels = rows if rows is not None else bytes((i * 7) % 256 for i in range(stride * abs(height)))
    return head + colours + pixels


def core_dib(width, height, bits):
    stride = (width * bits + 31) // 32 * 4
    count = 1 << bits if bits <= 8 else 0
    return (struct.pack("<IHHHH", 12, width, height, 1, bits) +
            b"".join(bytes((i, 255 - i, i * 3 % 256)) for i in range(count)) + bytes(stride * height))


def dib_seeds():
    for bits in (1, 4, 8, 16, 24, 32):
        put("dib", "info-%d" % bits, info_dib(5, 3, bits))
    for bits in (1, 4, 8, 24):
        put("dib", "core-%d" % bits, core_dib(5, 3, bits))
    put("dib", "top-down-8", info_dib(4, -3, 8, colours_used=4))
    put("dib", "bitfields-565", info_dib(4, 2, 16, compression=3, masks=(0xF800, 0x07E0, 0x001F)))
    put("dib", "bitfields-32", info_dib(3, 2, 32, compression=3, masks=(0xFF0000, 0xFF00, 0xFF)))
    put("dib", "v5-header-8", info_dib(4, 2, 8, header=124, masks=(0, 0, 0), colours_used=3))
    put("dib", "rle8", info_dib(4, 2, 8, compression=1, colours_used=2, rows=b"\x04\x01\x00\x00\x04\x00\x00\x01"))
    # The two headers that once made the drawing read past the block.
    put("dib", "header-size-high-word", info_dib(4, 2, 8, colours_used=2, size_field=0x00010028))
    crafted = bytearray(info_dib(4, 2, 8, colours_used=1))
    struct.pack_into("<I", crafted, 32, 0x10001)
    put("dib", "colours-used-high-word", bytes(crafted))
    put("dib", "rows-cut", info_dib(40, 30, 24)[:200])


def clipboard_seeds():
    """The clipboard load's DIBs: the depths it takes, both headers, and the ones it must refuse."""
    for bits in (4, 8, 24):
        put("clipboard", "info-%d" % bits, info_dib(9, 5, bits))
        put("clipboard", "core-%d" % bits, core_dib(9, 5, bits))
    put("clipboard", "info-8-few-colours", info_dib(6, 3, 8, colours_used=5))
    put("clipboard", "top-down-24", info_dib(5, -4, 24))
    put("clipboard", "wider-than-memory", info_dib(2048, 1, 8, rows=b""))
    put("clipboard", "rows-cut", info_dib(40, 30, 24)[:200])  # lands inside video memory
    put("clipboard", "rle8", info_dib(4, 2, 8, compression=1, colours_used=2, rows=b"\x04\x01\x00\x00\x04\x00\x00\x01"))
    put("clipboard", "bits-16", info_dib(4, 2, 16))
    put("clipboard", "header-size-high-word", info_dib(4, 2, 8, colours_used=2, size_field=0x00010028))


def png_seeds():
    def png(image, **options):
        out = io.BytesIO()
        image.save(out, "PNG", **options)
        return out.getvalue()
    gradient = Image.new("RGB", (7, 5))
    gradient.putdata([(x * 36, y * 60, (x + y) * 20) for y in range(5) for x in range(7)])
    put("png", "rgb", png(gradient))
    put("png", "grey", png(gradient.convert("L")))
    put("png", "palette", png(gradient.convert("P")))
    put("png", "alpha", png(gradient.convert("RGBA")))
    deep = Image.new("I;16", (7, 5))
    deep.putdata([x * 9000 + y * 300 for y in range(5) for x in range(7)])
    put("png", "grey-16", png(deep))
    put("png", "one-bit", png(gradient.convert("1")))
    # A header that declares a picture far above the cap, with almost no data behind it.
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    huge = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 30000, 30000, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(b"\x00" * 64)) + chunk(b"IEND", b""))
    put("png", "declared-huge", huge)


def text_seeds():
    put("net_config", "shared", "1\r\nS:\\PVW50\\\r\nC:\\PVW50\\\r\nNONE\r\n1\r\n1\r\n0\r\n0\r\n1\r\n")
    put("net_config", "lf-short", "0\nC:\\PVW50\\\n")
    put("net_config", "long-line", "1\n" + "X" * 400 + "\nC:\\\n$argon2id$v=19$m=65536,t=2,p=1$abc$def\n1\n")
    put("net_config", "empty", "")
    put("local_config", "default", "ALARM.WAV\nCOM1\n0,,,\n#,,,\n")
    put("local_config", "protected", "ALARM.WAV\r\nCOM3\r\n9,1,800,\r\n$pvbox$AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n")
    put("local_config", "long", "A" * 300 + "\n" + "COM" + "9" * 300 + "\n\n\n")
    put("csv", "import", "NAME,AMOUNT,RATE,BORN,MEMBER,_deleted\r\nSmith,12.5,0.25,19700101,T,F\r\n"
        "\"O'Brien, Pat\",-3,1e3,20000229,F,T\r\n")
    put("csv", "quoted", "A,B\n\"line\none\",\"say \"\"hi\"\"\"\n,\n")
    put("csv", "stray-quote", "A\nab\"c\n")
    put("csv", "never-ends", "A\n\"open")
    for name, text in [("compare", 'NAME = "Smith" .AND. MEMBER'),
                       ("numbers", "AMOUNT * 2 + RATE / 3 - INT(AMOUNT) ^ 2"),
                       ("dates", "DTOS(BORN) + DTOC(BORN) + CMONTH(BORN) + CDOW(DATE())"),
                       ("strings", "UPPER(TRIM(NAME)) + STR(AMOUNT, 10, 2) + SUBSTR(NAME, 2, 3) - LEFT(NAME, 1)"),
                       ("iif", 'IIF(MEMBER, "Y", "N") $ "YES" .OR. .NOT. DELETED()'),
                       ("functions", "VAL(STR(RECNO())) + LEN(SPACE(3)) + AT(\"m\", NAME) + YEAR(CTOD(\"01/02/03\"))"),
                       ("minmax", "MAX(AMOUNT, RATE) + MIN(ROUND(RATE, 2), ABS(-1)) + RECCOUNT()"),
                       ("nested", "((((((AMOUNT))))))"),
                       ("bad", 'NAME = (3 + "x"')]:
        put("expr", name, text)


def report_seeds():
    # The definitions the program ships (they name PHN, which the fuzz context does not have open), and
    # some that draw the fixture table FUZZ: a list with a group, header and footer, and a block.
    reports = os.path.join(ROOT, "app", "resources", "reports")
    for name in ("SIMP.REP", "NADD.REP", "CADD.REP", "ENVEL.REP"):
        with open(os.path.join(reports, name), "rb") as f:
            put("report", name.lower(), f.read())
    put("report", "list", "title: People {date}\r\npage: 4in x 3in\r\nmargins: 0.5in 0.25in 0.5in 0.25in\r\n"
        "table: FUZZ\r\norder: NAME\r\nheader: left | {page} | right\r\nfooter: Page {page}\r\n"
        "body-font: Courier New 8 italic\r\ngroup: MEMBER\r\ngroup-heading: Member {group}\r\n"
        "column: 12 left \"Name\" NAME\r\ncolumn: 1in right \"Amount\" AMOUNT\r\n"
        "column: 20mm center \"Born\" BORN\r\ncolumn: 3 left \"M\" FUZZ->MEMBER\r\n")
    put("report", "block", "page: envelope-10\norientation: landscape\ntable: FUZZ\nlayout: block\n"
        "block: 4in 2in\nline: TRIM(NAME) + \" \" + STR(AMOUNT, 10, 2)\nline: DTOC(BORN)\nline: RATE\n")
    put("report", "small-page", "page: 0.5in x 0.5in\nmargins: 0mm\ntable: FUZZ\nbody-font: Arial 4\n"
        "heading-font: Arial 4\ncolumn: 255 left \"\" NAME\n")


def table_seeds():
    fixtures = os.path.join(ROOT, "tests", "fixtures", "xbase")
    for folder, name, target in [("dbase-dos-test", "TEST.DBF", "dbf_open"),
                                 ("tdbf-bde-demo", "TDBF_DEMO.DBF", "dbf_open"),
                                 ("dbase-dos-test", "TEST.MDX", "mdx_open"),
                                 ("tdbf-bde-demo", "tdbf_demo.mdx", "mdx_open")]:
        with open(os.path.join(fixtures, folder, name), "rb") as f:
            put(target, name.lower(), f.read())


if __name__ == "__main__":
    dib_seeds()
    clipboard_seeds()
    png_seeds()
    text_seeds()
    report_seeds()
    table_seeds()
    sys.exit(0)
