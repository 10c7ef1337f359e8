# Prints what Debian's python3-vobject reads from vCard files: one line per card,
# fields separated by '|': family, given, ORG, TEL by type (WORK HOME CELL OTHER), EMAIL,
# work street, city, region, code, country, then the same for home. Text in ANSI (cp1252).
import sys
import vobject


def tel(card, kind):
    for t in card.contents.get('tel', []):
        if kind in t.singletonparams:
            return t.value
    return ''


def adr(card, kind):
    for a in card.contents.get('adr', []):
        if kind in a.singletonparams:
            v = a.value
            return [v.street, v.city, v.region, v.code, v.country]
    return ['', '', '', '', '']


for path in sys.argv[1:]:
    with open(path, 'rb') as f:
        text = f.read().decode('cp1252')
    card = vobject.readOne(text)
    n = card.n.value
    row = [n.family, n.given, card.org.value[0] if hasattr(card, 'org') else '']
    row += [tel(card, k) for k in ('WORK', 'HOME', 'CELL', 'OTHER')]
    row.append(card.email.value if hasattr(card, 'email') else '')
    row += adr(card, 'WORK') + adr(card, 'HOME')
    sys.stdout.buffer.write(('|'.join(x.replace('\r\n', '\\n').replace('\n', '\\n') for x in row) + '\n').encode('utf-8'))
