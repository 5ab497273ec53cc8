#!/usr/bin/env python3
"""A seeded random program of whole decimal statements for objasm.

Twelve display (unsigned, trailing sign) and packed (unsigned, signed)
items of random digit counts, scales and values, then thirty statements:
a load (LdBNum, LdBNumI or LdBOne), up to three AddAB, SubAB or MultAB,
ROUNDED at the receiver's places now and then, and a store; or a compare
that counts into one of eight flags; or a MOVE to one of four numeric-edited
items of plain pictures (Z, 9, the comma and the point; now and then all Z).
Odd seeds run under DECIMAL-POINT IS COMMA. The program shows every item's
bytes, the flags and the edited items at its end.
usage: decstmt_gen.py SEED
"""
import random
import sys

random.seed(int(sys.argv[1]))


def item(i):
    t = random.choice([16, 18, 26, 29])
    d = random.choice([1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 15, 17, 18]) if random.random() < 0.7 else random.randint(1, 18)
    sc = -random.randint(0, min(d, 6)) if random.random() < 0.7 else 0
    size = d if t == 16 else d + 1 if t == 18 else d // 2 + 1
    digits = ''.join(random.choice('0123456789') for _ in range(d))
    if random.random() < 0.3:
        digits = '0' * (d - min(d, 3)) + digits[-min(d, 3):]
    if t in (16, 18):
        value = '"%s%s"' % (digits, random.choice('+-') if t == 18 else '')
    else:
        value = 'x"%s%s%s"' % ('0' if d % 2 == 0 else '', digits, random.choice('CF' if t == 29 else 'CDF'))
    return dict(name='V%d' % i, type=t, digits=d, scale=sc, size=size, value=value)


def edited(i):
    whole, places = random.randint(1, 12), random.choice([0, 0, 1, 2, 2, 3, 4])
    zs = random.randint(0, whole - 1) if random.random() < 0.9 else whole
    group = random.random() < 0.7
    pic = ''
    for k in range(whole):
        left = whole - k
        pic += 'Z' if k < zs else '9'
        if group and left > 1 and (left - 1) % 3 == 0:
            pic += ','
    if places:
        pic += '.' + ('Z' if zs == whole else '9') * places
    return dict(name='E%d' % i, picture=pic, size=len(pic), digits=whole + places, scale=-places)


items = [item(i) for i in range(12)]
edits = [edited(i) for i in range(4)]
flags = 8
out = ['        .program DECR', '        .convflags 0x0002', '        .stackwords 4']
if int(sys.argv[1]) % 2:
    out += ["        .info 37, 1, ','", "        .info 39, 1, '.'"]
out += ['        .data', 'RC:     .value x"0000"', 'LINE:']
out += ['%s: .value %s' % (it['name'], it['value']) for it in items]
out += ['F%d: .value "0"' % f for f in range(flags)]
out += ['%s: .value "%s"' % (e['name'], '?' * e['size']) for e in edits]
out += ['        .desc', '        .word 0',
        'D-LINE: .descriptor type=10, size=%d, at=LINE' %
        (sum(it['size'] for it in items) + flags + sum(e['size'] for e in edits))]
out += ['D-%s: .descriptor type=%d, size=%d, at=%s, digits=%d, scale=%d' %
        (it['name'], it['type'], it['size'], it['name'], it['digits'], it['scale']) for it in items]
out += ['P-%s: .picture "%s"' % (e['name'], e['picture']) for e in edits]
out.append('        .code')
for n in range(30):
    a = random.choice(items)
    if random.random() < 0.2:
        out += ['        %s %s-%s' % (random.choice([('LdBNum', 'D'), ('LdBNumI', 'S')]) + (a['name'],)),
                '        StNumEditBA S-%s' % random.choice(edits)['name']]
        continue
    if random.random() < 0.25:
        b, f = random.choice(items), random.randrange(flags)
        op = random.choice(['CmpNumBEqA', 'CmpNumBGtA', 'CmpNumBLtA'])
        out += ['        LdBNum D-%s' % a['name'], '        %s D-%s' % (op, b['name']), '        JmpNC L%d' % n,
                '        Ext 7', '        AddAB S-F%d' % f, '        StNumBA S-F%d' % f, 'L%d:' % n]
        continue
    r = random.random()
    out.append('        Ext 7' if r < 0.15 else '        LdBNumI S-%s' % a['name'] if r < 0.5 else
               '        LdBNum D-%s' % a['name'])
    for k in range(random.randint(0, 3)):
        out.append('        %s S-%s' % (random.choice(['AddAB', 'SubAB', 'MultAB', 'AddAB']), random.choice(items)['name']))
    to = random.choice(items)
    if random.random() < 0.3:
        out.append('        Round %d' % -to['scale'])
    out.append('        StNumBA S-%s' % to['name'])
out += ['        Ext 7', '        StNumBA S-F0', '        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255', '        Stop 0']
out += ['S-%s: .std 0, %s, %d, %d, %d, %d' % (it['name'], it['name'], it['size'], it['type'], it['digits'], it['scale'])
        for it in items]
out += ['S-F%d: .std 0, F%d, 1, 16, 1, 0' % (f, f) for f in range(flags)]
out += ['S-%s: .std 0, %s, P-%s << 16 | %d, 0, %d, %d' % (e['name'], e['name'], e['name'], e['size'], e['digits'],
                                                       e['scale']) for e in edits]
out.append('        .end')
print('\n'.join(out))
