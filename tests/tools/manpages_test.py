#!/usr/bin/python3
"""The manual pages of pvwin, pvdb and orlctl: they render without warnings, `--help` prints exactly the
command lines of the page's SYNOPSIS, and every command the tools' sources list has its entry."""
import os
import re
import subprocess
import sys
import tempfile

PVDB, ORLCTL, PVWIN = (os.path.abspath(a) for a in sys.argv[1:4])
ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..'))
MAN = os.path.join(ROOT, 'docs', 'man')
WIDE = '250n'  # a line length no synopsis line reaches, so none is broken


def page(name):
    return os.path.join(MAN, name + '.1')


def expect(got, want, what):
    if got != want:
        raise AssertionError(f'{what}:\n  got  {got!r}\n  want {want!r}')


def check_renders(path):
    env = dict(os.environ, MANWIDTH='80', LC_ALL='C.UTF-8')
    env.pop('MANPAGER', None)
    env.pop('PAGER', None)
    done = subprocess.run(['man', '--warnings', '-l', path], capture_output=True, env=env)
    expect((done.returncode, done.stderr.decode()), (0, ''), f'man -l {path}')
    if len(done.stdout) < 500:
        raise AssertionError(f'man -l {path} printed next to nothing')
    done = subprocess.run(['groff', '-man', '-ww', '-z', path], capture_output=True)
    expect((done.returncode, done.stderr.decode()), (0, ''), f'groff -ww {path}')


def sections(path):
    """The page as plain text, split into its sections: {'SYNOPSIS': [line, ...], ...}."""
    text = subprocess.run(['groff', '-man', '-Tascii', '-P-c', '-P-b', '-P-o', '-P-u', '-rLL=' + WIDE, path],
                          capture_output=True, check=True).stdout.decode('ascii')
    found, current = {}, None
    for line in text.splitlines():
        if re.fullmatch(r'[A-Z][A-Z ]+', line):
            current = line
            found[current] = []
        elif current and line.strip():
            found[current].append(line)
    for needed in ('NAME', 'SYNOPSIS', 'DESCRIPTION', 'ENVIRONMENT', 'FILES', 'EXIT STATUS', 'EXAMPLES',
                   'SEE ALSO'):
        if needed not in found:
            raise AssertionError(f'{path}: no {needed} section')
    return found


def check_help(tool, program, synopsis):
    want = [line.strip() for line in synopsis]
    with tempfile.TemporaryDirectory() as work:
        for flag in ('--help', '-h'):
            done = subprocess.run([program, flag], capture_output=True, cwd=work, timeout=30)
            expect((done.returncode, done.stderr.decode()), (0, ''), f'{tool} {flag}: status, stderr')
            expect(done.stdout.decode().splitlines(), want, f'{tool} {flag} against the SYNOPSIS of {tool}.1')


def listed_commands(source, tool):
    """The commands the header comment of a tool's source lists: 'create', 'vcard export', 'freeze' ..."""
    commands = []
    with open(source, encoding='utf-8') as f:
        for line in f:
            if not line.startswith('//'):
                break
            m = re.match(r'//\s+' + tool + r' ((?:[a-z|-]+)(?: [a-z]+(?= |$))?)', line.rstrip())
            if m:
                commands += m.group(1).split('|') if ' ' not in m.group(1) else [m.group(1)]
    return commands


def check_commands_described(tool, source, found, heading):
    commands = listed_commands(source, tool)
    if len(commands) < 10:
        raise AssertionError(f'{source}: the header comment lists only {commands}')
    entries = [line.strip() for line in found[heading] if re.match(r' {7}\S', line)]
    for command in commands:
        if not any(re.match(re.escape(command) + r'(\s|,|$)', e) for e in entries):
            raise AssertionError(f'{tool}.1: {command!r} has no entry under {heading}')
        if not any(s.strip() == f'{tool} {command}' or s.strip().startswith(f'{tool} {command} ')
                   for s in found['SYNOPSIS']):
            raise AssertionError(f'{tool}.1: {command!r} is not in the SYNOPSIS')


def main():
    for name in ('pvwin', 'pvdb', 'orlctl'):
        check_renders(page(name))
        if not sections(page(name))['NAME'][0].strip().startswith(name + ' - '):
            raise AssertionError(f'{name}.1: NAME does not name {name}')

    pvdb = sections(page('pvdb'))
    check_help('pvdb', PVDB, pvdb['SYNOPSIS'])
    check_commands_described('pvdb', os.path.join(ROOT, 'tools', 'pvdb', 'pvdb.cpp'), pvdb, 'COMMANDS')

    check_help('pvwin', PVWIN, sections(page('pvwin'))['SYNOPSIS'])

    orlctl = sections(page('orlctl'))
    check_help('orlctl', ORLCTL, orlctl['SYNOPSIS'])
    check_commands_described('orlctl', os.path.join(ROOT, 'tools', 'orlctl', 'orlctl.cpp'), orlctl, 'COMMANDS')

    # A wrong command still fails as before: the help is asked for, not the default.
    for program in (PVDB, ORLCTL):
        done = subprocess.run([program, '--helpme'], capture_output=True, timeout=30)
        expect((done.returncode, done.stdout), (1, b''), f'{program} --helpme')
    print('manual pages: ok')


if __name__ == '__main__':
    main()
