#!/usr/bin/python3
"""Draws the mascot's sixteen layers as SVG and composes review previews.

Usage:
  mascot_art.py svg OUT_DIR                 write <layer>.svg for every layer
  mascot_art.py check PNG_DIR               verify every PNG's size and colour type
  mascot_art.py preview PNG_DIR OUT_DIR     write composition SVGs for rsvg-convert

Every layer is drawn in design units (y downwards) inside a viewBox equal to its
placement rectangle, so one design point means the same spot in every layer and
the layers line up by construction. Python 3 standard library only.
"""
import base64
import math
import os
import struct
import sys

# ----------------------------------------------------------------------------
# Layer placements in design units: name -> (x, y, w, h). Pixel size == w x h.
# ----------------------------------------------------------------------------
LAYERS = [
    ("tailL", 22.26, 109.62, 94, 270),
    ("tailR", 244.02, 109.62, 105, 150),
    ("hairBack", 63, 3.78, 249, 188),
    ("bodyLow", 58.38, 218.4, 250, 212),
    ("headFront", 95.76, 20.16, 179, 227),
    ("ex_normal", 118.44, 120.96, 133, 90),
    ("ex_smile", 118.44, 120.96, 133, 88),
    ("ex_smile_2", 119.7, 120.96, 130, 88),
    ("ex_delighted", 118.44, 120.96, 133, 101),
    ("ex_laugh", 119.7, 120.96, 130, 101),
    ("ex_shocked", 114.66, 100.38, 140, 118),
    ("ex_sleepy", 119.7, 120.96, 130, 90),
    ("ex_sad", 117.6, 115.08, 134, 93),
    ("ex_smug", 116.76, 118.86, 136, 86),
    ("ex_annoyed", 116.76, 118.86, 136, 89),
    ("ex_angry", 120.12, 112.56, 129, 114),
]
PLACE = {n: (x, y, w, h) for n, x, y, w, h in LAYERS}
EXPRESSIONS = [n for n, *_ in LAYERS if n.startswith("ex_")]

# Rig pivots (design units): feet, neck, left and right hair hinges.
P0 = (176.4, 430.5)
P1 = (186.9, 235.2)
P2 = (102.9, 128.1)
P3 = (270.9, 128.1)
BODY_EXTRA_ROWS = 70  # the rig repeats bodyLow's last row this many times

# ----------------------------------------------------------------------------
# Shared look: every colour and line width lives here.
# ----------------------------------------------------------------------------
INK = "#2A1533"          # outline plum
OUTLINE = 3.0            # silhouette outline width
INNER = 1.8              # inner detail lines (folds, ribs, lashes' thin parts)
STRAND_WIDTH = 2.2       # widest point of a tapered hair strand line
COL = {
    "hairTop": "#C9A2FF", "hairTip": "#FF8FD8", "hairShadow": "#8A5BD6",
    "hairSheen": "#FFE0F6",
    "skin": "#FFE6DA", "skinShadow": "#F2B9B0", "noseLine": "#E0968F", "blush": "#FF9EC4",
    "blushLine": "#FF6FB0",
    "hood": "#FF5FD8", "hoodShadow": "#B06BFF", "hoodLight": "#FFA9EE",
    "cream": "#FFF3E2", "creamShadow": "#EBCDC0",
    "irisTop": "#B06BFF", "irisBottom": "#FF5FD8", "irisShadow": "#5E2A9E",
    "pupil": "#2E1245", "irisGlow": "#FFB8F0",
    "eyeWhite": "#FFFFFF", "eyeShadow": "#E7D8F6",
    "mouth": "#7A1F55", "tongue": "#FF7FAE", "teeth": "#FFFFFF",
    "tie": "#FF3FD0", "tieShadow": "#B06BFF", "tieLight": "#FFA9EE", "bead": "#FF3FD0",
    "star": "#FFF2A8", "starShadow": "#F2C96A",
    "tear": "#A8E4FF", "vein": "#FF3F7A",
    "white": "#FFFFFF",
}
HAIR_SHADOW_ALPHA = 0.62  # the violet shadow laid over the lilac-pink base
LIGHT = (-1.0, -1.2)      # light from the upper left (direction towards it)


def fmt(v):
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def pt(p):
    return f"{fmt(p[0])},{fmt(p[1])}"


# ----------------------------------------------------------------------------
# Path helpers
# ----------------------------------------------------------------------------
def smooth(points, closed=True, tension=1.0):
    """Catmull-Rom spline through points as cubic Beziers. A point given as
    (x, y, 'c') is a corner (cusp): its tangent is zero, so hair tips and
    notches stay sharp while everything else stays round."""
    n = len(points)
    P = [(p[0], p[1]) for p in points]
    corner = [len(p) > 2 and p[2] == "c" for p in points]

    def tangent(i):
        if corner[i]:
            return (0.0, 0.0)
        if closed:
            a, b = P[(i - 1) % n], P[(i + 1) % n]
        else:
            a, b = P[max(i - 1, 0)], P[min(i + 1, n - 1)]
        return ((b[0] - a[0]) / 6 * tension, (b[1] - a[1]) / 6 * tension)

    d = [f"M{pt(P[0])}"]
    segs = n if closed else n - 1
    for i in range(segs):
        j = (i + 1) % n
        ti, tj = tangent(i), tangent(j)
        c1 = (P[i][0] + ti[0], P[i][1] + ti[1])
        c2 = (P[j][0] - tj[0], P[j][1] - tj[1])
        d.append(f"C{pt(c1)} {pt(c2)} {pt(P[j])}")
    if closed:
        d.append("Z")
    return " ".join(d)


def ellipse_d(cx, cy, rx, ry):
    return (f"M{fmt(cx - rx)},{fmt(cy)} a{fmt(rx)},{fmt(ry)} 0 1,0 {fmt(2 * rx)},0 "
            f"a{fmt(rx)},{fmt(ry)} 0 1,0 {fmt(-2 * rx)},0 Z")


def qbend(p0, p1, bulge):
    """Quadratic control point for a segment p0->p1 bulging sideways by
    `bulge` (positive = to the left of the travel direction on screen)."""
    mx, my = (p0[0] + p1[0]) / 2, (p0[1] + p1[1]) / 2
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    ln = math.hypot(dx, dy) or 1.0
    nx, ny = dy / ln, -dx / ln
    return (mx + nx * bulge, my + ny * bulge)


def mirror_pts(points, axis):
    out = []
    for p in points:
        q = (2 * axis - p[0], p[1])
        out.append(q + tuple(p[2:]))
    return out


# ----------------------------------------------------------------------------
# SVG document builder
# ----------------------------------------------------------------------------
class Doc:
    def __init__(self, name):
        self.name = name
        self.x, self.y, self.w, self.h = PLACE[name]
        self.defs = []
        self.body = []
        self.ids = 0

    def uid(self, stem):
        self.ids += 1
        return f"{stem}{self.ids}"

    def add(self, s):
        self.body.append(s)

    def clip(self, d, transform=None):
        cid = self.uid("clip")
        tr = f' transform="{transform}"' if transform else ""
        self.defs.append(f'<clipPath id="{cid}"><path d="{d}"{tr}/></clipPath>')
        return cid

    def vgrad(self, top, bottom, y0, y1, stops=None):
        gid = self.uid("grad")
        self.defs.append(
            f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="0" y1="{fmt(y0)}" '
            f'x2="0" y2="{fmt(y1)}"><stop offset="0" stop-color="{top}"/>'
            f'<stop offset="1" stop-color="{bottom}"/></linearGradient>')
        return f"url(#{gid})"

    def hair_fill(self):
        # One ombre for all hair layers, in design coordinates, so the front
        # hair, the back hair and the bunches agree at the same height.
        return self.vgrad(COL["hairTop"], COL["hairTip"], 60, 360)

    def svg(self):
        style = (
            f".ol{{fill:none;stroke:{INK};stroke-width:{OUTLINE};stroke-linejoin:round;stroke-linecap:round}}"
            f".il{{fill:none;stroke:{INK};stroke-width:{INNER};stroke-linejoin:round;stroke-linecap:round}}"
            f".fl{{stroke:{INK};stroke-width:{OUTLINE};stroke-linejoin:round;stroke-linecap:round}}"
        )
        return (
            f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.w}" height="{self.h}" '
            f'viewBox="{fmt(self.x)} {fmt(self.y)} {self.w} {self.h}">\n'
            f"<defs><style>{style}</style>\n" + "\n".join(self.defs) + "\n</defs>\n"
            + "\n".join(self.body) + "\n</svg>\n")

    # -- materials ----------------------------------------------------------
    def material(self, d, base, shadow, shade_offset=(7, 6), shadow_alpha=1.0,
                 extra=None, outline=True, extra_shadow=None):
        """Flat cel-shaded shape: shadow everywhere, then the base colour
        shifted towards the light (clipped to the shape) so a crescent of
        shadow remains on the side away from the light. `extra` is SVG drawn
        inside the clip (highlights, strand lines); the outline goes on top."""
        cid = self.clip(d)
        dx, dy = shade_offset
        parts = [f'<path d="{d}" fill="{base}"/>', f'<g clip-path="url(#{cid})">']
        parts.append(f'<path d="{d}" fill="{shadow}" fill-opacity="{shadow_alpha}"/>')
        if dx or dy:
            parts.append(f'<path d="{d}" fill="{base}" transform="translate({fmt(-dx)},{fmt(-dy)})"/>')
        else:
            parts.append(f'<path d="{d}" fill="{base}"/>')
        if extra_shadow:
            parts.append(extra_shadow)
        if extra:
            parts.append(extra)
        parts.append("</g>")
        if outline:
            parts.append(f'<path d="{d}" class="ol"/>')
        self.add("<g>" + "".join(parts) + "</g>")


def write_layer(doc, out_dir):
    with open(os.path.join(out_dir, doc.name + ".svg"), "w") as f:
        f.write(doc.svg())


# ----------------------------------------------------------------------------
# Hair pieces shared by the layers
# ----------------------------------------------------------------------------
def hair_shadow_fill(doc, d, offset):
    """The violet shadow crescent of a hair shape: shape minus itself moved
    towards the light."""
    return (f'<path d="{d}" fill="{COL["hairShadow"]}" fill-opacity="{HAIR_SHADOW_ALPHA}"/>'
            f'<path d="{d}" fill="{doc.hair_fill()}" transform="translate({fmt(-offset[0])},{fmt(-offset[1])})"/>')


def catmull_sample(points, per_seg=10):
    """Points along an open Catmull-Rom curve through `points`."""
    P = [(p[0], p[1]) for p in points]
    out = []
    for i in range(len(P) - 1):
        p0, p1, p2, p3 = P[max(i - 1, 0)], P[i], P[i + 1], P[min(i + 2, len(P) - 1)]
        for k in range(per_seg):
            t = k / per_seg
            t2, t3 = t * t, t * t * t
            out.append(tuple(0.5 * (2 * p1[j] + (-p0[j] + p2[j]) * t + (2 * p0[j] - 5 * p1[j] + 4 * p2[j] - p3[j]) * t2
                                    + (-p0[j] + 3 * p1[j] - 3 * p2[j] + p3[j]) * t3) for j in range(2)))
    out.append(P[-1])
    return out


def taper_d(points, width, profile=lambda t: math.sin(math.pi * t) ** 0.7):
    """A hand-inked line: a filled outline whose width follows `profile`
    (0..1 along the line), thin at both ends by default."""
    q = catmull_sample(points)
    n = len(q)
    left, right = [], []
    for i, (x, y) in enumerate(q):
        a, b = q[max(i - 1, 0)], q[min(i + 1, n - 1)]
        tx, ty = b[0] - a[0], b[1] - a[1]
        ln = math.hypot(tx, ty) or 1.0
        half = max(width * profile(i / (n - 1)), 0.25) / 2
        left.append((x - ty / ln * half, y + tx / ln * half))
        right.append((x + ty / ln * half, y - tx / ln * half))
    return "M" + " L".join(pt(p) for p in left + right[::-1]) + " Z"


def hair_shape(doc, d, offset=(6, 5), strands=(), sheen=None, extra_shadow=""):
    cid = doc.clip(d)
    fill = doc.hair_fill()
    parts = [f'<path d="{d}" fill="{fill}"/>', f'<g clip-path="url(#{cid})">',
             hair_shadow_fill(doc, d, offset)]
    if extra_shadow:
        parts.append(extra_shadow)
    if sheen:
        parts.append(f'<path d="{sheen}" fill="{COL["hairSheen"]}" fill-opacity="0.92"/>')
    for s in strands:
        parts.append(f'<path d="{taper_d(s, STRAND_WIDTH)}" fill="{INK}"/>')
    parts.append("</g>")
    parts.append(f'<path d="{d}" class="ol"/>')
    doc.add("<g>" + "".join(parts) + "</g>")


def sheen_band(cx, cy, rx, ry, a0, a1, thick, teeth, tooth):
    """A zigzag 'ring' of sheen along an elliptic arc from angle a0 to a1
    (degrees, 0 = right, 90 = down): the classic glossy hair band."""
    outer, inner = [], []
    n = teeth * 2
    for i in range(n + 1):
        t = a0 + (a1 - a0) * i / n
        r = math.radians(t)
        ox, oy = cx + rx * math.cos(r), cy + ry * math.sin(r)
        # taper the band towards both ends
        k = math.sin(math.pi * i / n) ** 0.7
        th = thick * k
        ix, iy = cx + (rx - 0) * math.cos(r), cy + (ry + th) * math.sin(r)
        jag = tooth * k * (1 if i % 2 else 0.2)
        outer.append((ox, oy - jag * 0.6))
        inner.append((ix, iy + th * 0.15 + jag))
    d = "M" + " L".join(pt(p) for p in outer) + " L" + " L".join(pt(p) for p in reversed(inner)) + " Z"
    return d


def scallop_d(rx, ry, bumps, depth):
    """A ruffled ellipse around the origin (a scrunchie's outline)."""
    pts = []
    n = bumps * 2
    for i in range(n):
        a = 2 * math.pi * i / n
        k = 1.0 if i % 2 == 0 else 1.0 - depth
        pts.append((rx * k * math.cos(a), ry * k * math.sin(a)))
    return smooth(pts, tension=0.9)


def hair_tie(doc, cx, cy, angle_deg, charm_side):
    """Hair tie drawn at a bunch's hinge: a ruffled scrunchie around the bunch
    and a star charm on its outer side."""
    band = scallop_d(8.5, 15.5, 7, 0.13)
    g = [f'<g transform="translate({fmt(cx)},{fmt(cy)}) rotate({fmt(angle_deg)})">']
    cid = doc.clip(band)
    g.append(f'<path d="{band}" fill="{COL["tie"]}"/>')
    g.append(f'<g clip-path="url(#{cid})"><path d="{band}" fill="{COL["tieShadow"]}"/>'
             f'<path d="{band}" fill="{COL["tie"]}" transform="translate(-3,-2.5)"/>'
             f'<path d="M-3.5,-9 Q-5,0 -3.5,8" fill="none" stroke="{COL["tieLight"]}" stroke-width="2.4" stroke-linecap="round"/></g>')
    g.append(f'<path d="{band}" class="ol"/>')
    g.append('<path d="M1,-12 Q3,0 1,12 M-4,-13 l1.5,3 M-4,13 l1.5,-3" class="il" stroke-opacity="0.55"/>')
    g.append("</g>")
    doc.add("".join(g))
    doc.add(star_charm(doc, cx + charm_side * 9, cy - 8, 6.8, angle_deg * 0.4))


def star_points(cx, cy, r_out, r_in, rot_deg=0, n=5):
    pts = []
    for i in range(2 * n):
        r = r_out if i % 2 == 0 else r_in
        a = math.radians(rot_deg - 90 + i * 180 / n)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def rounded_star(cx, cy, r_out, r_in, rot_deg=0):
    pts = star_points(cx, cy, r_out, r_in, rot_deg)
    tagged = [(p[0], p[1]) + (("c",) if i % 2 == 0 else ()) for i, p in enumerate(pts)]
    # inner points smooth -> soft chubby star; tips kept slightly sharp
    return smooth(tagged, closed=True, tension=0.55)


def star_charm(doc, cx, cy, r, rot):
    d = rounded_star(cx, cy, r, r * 0.55, rot)
    cid = doc.clip(d)
    return (f'<g><path d="{d}" fill="{COL["star"]}"/><g clip-path="url(#{cid})">'
            f'<path d="{d}" fill="{COL["starShadow"]}" transform="translate(1.8,1.8)"/>'
            f'<path d="{d}" fill="{COL["star"]}" transform="translate(-0.6,-0.6)"/>'
            f'<circle cx="{fmt(cx - r * 0.25)}" cy="{fmt(cy - r * 0.3)}" r="{fmt(r * 0.18)}" fill="#FFFFFF"/></g>'
            f'<path d="{d}" class="fl" fill="none" style="stroke-width:2.4"/></g>')


# ----------------------------------------------------------------------------
# tailL: the long hanging bunch, hinged at P2
# ----------------------------------------------------------------------------
def draw_tail_left(out_dir):
    doc = Doc("tailL")
    hx, hy = P2
    outline = [
        (109, 121), (96, 116), (80, 118), (62, 128), (46, 147), (34, 177), (28, 214), (30, 252),
        (37, 288), (45, 318), (49, 342), (52, 358), (70, 374, "c"),
        (64, 362, "c"), (84, 359, "c"),
        (87, 336), (85, 300), (87, 262), (92, 226), (98, 190), (102, 160), (104, 143), (109, 132),
    ]
    d = smooth(outline)
    strands = [
        [(84, 124), (58, 150), (44, 196), (44, 250), (54, 310), (62, 358)],
        [(92, 132), (76, 168), (68, 214), (68, 262), (74, 312), (76, 348)],
        [(96, 140), (90, 180), (86, 220)],
        [(70, 124), (48, 154), (38, 196)],
    ]
    sheen = smooth([(46, 170), (38, 196), (36, 226), (40, 250, "c"), (45, 226), (48, 200), (54, 178)])
    sheen2 = smooth([(58, 176), (54, 198), (55, 218, "c"), (60, 196)])
    hair_shape(doc, d, offset=(9, 3), strands=strands, sheen=sheen + " " + sheen2)
    hair_tie(doc, 85.5, 129, 32, -1)
    write_layer(doc, out_dir)


# ----------------------------------------------------------------------------
# tailR: the shorter bunch flicking outwards, hinged at P3
# ----------------------------------------------------------------------------
def draw_tail_right(out_dir):
    doc = Doc("tailR")
    outline = [
        (263, 121), (278, 116), (294, 118), (312, 128), (325, 145), (333, 170), (333, 196),
        (328, 212), (328, 224), (336, 223, "c"),
        (333, 240), (324, 249), (312, 255, "c"),
        (316, 244), (308, 232), (300, 208), (290, 180), (281, 157), (273, 143), (264, 134),
    ]
    d = smooth(outline)
    strands = [
        [(290, 124), (312, 144), (324, 174), (324, 206), (330, 232)],
        [(282, 132), (298, 158), (308, 190), (314, 222), (318, 246)],
        [(304, 128), (322, 150), (330, 176)],
    ]
    sheen = smooth([(312, 140), (322, 156), (327, 176), (327, 194, "c"), (320, 176), (313, 158)])
    hair_shape(doc, d, offset=(8, 4), strands=strands, sheen=sheen)
    hair_tie(doc, 287.5, 129, -32, 1)
    write_layer(doc, out_dir)


# ----------------------------------------------------------------------------
# hairBack: the hair mass behind the head, with an ahoge on top
# ----------------------------------------------------------------------------
FACE_CX = 186.0


def draw_hair_back(out_dir):
    doc = Doc("hairBack")
    c = FACE_CX
    pts_left = [
        (c, 20), (c - 40, 29), (c - 70, 50), (c - 87, 82), (c - 91, 104),
        (c - 90, 118), (c - 88, 132), (c - 90, 150), (c - 93, 170), (c - 96, 186, "c"), (c - 84, 178),
        (c - 76, 188, "c"), (c - 64, 176), (c - 50, 184, "c"),
    ]
    # symmetric back mass, bottom hidden behind the face
    right = [(2 * c - p[0], p[1]) + tuple(p[2:]) for p in reversed(pts_left[1:])]
    pts = pts_left + [(c, 176)] + right
    d = smooth(pts)
    ahoge = smooth([(c - 6, 38), (c - 9, 22), (c - 2, 12), (c + 12, 8), (c + 27, 11, "c"), (c + 12, 14), (c + 4, 21),
                    (c + 6, 38)])
    strands = [
        [(c - 84, 44), (c - 98, 70), (c - 99, 92)],
        [(c + 84, 44), (c + 98, 70), (c + 99, 92)],
    ]
    inner_shadow = (f'<path d="{smooth([(c - 90, 120), (c, 96), (c + 90, 120), (c + 96, 190), (c - 96, 190)])}" '
                    f'fill="{COL["hairShadow"]}" fill-opacity="{HAIR_SHADOW_ALPHA}"/>')
    hair_shape(doc, ahoge, offset=(3, 3))
    hair_shape(doc, d, offset=(5, 4), strands=strands, extra_shadow=inner_shadow)
    write_layer(doc, out_dir)


# ----------------------------------------------------------------------------
# headFront: neck, face (no eyes, no mouth), front hair with bangs
# ----------------------------------------------------------------------------
NECK_L, NECK_R = 174.5, 199.5
NECK_BOTTOM = 240.0


def face_path():
    c = FACE_CX
    return smooth([
        (c, 70), (c + 48, 78), (c + 64, 110), (c + 66, 146), (c + 62, 178), (c + 50, 202),
        (c + 28, 218), (c, 225), (c - 28, 218), (c - 50, 202), (c - 62, 178), (c - 66, 146),
        (c - 64, 110), (c - 48, 78),
    ])


def front_hair_path():
    c = FACE_CX
    outer = [
        (113, 240, "c"), (104, 206), (100.5, 166), (100.5, 128), (104.5, 92), (120, 60), (148, 36),
        (c, 25), (224, 33), (252, 56), (266, 90), (270, 128), (269.5, 168), (266, 206), (259, 240, "c"),
    ]
    d = smooth(outer, closed=False)
    # right side lock's inner edge and the bangs, right to left, as bent segments
    segs = [
        ((254, 208), -6), ((247, 170), -3), ((244, 140), -1),
        ((238, 144), 0),          # small temple tuft tip
        ((232, 120), 4),
        ((218, 139), -5),         # tip over the right eye
        ((206, 116), 4),
        ((194, 145), -5),         # tip between the eyes
        ((186, 112), 3),
        ((176, 144), -4),
        ((166, 116), 4),
        ((153, 138), -5),         # tip over the left eye
        ((142, 118), 4),
        ((132, 142), -3),
        ((128, 140), 0),
        ((124, 170), -1), ((119, 208), -3), ((113, 240), -6),
    ]
    parts = [d]
    cur = (259, 240)
    for p, b in segs:
        if b == 0:
            parts.append(f"L{pt(p)}")
        else:
            parts.append(f"Q{pt(qbend(cur, p, b))} {pt(p)}")
        cur = p
    parts.append("Z")
    return " ".join(parts)


def draw_head_front(out_dir):
    doc = Doc("headFront")
    c = FACE_CX
    # neck: flat bottom edge without outline, it continues in bodyLow
    neck = (f"M{fmt(NECK_L)},190 L{fmt(NECK_L)},{fmt(NECK_BOTTOM - 4)} "
            f"Q{fmt(c)},{fmt(NECK_BOTTOM + 6)} {fmt(NECK_R)},{fmt(NECK_BOTTOM - 4)} L{fmt(NECK_R)},190 Z")
    ncid = doc.clip(neck)
    face = face_path()
    doc.add(f'<g><path d="{neck}" fill="{COL["skin"]}"/>'
            f'<g clip-path="url(#{ncid})"><path d="{face}" fill="{COL["skinShadow"]}" transform="translate(2,12)"/></g>'
            f'<path d="M{fmt(NECK_L)},190 L{fmt(NECK_L)},{fmt(NECK_BOTTOM - 4)}" class="ol"/>'
            f'<path d="M{fmt(NECK_R)},190 L{fmt(NECK_R)},{fmt(NECK_BOTTOM - 4)}" class="ol"/></g>')
    # face with the hair's cast shadow on the forehead and temples
    hair = front_hair_path()
    fcid = doc.clip(face)
    doc.add(f'<g><path d="{face}" fill="{COL["skin"]}"/><g clip-path="url(#{fcid})">'
            f'<path d="{hair}" fill="{COL["skinShadow"]}" transform="translate(3,8)"/></g>'
            f'<path d="{face}" class="ol"/></g>')
    # a tiny nose: the only feature of the face that no overlay replaces
    doc.add(f'<path d="M{fmt(c + 0.5)},179.5 q1.6,2.2 3,2.6" fill="none" stroke="{COL["noseLine"]}" stroke-width="1.7" stroke-linecap="round"/>')
    # front hair
    strands = [
        [(150, 50), (141, 82), (140, 104), (142, 117)],
        [(172, 42), (167, 80), (166, 114)],
        [(188, 38), (186, 72), (186, 110)],
        [(205, 42), (206, 78), (206, 114)],
        [(222, 48), (230, 82), (232, 118)],
        [(128, 66), (116, 96), (111, 126)],
        [(246, 64), (257, 94), (261, 124)],
        [(108, 150), (110, 190), (113, 226)],
        [(264, 150), (262, 190), (259, 226)],
    ]
    sheen = sheen_band(c - 2, 114, 78, 56, 203, 337, 10, 8, 5)
    hair_shape(doc, hair, offset=(6, 6), strands=strands, sheen=sheen)
    # star clip in the bangs, the mascot's accessory
    doc.add(star_charm(doc, 238, 100, 11, 12))
    write_layer(doc, out_dir)


# ----------------------------------------------------------------------------
# bodyLow: hoodie with the hood behind the neck, strings and a chest motif
# ----------------------------------------------------------------------------
BODY_CX = 187.0
BODY_BOTTOM_EXT = 450  # shapes run past the layer's bottom so no edge shows there


def draw_body_low(out_dir):
    doc = Doc("bodyLow")
    c = BODY_CX
    hood_fill, hood_sh = COL["hood"], COL["hoodShadow"]
    # hood lying behind the neck
    hood = smooth([(c - 46, 240), (c - 38, 226), (c - 20, 222), (c, 221), (c + 20, 222), (c + 38, 226),
                   (c + 46, 240), (c + 48, 258), (c, 268), (c - 48, 258)])
    lining = smooth([(c - 31, 238), (c - 24, 229), (c, 227), (c + 24, 229), (c + 31, 238), (c + 27, 250),
                     (c, 255), (c - 27, 250)])
    doc.material(hood, hood_fill, hood_sh, shade_offset=(5, 4),
                 extra=f'<path d="{lining}" fill="{hood_sh}"/><path d="{lining}" class="il"/>')
    # neck continues under the collar
    doc.add(f'<g><path d="M{fmt(NECK_L)},216 L{fmt(NECK_R)},216 L{fmt(NECK_R)},262 L{fmt(NECK_L)},262 Z" fill="{COL["skin"]}"/>'
            f'<path d="M{fmt(NECK_L)},216 L{fmt(NECK_L)},262 M{fmt(NECK_R)},216 L{fmt(NECK_R)},262" class="ol"/></g>')
    # torso
    L, R, B = 120.0, 254.0, BODY_BOTTOM_EXT
    torso = (f"M{fmt(c - 17)},248 Q{fmt(c)},262 {fmt(c + 17)},248 "
             f"C{fmt(c + 34)},252 {fmt(c + 52)},256 {fmt(R - 10)},266 "
             f"C{fmt(R - 2)},276 {fmt(R)},300 {fmt(R)},330 L{fmt(R)},{B} L{fmt(L)},{B} L{fmt(L)},330 "
             f"C{fmt(L)},300 {fmt(L + 2)},276 {fmt(L + 10)},266 "
             f"C{fmt(c - 52)},256 {fmt(c - 34)},252 {fmt(c - 17)},248 Z")
    under_head = f'<path d="{ellipse_d(c + 3, 257, 30, 8)}" fill="{hood_sh}"/>'
    # kangaroo pocket: straight top, slanted hand openings, sides running
    # straight down past the layer's bottom (the rig repeats the last row)
    pocket = (f"M{fmt(c - 44)},{B} L{fmt(c - 44)},404 L{fmt(c - 28)},372 "
              f"Q{fmt(c)},369 {fmt(c + 28)},372 L{fmt(c + 44)},404 L{fmt(c + 44)},{B}")
    pocket_shadow = (f'<path d="M{fmt(c - 28)},372 Q{fmt(c)},369 {fmt(c + 28)},372 L{fmt(c + 29)},377 '
                     f'Q{fmt(c)},374 {fmt(c - 29)},377 Z M{fmt(c + 28)},372 L{fmt(c + 44)},404 L{fmt(c + 37)},404 L{fmt(c + 26)},382 Z '
                     f'M{fmt(c - 28)},372 L{fmt(c - 44)},404 L{fmt(c - 40)},404 L{fmt(c - 27)},379 Z" fill="{hood_sh}"/>')
    rib = f'<path d="M{fmt(c - 17)},248 Q{fmt(c)},262 {fmt(c + 17)},248 M{fmt(c - 20)},253 Q{fmt(c)},268 {fmt(c + 20)},253" class="il"/>'
    # chest motif: a small heart crossed by a pitch wave
    mx, my = c + 1, 322
    heart = (f"M{fmt(mx)},{fmt(my + 9)} C{fmt(mx - 6)},{fmt(my + 4)} {fmt(mx - 12)},{fmt(my)} {fmt(mx - 12)},{fmt(my - 5)} "
             f"C{fmt(mx - 12)},{fmt(my - 11)} {fmt(mx - 4)},{fmt(my - 13)} {fmt(mx)},{fmt(my - 6)} "
             f"C{fmt(mx + 4)},{fmt(my - 13)} {fmt(mx + 12)},{fmt(my - 11)} {fmt(mx + 12)},{fmt(my - 5)} "
             f"C{fmt(mx + 12)},{fmt(my)} {fmt(mx + 6)},{fmt(my + 4)} {fmt(mx)},{fmt(my + 9)} Z")
    wave = f"M{fmt(mx - 15)},{fmt(my - 1)} q4,-6 8,0 t8,0 t8,0 t7,0"
    light = (f'<path d="M{fmt(L + 8)},300 C{fmt(L + 8)},284 {fmt(L + 14)},274 {fmt(L + 24)},268" fill="none" '
             f'stroke="{COL["hoodLight"]}" stroke-width="5" stroke-linecap="round"/>')
    doc.material(torso, hood_fill, hood_sh, shade_offset=(12, 0),
                 extra=under_head + pocket_shadow + f'<path d="{pocket}" class="il"/>' + rib + light)
    doc.add(f'<g><path d="{heart}" fill="{COL["cream"]}" class="fl" style="stroke-width:2.2"/>'
            f'<path d="{wave}" fill="none" stroke="{COL["hoodShadow"]}" stroke-width="2.2" stroke-linecap="round"/></g>')
    # arms (sleeves), hands peeking out of the cuffs
    for side in (-1, 1):
        sleeve_pts = [(c - 52, 258), (c - 66, 266), (c - 80, 290), (c - 92, 330), (c - 98, 362),
                      (c - 80, 368), (c - 64, 362), (c - 60, 330), (c - 56, 296), (c - 50, 276)]
        if side == 1:
            sleeve_pts = mirror_pts(sleeve_pts, c)
        sleeve = smooth(sleeve_pts)
        cuff_pts = [(c - 100, 358), (c - 62, 356), (c - 60, 378), (c - 102, 380)]
        hand_c = (c - 82, 388)
        if side == 1:
            cuff_pts = mirror_pts(cuff_pts, c)
            hand_c = (2 * c - hand_c[0], hand_c[1])
        cuff = smooth([cuff_pts[0], ((cuff_pts[0][0] + cuff_pts[1][0]) / 2, cuff_pts[0][1] - 2), cuff_pts[1],
                       cuff_pts[2], ((cuff_pts[2][0] + cuff_pts[3][0]) / 2, cuff_pts[2][1] + 3), cuff_pts[3]], tension=0.5)
        # a small mitten hand with its thumb towards the body
        inward = -side
        hx_, hy_ = hand_c
        hand_pts = [(hx_ - 11, hy_ - 8), (hx_ + 11, hy_ - 8), (hx_ + 13, hy_ - 1), (hx_ + 9, hy_ + 3),
                    (hx_ + 6, hy_ + 9), (hx_ - 2, hy_ + 11), (hx_ - 10, hy_ + 6), (hx_ - 12, hy_ - 1)]
        if inward == -1:
            hand_pts = mirror_pts(hand_pts, hx_)
        hand = smooth(hand_pts)
        hcid = doc.clip(hand)
        doc.add(f'<g><path d="{hand}" fill="{COL["skin"]}"/><g clip-path="url(#{hcid})">'
                f'<path d="{hand}" fill="{COL["skinShadow"]}" transform="translate(0,-5)"/></g>'
                f'<path d="{hand}" class="ol"/></g>')
        fold = smooth([(c - 84, 300), (c - 76, 312), (c - 72, 326)], closed=False)
        if side == 1:
            fold = smooth(mirror_pts([(c - 84, 300), (c - 76, 312), (c - 72, 326)], c), closed=False)
        sleeve_light = "" if side == 1 else (
            f'<path d="M{fmt(c - 86)},304 C{fmt(c - 82)},288 {fmt(c - 74)},276 {fmt(c - 64)},268" fill="none" '
            f'stroke="{COL["hoodLight"]}" stroke-width="4.5" stroke-linecap="round"/>')
        doc.material(sleeve, hood_fill, hood_sh, shade_offset=(8 if side == -1 else 10, 2),
                     extra=sleeve_light + f'<path d="{fold}" class="il"/>')
        ribs = "".join(
            f'<path d="M{fmt(cuff_pts[0][0] + (cuff_pts[1][0] - cuff_pts[0][0]) * t)},{fmt(cuff_pts[0][1] + 3)} '
            f'L{fmt(cuff_pts[3][0] + (cuff_pts[2][0] - cuff_pts[3][0]) * t)},{fmt(cuff_pts[3][1] - 3)}" class="il" stroke-opacity="0.45"/>'
            for t in (0.25, 0.5, 0.75))
        doc.material(cuff, hood_fill, hood_sh, shade_offset=(6, 3), extra=ribs)
    # drawstrings with eyelets and tips
    for x0, x1, y1, bend in ((c - 9, c - 13, 306, -4), (c + 9, c + 12, 298, 4)):
        string = f"M{fmt(x0)},256 Q{fmt((x0 + x1) / 2 + bend)},{fmt((256 + y1) / 2)} {fmt(x1)},{fmt(y1)}"
        doc.add(f'<path d="{string}" fill="none" stroke="{INK}" stroke-width="6.4" stroke-linecap="round"/>'
                f'<path d="{string}" fill="none" stroke="{COL["cream"]}" stroke-width="3.2" stroke-linecap="round"/>'
                f'<rect x="{fmt(x1 - 3.2)}" y="{fmt(y1 - 1)}" width="6.4" height="10" rx="2.6" fill="{COL["hoodShadow"]}" '
                f'class="fl" style="stroke-width:2"/>'
                f'<circle cx="{fmt(x0)}" cy="256" r="3.3" fill="{COL["cream"]}" class="fl" style="stroke-width:2"/>')
    write_layer(doc, out_dir)


# ----------------------------------------------------------------------------
# Expression overlays: complete eyes, brows, mouth and blush
# ----------------------------------------------------------------------------
EYE_L = (152.0, 157.0)
EYE_R = (220.0, 157.0)
MOUTH = (186.0, 196.0)
BROW_WIDTH = 4.4
BLUSH_L = (139.0, 184.0)
BLUSH_R = (233.0, 184.0)


class Face:
    def __init__(self, name):
        self.doc = Doc(name)
        self.doc.add("<!-- eyes, brows, mouth and blush only -->")

    def add(self, s):
        self.doc.add(s)

    # -- pieces ----------------------------------------------------------------
    def blush(self, strength=0.75, lines=True, dy=0.0):
        for bx, by in (BLUSH_L, BLUSH_R):
            by += dy
            self.add(f'<ellipse cx="{fmt(bx)}" cy="{fmt(by)}" rx="12" ry="6.2" fill="{COL["blush"]}" fill-opacity="{strength}"/>')
            if lines:
                for k in (-5, 0, 5):
                    self.add(f'<path d="M{fmt(bx + k + 1.8)},{fmt(by - 2.6)} L{fmt(bx + k - 1.2)},{fmt(by + 2.6)}" '
                             f'stroke="{COL["blushLine"]}" stroke-width="1.5" stroke-linecap="round"/>')

    def brow(self, p0, pm, p1, width=BROW_WIDTH):
        """A tapered brow, thick at the inner end (p0). A thin light halo keeps
        it apart from the strand lines of the bangs it is drawn over."""
        c = ((8 * pm[0] - p0[0] - p1[0]) / 6, (8 * pm[1] - p0[1] - p1[1]) / 6)
        n = 12
        left, right = [], []
        for i in range(n + 1):
            t = i / n
            x = (1 - t) ** 2 * p0[0] + 2 * (1 - t) * t * c[0] + t * t * p1[0]
            y = (1 - t) ** 2 * p0[1] + 2 * (1 - t) * t * c[1] + t * t * p1[1]
            tx = 2 * (1 - t) * (c[0] - p0[0]) + 2 * t * (p1[0] - c[0])
            ty = 2 * (1 - t) * (c[1] - p0[1]) + 2 * t * (p1[1] - c[1])
            ln = math.hypot(tx, ty) or 1.0
            half = width * (1.0 - 0.62 * t) / 2
            left.append((x - ty / ln * half, y + tx / ln * half))
            right.append((x + ty / ln * half, y - tx / ln * half))
        d = "M" + " L".join(pt(q) for q in left + right[::-1]) + " Z"
        self.add(f'<path d="{d}" fill="none" stroke="{COL["hairSheen"]}" stroke-opacity="0.8" stroke-width="2.6" stroke-linejoin="round"/>'
                 f'<path d="{d}" fill="{INK}" stroke="{INK}" stroke-width="0.8" stroke-linejoin="round"/>')

    def brows(self, inner_dy=0.0, outer_dy=0.0, arch=-3.0, lift=0.0, each=None):
        """Brows above the eyes; negative dy lifts. `each` overrides per eye."""
        for i, (ex, ey) in enumerate((EYE_L, EYE_R)):
            side = -1 if i == 0 else 1
            idy, ody, ar, lf = inner_dy, outer_dy, arch, lift
            if each:
                idy, ody, ar, lf = each[i]
            y = ey - 27.5 + lf
            pin = (ex - side * 9, y + idy)
            pout = (ex + side * 11, y + 3 + ody)
            pm = ((pin[0] + pout[0]) / 2, (pin[1] + pout[1]) / 2 + ar)
            self.brow(pin, pm, pout)

    def open_eye(self, center, side, top=(-14.0, -17.0, -13.0), bottom=17.0, hw=15.0,
                 iris=(12.0, 15.5), iris_off=(0.0, 2.0), pupil=(5.0, 7.0), sparkle=False,
                 lash=4.2, lower=True, shine="normal", lid=None):
        """An open eye. top = upper lid height at (outer, middle, inner) corner
        relative to the centre; bottom = depth of the lower lid at the middle.
        `lid` optionally lowers the upper lid: (outer, middle, inner) replacing
        `top`, drawn as a heavy lid line."""
        d, cid = self.eye_white(center, side, top if lid is None else lid, bottom, hw)
        cx, cy = center
        ix, iy = cx + iris_off[0], cy + iris_off[1]
        grad = self.doc.vgrad(COL["irisTop"], COL["irisBottom"], iy - iris[1], iy + iris[1])
        inner = [f'<path d="{d}" fill="{COL["eyeWhite"]}"/>', f'<g clip-path="url(#{cid})">',
                 f'<ellipse cx="{fmt(ix)}" cy="{fmt(iy)}" rx="{fmt(iris[0])}" ry="{fmt(iris[1])}" fill="{grad}"/>',
                 # lower glow of the iris
                 f'<ellipse cx="{fmt(ix)}" cy="{fmt(iy + iris[1] * 0.45)}" rx="{fmt(iris[0] * 0.7)}" ry="{fmt(iris[1] * 0.38)}" '
                 f'fill="{COL["irisGlow"]}" fill-opacity="0.55"/>',
                 f'<ellipse cx="{fmt(ix)}" cy="{fmt(iy + pupil[1] * 0.25)}" rx="{fmt(pupil[0])}" ry="{fmt(pupil[1])}" fill="{COL["pupil"]}"/>',
                 f'<ellipse cx="{fmt(ix)}" cy="{fmt(iy)}" rx="{fmt(iris[0])}" ry="{fmt(iris[1])}" fill="none" stroke="{INK}" stroke-width="1.6"/>',
                 # lid shadow on the eyeball and iris
                 f'<path d="{self.lid_shadow(center, side, top if lid is None else lid, hw)}" fill="{COL["irisShadow"]}" fill-opacity="0.42"/>',
                 ]
        inner.append(self.catchlights(ix, iy, iris, sparkle, shine))
        inner.append("</g>")
        self.add("<g>" + "".join(inner) + "</g>")
        # thin outline of the eyeball, then heavy upper lash
        self.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="1.4"/>')
        self.upper_lash(center, side, top if lid is None else lid, hw, lash, heavy=lid is not None)
        if lower:
            self.lower_lash(center, side, bottom, hw)

    def eye_white(self, center, side, top, bottom, hw):
        cx, cy = center
        xo, xi = cx + side * hw, cx - side * hw
        yo, ym, yi = cy + top[0], cy + top[1], cy + top[2]
        # cubic through the middle point: controls share y solving B(0.5) = ym
        cyc = (ym - (yo + yi) / 8) / 0.75
        c1 = (xo - side * hw * 0.15, cyc)
        c2 = (xi + side * hw * 0.15, cyc)
        yb = cy + bottom
        cyb = (yb - (yo + yi) / 8) / 0.75
        b1 = (xi + side * hw * 0.05, cyb)
        b2 = (xo - side * hw * 0.05, cyb)
        d = f"M{pt((xo, yo))} C{pt(c1)} {pt(c2)} {pt((xi, yi))} C{pt(b1)} {pt(b2)} {pt((xo, yo))} Z"
        return d, self.doc.clip(d)

    def lid_shadow(self, center, side, top, hw):
        cx, cy = center
        xo, xi = cx + side * (hw + 2), cx - side * (hw + 2)
        yo, ym, yi = cy + top[0], cy + top[1], cy + top[2]
        cyc = (ym - (yo + yi) / 8) / 0.75
        c1 = (xo - side * hw * 0.15, cyc)
        c2 = (xi + side * hw * 0.15, cyc)
        drop = 6.0
        cyd = (ym + drop - (yo + yi + 2 * drop) / 8) / 0.75
        return (f"M{pt((xo, yo - 4))} L{pt((xo, yo))} C{pt(c1)} {pt(c2)} {pt((xi, yi))} L{pt((xi, yi - 4))} L{pt((xi, yi + drop))} "
                f"C{pt((xi + side * hw * 0.15, cyd))} {pt((xo - side * hw * 0.15, cyd))} {pt((xo, yo + drop))} Z")

    def upper_lash(self, center, side, top, hw, width, heavy=False):
        cx, cy = center
        xo, xi = cx + side * (hw + 1.5), cx - side * (hw - 1)
        yo, ym, yi = cy + top[0], cy + top[1], cy + top[2]
        cyc = (ym - (yo + yi) / 8) / 0.75
        c1 = (xo - side * hw * 0.15, cyc)
        c2 = (xi + side * hw * 0.15, cyc)
        d = f"M{pt((xo, yo))} C{pt(c1)} {pt(c2)} {pt((xi, yi + 1))}"
        self.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="{fmt(width)}" stroke-linecap="round"/>')
        # outer flick: two little lashes sweeping outwards
        f1 = f"M{pt((xo - side * 2, yo + 0.5))} Q{pt((xo + side * 4, yo - 1))} {pt((xo + side * 7, yo - 5))}"
        f2 = f"M{pt((xo - side * 3, yo + 2))} Q{pt((xo + side * 3, yo + 2.5))} {pt((xo + side * 7, yo + 0.5))}"
        self.add(f'<path d="{f1}" fill="none" stroke="{INK}" stroke-width="2.6" stroke-linecap="round"/>'
                 f'<path d="{f2}" fill="none" stroke="{INK}" stroke-width="2" stroke-linecap="round"/>')
        if heavy:
            # the eyelid crease above a lowered lid
            d2 = f"M{pt((xo - side * 1, yo - 5))} C{pt((c1[0], c1[1] - 4))} {pt((c2[0], c2[1] - 4))} {pt((xi + side * 3, yi - 4))}"
            self.add(f'<path d="{d2}" fill="none" stroke="{INK}" stroke-width="1.6" stroke-linecap="round"/>')

    def lower_lash(self, center, side, bottom, hw):
        cx, cy = center
        yb = cy + bottom
        d = f"M{pt((cx + side * (hw - 3), cy + bottom * 0.55))} Q{pt((cx + side * 6, yb + 1.5))} {pt((cx - side * 3, yb + 0.6))}"
        self.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="1.8" stroke-linecap="round"/>')

    def catchlights(self, ix, iy, iris, sparkle, shine):
        rx, ry = iris
        big = (ix - rx * 0.38, iy - ry * 0.38)
        small = (ix + rx * 0.42, iy + ry * 0.42)
        if sparkle:
            s1 = self.sparkle_d(big[0], big[1] + 1, 7.5)
            s2 = self.sparkle_d(small[0], small[1], 3.6)
            return (f'<path d="{s1}" fill="#FFFFFF"/><path d="{s2}" fill="#FFFFFF"/>'
                    f'<circle cx="{fmt(ix + rx * 0.35)}" cy="{fmt(iy - ry * 0.45)}" r="1.6" fill="#FFFFFF"/>')
        if shine == "teary":
            return (f'<ellipse cx="{fmt(big[0])}" cy="{fmt(big[1])}" rx="5.2" ry="6.2" fill="#FFFFFF"/>'
                    f'<circle cx="{fmt(small[0])}" cy="{fmt(small[1])}" r="2.6" fill="#FFFFFF"/>'
                    f'<path d="M{fmt(ix - rx * 0.7)},{fmt(iy + ry * 0.5)} Q{fmt(ix)},{fmt(iy + ry * 0.85)} {fmt(ix + rx * 0.7)},{fmt(iy + ry * 0.5)}" '
                    f'fill="none" stroke="#FFFFFF" stroke-width="1.6" stroke-linecap="round" stroke-opacity="0.9"/>')
        if shine == "small":
            return (f'<circle cx="{fmt(big[0] + 1)}" cy="{fmt(big[1] + 1)}" r="3" fill="#FFFFFF"/>'
                    f'<circle cx="{fmt(small[0])}" cy="{fmt(small[1])}" r="1.5" fill="#FFFFFF"/>')
        return (f'<ellipse cx="{fmt(big[0])}" cy="{fmt(big[1])}" rx="4.4" ry="5.4" fill="#FFFFFF"/>'
                f'<circle cx="{fmt(small[0])}" cy="{fmt(small[1])}" r="2.1" fill="#FFFFFF"/>')

    @staticmethod
    def sparkle_d(cx, cy, r):
        k = r * 0.22
        return (f"M{fmt(cx)},{fmt(cy - r)} Q{fmt(cx + k)},{fmt(cy - k)} {fmt(cx + r)},{fmt(cy)} "
                f"Q{fmt(cx + k)},{fmt(cy + k)} {fmt(cx)},{fmt(cy + r)} Q{fmt(cx - k)},{fmt(cy + k)} {fmt(cx - r)},{fmt(cy)} "
                f"Q{fmt(cx - k)},{fmt(cy - k)} {fmt(cx)},{fmt(cy - r)} Z")

    def closed_eye(self, center, side, sag=6.0, hw=15.0, dy=2.0, happy=False):
        """Closed eye: a lid line sagging downwards (relaxed, also for blinks
        and sleep), or an upward arc when happy."""
        cx, cy = center
        cy += dy
        xo, xi = cx + side * (hw + 1), cx - side * (hw - 1)
        if happy:
            d = f"M{pt((xo, cy + 3))} Q{pt((cx, cy - 2 * sag))} {pt((xi, cy + 3))}"
        else:
            d = f"M{pt((xo, cy - 1))} Q{pt((cx, cy + 2 * sag))} {pt((xi, cy - 1))}"
        self.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="4" stroke-linecap="round"/>')
        if not happy:
            # lashes at the outer corner
            self.add(f'<path d="M{pt((xo - side * 1, cy))} q{fmt(side * 4)},1 {fmt(side * 7)},-2" fill="none" stroke="{INK}" stroke-width="2.4" stroke-linecap="round"/>'
                     f'<path d="M{pt((cx + side * 7, cy + sag * 0.85))} l{fmt(side * 2.5)},4" fill="none" stroke="{INK}" stroke-width="1.8" stroke-linecap="round"/>'
                     f'<path d="M{pt((cx + side * 1, cy + sag * 1.0))} l{fmt(side * 0.8)},4.2" fill="none" stroke="{INK}" stroke-width="1.8" stroke-linecap="round"/>')

    def squeezed_eye(self, center, side, size=11.0):
        """'>' and '<' eyes for laughing: the point faces the nose."""
        cx, cy = center
        tip = (cx - side * size * 0.75, cy + 1)
        a = (cx + side * size * 0.75, cy - size * 0.85)
        b = (cx + side * size * 0.75, cy + size * 0.85)
        d = f"M{pt(a)} Q{pt((cx, cy - size * 0.2))} {pt(tip)} Q{pt((cx, cy + size * 0.3))} {pt(b)}"
        self.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="4.4" stroke-linecap="round" stroke-linejoin="round"/>')

    def smile_line(self, w, depth, dy=0.0, width=2.6, tilt=0.0, ticks=False):
        mx, my = MOUTH[0], MOUTH[1] + dy
        p0, p1 = (mx - w, my - tilt), (mx + w, my + tilt)
        d = f"M{pt(p0)} Q{pt((mx, my + 2 * depth))} {pt(p1)}"
        self.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="{fmt(width)}" stroke-linecap="round"/>')
        if ticks:
            for s, p in ((-1, p0), (1, p1)):
                self.add(f'<path d="M{pt((p[0] - s * 0.5, p[1] + 0.5))} l{fmt(s * 2.2)},-2.4" fill="none" stroke="{INK}" stroke-width="1.8" stroke-linecap="round"/>')

    def open_mouth(self, top_d, bottom_d, teeth=False, tongue=True, clip_extra=""):
        """An open mouth from a closed path; tongue and teeth clipped inside."""
        d = top_d
        cid = self.doc.clip(d)
        mx, my = MOUTH
        parts = [f'<path d="{d}" fill="{COL["mouth"]}"/>', f'<g clip-path="url(#{cid})">']
        if tongue:
            parts.append(f'<path d="{bottom_d}" fill="{COL["tongue"]}"/>')
        if teeth:
            parts.append(f'<rect x="{fmt(mx - 30)}" y="{fmt(my - 20)}" width="60" height="{fmt(teeth + 20)}" fill="{COL["teeth"]}"/>')
        parts.append(clip_extra)
        parts.append("</g>")
        parts.append(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="2.6" stroke-linejoin="round"/>')
        self.add("<g>" + "".join(parts) + "</g>")

    def write(self, out_dir):
        write_layer(self.doc, out_dir)


def eyes_open(f, **kw):
    f.open_eye(EYE_L, -1, **kw)
    f.open_eye(EYE_R, 1, **kw)


def draw_expressions(out_dir):
    mx, my = MOUTH

    # normal: open eyes, small closed smile
    f = Face("ex_normal")
    f.blush(0.6)
    f.brows(arch=-2.5)
    eyes_open(f)
    f.smile_line(7, 2.6)
    f.write(out_dir)

    # smile: the singing face (the rig shows it while she sings): open eyes
    # with lifted lower lids and an open, rounded singing mouth, rounder and
    # larger than the shocked "o" and unlike the wide open smiles of happy
    f = Face("ex_smile")
    f.blush(0.75)
    f.brows(arch=-3, lift=-0.5)
    eyes_open(f, bottom=15.0)
    # (the layer ends at y 208.96: the mouth stays above 207 with its outline)
    sing = (f"M{fmt(mx - 9)},{fmt(my - 3)} Q{fmt(mx)},{fmt(my - 8)} {fmt(mx + 9)},{fmt(my - 3)} "
            f"Q{fmt(mx + 10.5)},{fmt(my + 8.5)} {fmt(mx)},{fmt(my + 9)} Q{fmt(mx - 10.5)},{fmt(my + 8.5)} {fmt(mx - 9)},{fmt(my - 3)} Z")
    f.open_mouth(sing, ellipse_d(mx, my + 9, 6, 3.8))
    f.write(out_dir)

    # smile_2: closed eyes (also used for blinking and sleeping), soft smile
    f = Face("ex_smile_2")
    f.blush(0.6)
    f.brows(arch=-2.5, lift=1)
    f.closed_eye(EYE_L, -1)
    f.closed_eye(EYE_R, 1)
    f.smile_line(7, 2.6)
    f.write(out_dir)

    # delighted: sparkling eyes, open smile
    f = Face("ex_delighted")
    f.blush(0.85)
    f.brows(arch=-3.5, lift=-1.5)
    eyes_open(f, sparkle=True, bottom=16.0)
    top = (f"M{fmt(mx - 13)},{fmt(my - 3)} Q{fmt(mx)},{fmt(my + 1)} {fmt(mx + 13)},{fmt(my - 3)} "
           f"Q{fmt(mx + 11)},{fmt(my + 16)} {fmt(mx)},{fmt(my + 17)} Q{fmt(mx - 11)},{fmt(my + 16)} {fmt(mx - 13)},{fmt(my - 3)} Z")
    f.open_mouth(top, ellipse_d(mx + 1, my + 17, 9, 7))
    f.write(out_dir)

    # laugh: squeezed eyes, big open mouth
    f = Face("ex_laugh")
    f.blush(0.9)
    f.brows(arch=-3, lift=-1)
    f.squeezed_eye((EYE_L[0] + 2, EYE_L[1] + 1), -1)
    f.squeezed_eye((EYE_R[0] - 2, EYE_R[1] + 1), 1)
    top = (f"M{fmt(mx - 18)},{fmt(my - 5)} Q{fmt(mx)},{fmt(my - 1)} {fmt(mx + 18)},{fmt(my - 5)} "
           f"Q{fmt(mx + 16)},{fmt(my + 19)} {fmt(mx)},{fmt(my + 21)} Q{fmt(mx - 16)},{fmt(my + 19)} {fmt(mx - 18)},{fmt(my - 5)} Z")
    f.open_mouth(top, ellipse_d(mx, my + 21, 12, 9), teeth=1.5)
    f.write(out_dir)

    # shocked: wide round eyes, small round mouth, raised brows
    f = Face("ex_shocked")
    f.brows(arch=-5, lift=-12, inner_dy=-2)
    eyes_open(f, top=(-13, -19, -13), bottom=18.0, iris=(8.5, 10.5), iris_off=(0, 0), pupil=(3.2, 4.2), shine="small", lash=3.6)
    f.open_mouth(ellipse_d(mx, my + 4, 6.5, 8), ellipse_d(mx, my + 12, 5, 3))
    # sweat-free shock lines under the eyes
    for ex, side in ((EYE_L[0], -1), (EYE_R[0], 1)):
        for k in (-5, 0, 5):
            f.add(f'<path d="M{fmt(ex + k)},{fmt(EYE_L[1] + 25)} l0,5" stroke="{COL["hoodShadow"]}" stroke-width="1.8" stroke-linecap="round"/>')
    f.write(out_dir)

    # sleepy: half-lidded, drooping brows, tiny open mouth
    f = Face("ex_sleepy")
    f.blush(0.5, lines=False)
    f.brows(inner_dy=-1, outer_dy=3, arch=-1.5, lift=2)
    eyes_open(f, lid=(-1, -2, 0), bottom=15.0, iris_off=(0, 5), lash=4.4, shine="small")
    f.open_mouth(ellipse_d(mx, my + 1, 4.2, 3.4), ellipse_d(mx, my + 5, 3, 2))
    f.write(out_dir)

    # sad: brows raised in the middle, teary eyes, downturned mouth
    f = Face("ex_sad")
    f.blush(0.45, lines=False)
    f.brows(each=[(-6, 5, -1, -1), (-6, 5, -1, -1)])
    eyes_open(f, top=(-11, -16, -14), shine="teary", bottom=16.0)
    f.smile_line(8, -3.0, dy=4)
    tx, ty = EYE_R[0] + 12, EYE_R[1] + 19
    tear = f"M{fmt(tx)},{fmt(ty - 6)} Q{fmt(tx + 4)},{fmt(ty + 1)} {fmt(tx)},{fmt(ty + 3)} Q{fmt(tx - 4)},{fmt(ty + 1)} {fmt(tx)},{fmt(ty - 6)} Z"
    f.add(f'<path d="{tear}" fill="{COL["tear"]}" stroke="{INK}" stroke-width="1.4"/>')
    f.write(out_dir)

    # smug: half-lidded side glance, one brow up, smirk
    f = Face("ex_smug")
    f.blush(0.65)
    f.brows(each=[(1, 1, -1, 2), (-1, -2, -3, -3)])
    eyes_open(f, lid=(-6, -6, -3), bottom=14.0, iris_off=(5, 4), lash=4.4)
    d = f"M{fmt(mx - 10)},{fmt(my + 1)} Q{fmt(mx + 2)},{fmt(my + 5)} {fmt(mx + 12)},{fmt(my - 4)}"
    f.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="2.6" stroke-linecap="round"/>'
          f'<path d="M{fmt(mx + 11)},{fmt(my - 6)} l2.5,3.4" fill="none" stroke="{INK}" stroke-width="1.8" stroke-linecap="round"/>')
    f.write(out_dir)

    # annoyed: flat lids, flat brows pulled down, side glance, wobbly mouth
    f = Face("ex_annoyed")
    f.blush(0.4, lines=False)
    f.brows(inner_dy=4, outer_dy=-2, arch=0, lift=3)
    eyes_open(f, lid=(-5, -5, -4), bottom=15.0, iris_off=(-5, 4), lash=4.4)
    d = f"M{fmt(mx - 9)},{fmt(my + 3)} q3,-3 6,0 t6,0 t6,0"
    f.add(f'<path d="{d}" fill="none" stroke="{INK}" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/>')
    f.write(out_dir)

    # angry: knitted brows, narrowed eyes, shouting mouth, vein mark
    f = Face("ex_angry")
    f.blush(0.55, lines=False)
    for ex, side in ((EYE_L[0], -1), (EYE_R[0], 1)):
        pin = (ex - side * 11, EYE_L[1] - 18)
        pout = (ex + side * 12, EYE_L[1] - 34)
        f.brow(pin, ((pin[0] + pout[0]) / 2, (pin[1] + pout[1]) / 2 + 2), pout, width=5.6)
    eyes_open(f, lid=(-12, -6, 1), bottom=14.0, iris=(11, 14), iris_off=(0, 3), pupil=(3.6, 5.0), lash=4.8, shine="small")
    # gritted teeth with the corners pulled down
    grr = (f"M{fmt(mx - 14)},{fmt(my + 6)} Q{fmt(mx - 12)},{fmt(my - 3)} {fmt(mx)},{fmt(my - 3)} "
           f"Q{fmt(mx + 12)},{fmt(my - 3)} {fmt(mx + 14)},{fmt(my + 6)} Q{fmt(mx)},{fmt(my + 10)} {fmt(mx - 14)},{fmt(my + 6)} Z")
    gcid = f.doc.clip(grr)
    f.add(f'<g><path d="{grr}" fill="{COL["teeth"]}"/><g clip-path="url(#{gcid})">'
          f'<path d="M{fmt(mx - 16)},{fmt(my + 3)} Q{fmt(mx)},{fmt(my + 1)} {fmt(mx + 16)},{fmt(my + 3)}" class="il" style="stroke-width:1.6"/>'
          + "".join(f'<path d="M{fmt(mx + k)},{fmt(my - 4)} L{fmt(mx + k)},{fmt(my + 12)}" class="il" style="stroke-width:1.4"/>' for k in (-7, 0, 7))
          + f'</g><path d="{grr}" fill="none" stroke="{INK}" stroke-width="2.6" stroke-linejoin="round"/></g>')
    vx, vy = 131, 125
    vein = "".join(
        f'<path d="M{fmt(vx + sx * 2.2)},{fmt(vy + sy * 7)} Q{fmt(vx + sx * 2.2)},{fmt(vy + sy * 2.2)} {fmt(vx + sx * 7)},{fmt(vy + sy * 2.2)}" '
        f'fill="none" stroke="{COL["vein"]}" stroke-width="2.8" stroke-linecap="round"/>'
        for sx in (-1, 1) for sy in (-1, 1))
    f.add(vein)
    f.write(out_dir)


# ----------------------------------------------------------------------------
# Checks and previews
# ----------------------------------------------------------------------------
def png_header(path):
    with open(path, "rb") as fh:
        head = fh.read(33)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        raise ValueError("not a PNG")
    w, h, depth, ctype = struct.unpack(">IIBB", head[16:26])
    return w, h, depth, ctype


def check(png_dir):
    bad = 0
    for name, x, y, w, h in LAYERS:
        path = os.path.join(png_dir, name + ".png")
        try:
            pw, ph, depth, ctype = png_header(path)
        except (OSError, ValueError) as e:
            print(f"check: {name}: {e}")
            bad += 1
            continue
        if (pw, ph, depth, ctype) != (w, h, 8, 6):
            print(f"check: {name}: {pw}x{ph} depth {depth} colour type {ctype}, want {w}x{h} depth 8 colour type 6")
            bad += 1
    if bad:
        sys.exit(1)
    print(f"check: {len(LAYERS)} layers have their exact size and 8-bit RGBA")


def data_uri(png_dir, name):
    with open(os.path.join(png_dir, name + ".png"), "rb") as fh:
        return "data:image/png;base64," + base64.b64encode(fh.read()).decode()


def deg(rad):
    return rad * 180 / math.pi


def rig_svg(png_dir, expression, bob=0.0, tail=(0.0, 0.0), sleepy=0.0, uris=None):
    """The figure in design units with the rig's bone transforms."""
    u = uris
    def img(name, extra_h=0):
        x, y, w, h = PLACE[name]
        s = f'<image x="{fmt(x)}" y="{fmt(y)}" width="{w}" height="{h}" href="{u[name]}" preserveAspectRatio="none"/>'
        if extra_h:
            # the rig repeats the last row downwards
            s += (f'<svg x="{fmt(x)}" y="{fmt(y + h - 0.5)}" width="{w}" height="{extra_h + 0.5}" viewBox="0 {h - 1} {w} 1" '
                  f'preserveAspectRatio="none"><image x="0" y="0" width="{w}" height="{h}" href="{u[name]}"/></svg>')
        return s
    left = -(0.03 * sleepy + tail[0])
    right = 0.03 * sleepy + tail[1]
    return (
        f'<g transform="rotate({fmt(deg(0.25 * bob))} {fmt(P0[0])} {fmt(P0[1])})">'
        f'<g transform="rotate({fmt(deg(bob))} {fmt(P1[0])} {fmt(P1[1])})">'
        f'<g transform="rotate({fmt(deg(left))} {fmt(P2[0])} {fmt(P2[1])})">{img("tailL")}</g>'
        f'<g transform="rotate({fmt(deg(right))} {fmt(P3[0])} {fmt(P3[1])})">{img("tailR")}</g>'
        f'{img("hairBack")}</g>'
        f'{img("bodyLow", BODY_EXTRA_ROWS)}'
        f'<g transform="rotate({fmt(deg(bob))} {fmt(P1[0])} {fmt(P1[1])})">{img("headFront")}{img(expression)}</g>'
        f'</g>')


def panel_svg(png_dir, expression, rect, scale, uris, **pose):
    """The figure placed in a panel as the rig places it, on the UI's dark ground."""
    x, y, w, h = rect
    a = (h - 14) / 430.5
    bx = x + w / 2 - 176.4 * a
    by = y + h - 430.5 * a + 6
    W, H = w * scale, h * scale
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{fmt(W)}" height="{fmt(H)}" viewBox="{fmt(x)} {fmt(y)} {fmt(w)} {fmt(h)}">'
            f'<rect x="{fmt(x)}" y="{fmt(y)}" width="{fmt(w)}" height="{fmt(h)}" fill="#0B0612"/>'
            f'<g transform="translate({fmt(bx)},{fmt(by)}) scale({a:.6f})">{rig_svg(png_dir, expression, uris=uris, **pose)}</g></svg>')


def preview(png_dir, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    uris = {n: data_uri(png_dir, n) for n, *_ in LAYERS}
    # whole figure per expression, design frame 0..360 x 0..440
    fx, fy, fw, fh = 10, 0, 350, 440
    for ex in EXPRESSIONS:
        for scale in (1, 2):
            svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{fw * scale}" height="{fh * scale}" viewBox="{fx} {fy} {fw} {fh}">'
                   f'<rect x="{fx}" y="{fy}" width="{fw}" height="{fh}" fill="#0B0612"/>{rig_svg(png_dir, ex, uris=uris)}</svg>')
            with open(os.path.join(out_dir, f"figure_{ex}_{scale}x.svg"), "w") as fh_:
                fh_.write(svg)
    # contact sheet of faces: head region of every expression in a grid
    hx, hy, hw, hh = 60, 0, 260, 270
    cols = 4
    rows = (len(EXPRESSIONS) + cols - 1) // cols
    for scale in (1, 2):
        cells = []
        for i, ex in enumerate(EXPRESSIONS):
            cx, cy = (i % cols) * hw, (i // cols) * (hh + 16)
            cells.append(f'<svg x="{cx}" y="{cy}" width="{hw}" height="{hh}" viewBox="{hx} {hy} {hw} {hh}">{rig_svg(png_dir, ex, uris=uris)}</svg>'
                         f'<text x="{cx + hw / 2}" y="{cy + hh + 12}" fill="#CDB8D8" font-family="sans-serif" font-size="12" text-anchor="middle">{ex}</text>')
        W, H = cols * hw, rows * (hh + 16)
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{W * scale}" height="{H * scale}" viewBox="0 0 {W} {H}">'
               f'<rect width="{W}" height="{H}" fill="#0B0612"/>{"".join(cells)}</svg>')
        with open(os.path.join(out_dir, f"contact_{scale}x.svg"), "w") as fh_:
            fh_.write(svg)
    # readability at a 60 px face width (the face is about 134 design units wide)
    small = 60 / 134
    cells = []
    for i, ex in enumerate(EXPRESSIONS):
        cells.append(f'<svg x="{i * 90}" y="0" width="90" height="90" viewBox="96 80 200 200">{rig_svg(png_dir, ex, uris=uris)}</svg>')
    W = len(EXPRESSIONS) * 90
    svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{fmt(W * 200 * small / 90)}" height="{fmt(90 * 200 * small / 90)}" viewBox="0 0 {W} 90">'
           f'<rect width="{W}" height="90" fill="#0B0612"/>{"".join(cells)}</svg>')
    with open(os.path.join(out_dir, "faces_60px.svg"), "w") as fh_:
        fh_.write(svg)
    # panels: editor at 1x and 2x, installer at 1x, and the bones at their limits
    editor = (272, 240, 316, 290)
    installer = (24, 60, 290, 396)
    poses = {
        "rest": {},
        "swing_a": {"bob": 0.23, "tail": (0.45, 0.45)},
        "swing_b": {"bob": -0.12, "tail": (-0.45, -0.45)},
        "swing_c": {"bob": 0.23, "tail": (-0.45, 0.45), "sleepy": 1.0},
    }
    for pname, pose in poses.items():
        for scale in (1, 2):
            with open(os.path.join(out_dir, f"panel_editor_{pname}_{scale}x.svg"), "w") as fh_:
                fh_.write(panel_svg(png_dir, "ex_smile", editor, scale, uris, **pose))
    with open(os.path.join(out_dir, "panel_installer_1x.svg"), "w") as fh_:
        fh_.write(panel_svg(png_dir, "ex_delighted", installer, 1, uris))
    # exploded hinge check: bones at the limits, large
    for pname, pose in poses.items():
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{fw * 2}" height="{fh * 2}" viewBox="{fx} {fy} {fw} {fh}">'
               f'<rect x="{fx}" y="{fy}" width="{fw}" height="{fh}" fill="#0B0612"/>{rig_svg(png_dir, "ex_normal", uris=uris, **pose)}</svg>')
        with open(os.path.join(out_dir, f"pose_{pname}_2x.svg"), "w") as fh_:
            fh_.write(svg)


def main(argv):
    if len(argv) == 3 and argv[1] == "svg":
        out = argv[2]
        os.makedirs(out, exist_ok=True)
        draw_tail_left(out)
        draw_tail_right(out)
        draw_hair_back(out)
        draw_body_low(out)
        draw_head_front(out)
        draw_expressions(out)
    elif len(argv) == 3 and argv[1] == "check":
        check(argv[2])
    elif len(argv) == 4 and argv[1] == "preview":
        preview(argv[2], argv[3])
    else:
        sys.stderr.write(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
