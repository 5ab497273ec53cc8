#!/usr/bin/env python3
"""A seeded random program of whole decimal statements for objasm.

Twelve display (unsigned, trailing sign) and packed (unsigned, signed)
items (from seed 100 on also unsigned binary ones) of random digit counts,
scales and values, then thirty statements:
a load (LdBNum, LdBNumI or LdBOne), up to three AddAB, SubAB or MultAB,
ROUNDED at the receiver's places now and then, and a store; or a compare
that counts into one of eight flags; or a MOVE to one of four numeric-edited
items of plain pictures (Z, 9, the comma and the point; now and then all Z).
Four more items lie over the last bytes of two others, under layouts of their
own, and take part like the twelve; between the statements now and then
come an addition into an item's next element through a subscript, a MOVE
of bytes from one item to another, and a DISPLAY: each is a way the
translation must read a value it keeps from its item again. The statements
form a paragraph that a loop PERFORMs twice: the second pass reads what the
first left, over the PERFORM's return and the loop's jump back, after the
moves, subscripted additions and DISPLAYs between. Odd seeds run under
DECIMAL-POINT IS COMMA. The program shows every item's bytes, the flags and
the edited items at its end. Now and then an item is counted up by one,
once or twice in a row.
Seeds from 100 on also write DIVIDE statements (GIVING at random places,
ROUNDED now and then, or GIVING ... REMAINDER) by four divisors no
statement stores to (one of them wider than nine digits), products of
wide items beyond 18 digits, sums of wide items, and stores ON SIZE ERROR whose error counts
into a flag, their choices drawn apart so
that the other seeds' programs stay as they were.
usage: decstmt_gen.py SEED
"""
import random
import sys

seed = int(sys.argv[1])
random.seed(seed)
# Seeds from 100 on take unsigned binary items of two and four bytes too
# (a value past its digits now and then), and the statements drawn from
# the second generator; the smaller ones keep the programs they always
# made.
BINARY = seed >= 100
extra = random.Random(seed * 7919) if seed >= 100 else None


def binary(i):
    d = random.choice([1, 2, 3, 4, 4, 5, 7, 9, 9])
    size = 2 if d <= 4 else 4
    v = random.randrange(10 ** d) if random.random() < 0.9 else random.randrange(10 ** d, 256 ** size)
    sc = -random.randint(0, min(d, 4)) if random.random() < 0.5 else 0
    return dict(name='V%d' % i, type=21, digits=d, scale=sc, size=size, value='x"%0*X"' % (2 * size, v))

# What the seeds' programs gained later draws on a stream of its own, so
# that each seed keeps the statements it had.
bumps = random.Random(int(sys.argv[1]) + 1000003)


def item(i):
    if BINARY and random.random() < 0.3:
        return binary(i)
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


def overlay(i, base):
    """An item over the last bytes of base, under a layout of its own."""
    if base['type'] in (16, 18):
        k = random.randint(1, base['digits'])
        return dict(name='A%d' % i, type=16, digits=k, scale=-random.randint(0, min(k, 4)), size=k,
                    at='%s + %d' % (base['name'], base['digits'] - k), base=base['name'])
    m = random.randint(1, base['size'])
    return dict(name='A%d' % i, type=base['type'], digits=2 * m - 1, scale=-random.randint(0, min(2 * m - 1, 4)),
                size=m, at='%s + %d' % (base['name'], base['size'] - m), base=base['name'])


items = [item(i) for i in range(12)]


def divisor(i):
    """A nonzero item of its own, the last one wide; binary ones too."""
    t = extra.choice([16, 18, 26, 29, 21] if i < 3 else [16, 18, 26, 29])
    if t == 21:
        d = extra.choice([1, 2, 3, 4, 5, 9])
        size = 2 if d <= 4 else 4
        value = 'x"%0*X"' % (2 * size, extra.randrange(1, 10 ** d))
        sc = -extra.randint(0, min(d, 3)) if extra.random() < 0.5 else 0
        return dict(name='Q%d' % i, type=21, digits=d, scale=sc, size=size, value=value, at='Q%d' % i)
    d = extra.randint(10, 12) if i == 3 else extra.choice([1, 1, 2, 3, 5, 9])
    sc = -extra.randint(0, min(d, 3)) if extra.random() < 0.5 else 0
    size = d if t == 16 else d + 1 if t == 18 else d // 2 + 1
    digits = ''.join(extra.choice('0123456789') for _ in range(d - 1)) + extra.choice('123456789')
    if t in (16, 18):
        value = '"%s%s"' % (digits, extra.choice('+-') if t == 18 else '')
    else:
        value = 'x"%s%s%s"' % ('0' if d % 2 == 0 else '', digits, extra.choice('CF' if t == 29 else 'CDF'))
    return dict(name='Q%d' % i, type=t, digits=d, scale=sc, size=size, value=value, at='Q%d' % i)


divisors = [divisor(i) for i in range(4)] if extra else []
for it in items:
    it['at'] = it['base'] = it['name']
bases = random.sample([it for it in items if it['type'] != 21] if BINARY else items, 2)
overlays = [overlay(i, bases[i % 2]) for i in range(4)]
operands = items + overlays
edits = [edited(i) for i in range(4)]
flags = 8
out = ['        .program DECR', '        .convflags 0x0002', '        .stackwords 4']
if int(sys.argv[1]) % 2:
    out += ["        .info 37, 1, ','", "        .info 39, 1, '.'"]
# (Room in front of the items for the subscripted stores' elements 1,
# which lie an item's size before it.)
out += ['        .data', 'RC:     .value x"0000"', 'IX:     .value "2"', '        .space 18', 'LINE:']
out += ['%s: .value %s' % (it['name'], it['value']) for it in items]
out += ['F%d: .value "0"' % f for f in range(flags)]
out += ['%s: .value "%s"' % (e['name'], '?' * e['size']) for e in edits]
out += ['%s: .value %s' % (it['name'], it['value']) for it in divisors]  # (not shown: never stored)
out += ['PASS: .value "0"', 'C1: .value "1"']
out += ['        .desc', '        .word 0',
        'D-LINE: .descriptor type=10, size=%d, at=LINE' %
        (sum(it['size'] for it in items) + flags + sum(e['size'] for e in edits))]
out += ['D-%s: .descriptor type=%d, size=%d, at=%s, digits=%d, scale=%d' %
        (it['name'], it['type'], it['size'], it['at'], it['digits'], it['scale']) for it in operands]
out += ['P-%s: .picture "%s"' % (e['name'], e['picture']) for e in edits]
out += ['D-PASS: .descriptor type=16, size=1, at=PASS, digits=1', 'D-C1: .descriptor type=16, size=1, at=C1, digits=1',
        'P-BODY: .para BODY, 1']
# PERFORM BODY VARYING PASS FROM 1 BY 1 UNTIL PASS > 1 (twice: 0 and 1)
out += ['        .code', 'AGAIN:  PerformR P-BODY', '        LdBNum D-PASS', '        CmpNumBLtA D-C1',
        '        JmpNC DONE', '        Ext 7', '        AddAB S-PASS', '        StNumBA S-PASS', '        Jmp AGAIN',
        'DONE:   Ext 7', '        StNumBA S-F0', '        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255', '        Stop 0',
        'BODY:']
last = None
for n in range(30):
    if bumps.random() < 0.12:
        # ADD 1 TO an item, now and then twice (the second counts up in
        # place what the first left where the item is an integer).
        x = bumps.choice(operands)
        out += ['        Ext 7', '        AddAB S-%s' % x['name'], '        StNumBA S-%s' % x['name']] * bumps.choice([1, 2])
    between = random.random()
    if between < 0.05:
        # Element 2 of a table whose element 1 lies in front of the item.
        t = random.choice(items[1:])
        out += ['        LdBNum D-%s' % random.choice(items)['name'], '        SetIdx1Uns IX, %d, -1, 1' % t['size'],
                '        AddAB T-%s' % t['name'], '        ReuseIdx1', '        StNumBA T-%s' % t['name']]
    elif between < 0.1:
        # (Between items of one layout: the bytes stay valid.)
        x = random.choice(items)
        y = random.choice([it for it in items if (it['type'], it['size']) == (x['type'], x['size'])])
        out.append('        MovI I-%s, I-%s, %d' % (x['name'], y['name'], x['size']))
    elif between < 0.13:
        out.append('        Ext 120, 0xC0, D-LINE >> 8, D-LINE & 255')
    pick = lambda: random.choice(operands) if random.random() < 0.4 else random.choice(items)
    # Often what the statement before stored, or an item over the same
    # bytes: the values the translation keeps, and those it must drop.
    near = [it for it in operands if last and it['base'] == last['base']] or [None]
    a = last if last and random.random() < 0.3 else random.choice(near) or pick() if random.random() < 0.5 else pick()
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
    if extra and extra.random() < 0.4:
        # A DIVIDE, or a store ON SIZE ERROR.
        x, to, kind = extra.choice(operands), extra.choice(operands), extra.random()
        if 0.3 <= kind < 0.45:
            x = extra.choice([it for it in operands if it['digits'] >= 9] or operands)
        elif 0.45 <= kind < 0.52:
            x = extra.choice([it for it in operands if it['digits'] >= 16] or operands)
        out.append('        LdBNum D-%s' % x['name'])
        if kind < 0.3:
            out += ['        %s S-%s' % (extra.choice(['AddAB', 'SubAB', 'MultAB']), extra.choice(operands)['name']),
                    '        StNumSizBA S-%s' % to['name'], '        JmpNC L%d' % n, '        Ext 7',
                    '        AddAB S-F%d' % (n % flags), '        StNumBA S-F%d' % (n % flags), 'L%d:' % n]
        elif kind < 0.45:
            # A product beyond 18 digits (its sign cut to zero now and then).
            wide = [it for it in operands if it['digits'] >= 9] or operands
            out += ['        MultAB S-%s' % extra.choice(wide)['name'], '        StNumBA S-%s' % to['name']]
        elif kind < 0.52:
            # A sum that may pass 18 digits.
            wide = [it for it in operands if it['digits'] >= 16] or operands
            out += ['        AddAB S-%s' % extra.choice(wide)['name'], '        StNumBA S-%s' % to['name']]
        elif kind < 0.7:
            rem = extra.choice(operands)
            out += ['        DivideAB S-%s, 1' % extra.choice(divisors)['name'], '        StNumBA S-%s' % to['name'],
                    '        Ext 34', '        StNumBA S-%s' % rem['name']]
        else:
            places = extra.randint(0, 6)
            out.append('        DivideAB S-%s, %d' % (extra.choice(divisors)['name'], places << 1))
            if extra.random() < 0.4:
                out.append('        Round %d' % -to['scale'])
            out.append('        StNumBA S-%s' % to['name'])
        last = to
        continue
    r = random.random()
    out.append('        Ext 7' if r < 0.15 else '        LdBNumI S-%s' % a['name'] if r < 0.5 else
               '        LdBNum D-%s' % a['name'])
    for k in range(random.randint(0, 3)):
        out.append('        %s S-%s' % (random.choice(['AddAB', 'SubAB', 'MultAB', 'AddAB']), pick()['name']))
    to = random.choice(near) or pick() if random.random() < 0.5 else pick()
    last = to
    if random.random() < 0.3:
        out.append('        Round %d' % -to['scale'])
    out.append('        StNumBA S-%s' % to['name'])
out += ['        ParaEndR 1']
out += ['I-%s: .indirect 0, %s' % (it['name'], it['name']) for it in items]
out += ['T-%s: .std 0, %s - %d, %d, %d, %d, %d' % (it['name'], it['name'], it['size'], it['size'], it['type'], it['digits'],
                                                it['scale']) for it in items[1:]]
out += ['S-%s: .std 0, %s, %d, %d, %d, %d' % (it['name'], it['at'], it['size'], it['type'], it['digits'], it['scale'])
        for it in operands + divisors]
out += ['S-F%d: .std 0, F%d, 1, 16, 1, 0' % (f, f) for f in range(flags)]
out.append('S-PASS: .std 0, PASS, 1, 16, 1, 0')
out += ['S-%s: .std 0, %s, P-%s << 16 | %d, 0, %d, %d' % (e['name'], e['name'], e['name'], e['size'], e['digits'],
                                                       e['scale']) for e in edits]
out.append('        .end')
print('\n'.join(out))
