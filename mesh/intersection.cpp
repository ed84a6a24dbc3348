// Intersection and overlap tests. Every normalisation goes through normalizeVector, whose
// cut-off keeps nearly null vectors unchanged; nothing here allocates or keeps state.
#include "mesh/intersection.h"

#include <cmath>

namespace tdl {

namespace {

// Products and sums are taken in double from the f32 components; the result is not rounded back to
// f32.
double dot(const Vec3& a, const Vec3& b) {
    return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
           static_cast<double>(a.z) * b.z;
}

// Each component is worked out in double and rounded once to f32.
Vec3 cross(const Vec3& a, const Vec3& b) {
    const double ax = a.x, ay = a.y, az = a.z, bx = b.x, by = b.y, bz = b.z;
    return Vec3{static_cast<float>(ay * bz - az * by), static_cast<float>(az * bx - ax * bz),
                static_cast<float>(ax * by - ay * bx)};
}

// a + b * t, stored as f32.
Vec3 addScaled(const Vec3& a, const Vec3& b, double t) {
    return Vec3{static_cast<float>(a.x + b.x * t), static_cast<float>(a.y + b.y * t),
                static_cast<float>(a.z + b.z * t)};
}

// Length by the normalisation rule: 0 when the squared length is 1e-7 or less.
long double lengthByRule(const Vec3& v) {
    const long double s = static_cast<long double>(v.x) * v.x +
                          static_cast<long double>(v.y) * v.y + static_cast<long double>(v.z) * v.z;
    // For example, (0.0003, 0, 0) has s = 9e-8 and gives 0, while (0.00032, 0, 0) has s = 1.024e-7
    // and gives its length.
    return s > 1e-7 ? std::sqrt(s) : 0.0L;
}

// Has no cut-off, so unlike lengthByRule a tiny vector keeps its true length.
double plainLength(const Vec3& v) {
    return std::sqrt(dot(v, v));
}

// The polygon normal: normalised (P2 - P0) x (P1 - P0) of the first three vertices.
Vec3 polygonNormal(const Vec3* polygon) {
    Vec3 n = cross(minus(polygon[2], polygon[0]), minus(polygon[1], polygon[0]));
    // When the first three vertices are nearly collinear, the squared length is at most 1e-7 and
    // normalizeVector leaves n as it is, so n is then not a unit vector.
    normalizeVector(n);
    return n;
}

// One edge of the cone test: the edge from the vertex with bit `startBit` (offset d, axis
// projection a, vertex test value t) along e to the vertex with bit `endBit` (projection aEnd).
bool coneMeetsEdge(int mask, int startBit, int endBit, const Vec3& e, const Vec3& d, double a,
                   double aEnd, double t, double k) {
    // Both ends lie behind the apex plane, so no point of the edge is in front.
    if (!(mask & (startBit | endBit))) return false;
    const double ae = aEnd - a;
    const double c2 = ae * ae - k * dot(e, e);
    if (!(c2 < 0)) return false;
    const double c1 = ae * a - k * dot(e, d);
    const bool startSide = mask & startBit, endSide = mask & endBit;
    // With both ends in front, 0 <= s* <= 1 reads 0 <= c1 <= -c2. With one end in front, the peak
    // must itself be in front, a + s* ae >= 0, which multiplied by c2 < 0 becomes c2 a <= c1 ae.
    if (startSide && endSide) {
        if (!(0 <= c1 && c1 <= -c2)) return false;
    } else if (startSide) {
        if (!(c1 >= 0 && c2 * a <= c1 * ae)) return false;
    } else {
        if (!(c1 <= -c2 && c2 * a <= c1 * ae)) return false;
        // The t of a vertex behind the apex plane was left at 0, so it is computed here.
        t = a * a - k * dot(d, d);
    }
    return t * c2 <= c1 * c1;
}

} // namespace

void normalizeVector(Vec3& v) {
    const long double length = lengthByRule(v);
    if (length == 0) return;
    v.x = static_cast<float>(v.x / length);
    v.y = static_cast<float>(v.y / length);
    v.z = static_cast<float>(v.z / length);
}

// Because dir is normalised, t is a distance from p0. For example, n (0, 0, 1), d -3, p0 at the
// origin and p1 (2, 0, 2) give dir (0.7071, 0, 0.7071), den 0.7071, t = 4.243 and out (3, 0, 3). A
// zero-length dir stays zero, so den is 0 and the result is p0.
void intersectSegmentPlane(Vec3& out, const Vec3& n, const Vec3& p0, const Vec3& p1, float d) {
    Vec3 dir = minus(p1, p0);
    normalizeVector(dir);
    const double den = dot(n, dir);
    if (den == 0) {
        out = p0;
        return;
    }
    const double t = -(dot(n, p0) + d) / den;
    out = addScaled(p0, dir, t);
}

// Each edge adds the angle at p between the vectors to its two ends, with the last edge wrapping
// to vertex 0. A vertex at p (length product at most 1e-8) adds 0. A cosine rounded past 1 gives
// NaN, which fails the final comparison. With count 0 the sum stays 0.
bool isPointInPolygon(const Vec3& p, const Vec3* polygon, int32_t count) {
    float sum = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Vec3 a = minus(polygon[i], p);
        const Vec3 b = minus(polygon[(i + 1) % count], p);
        const double m = static_cast<double>(lengthByRule(a) * lengthByRule(b));
        const float angle = m > 1e-8 ? static_cast<float>(std::acos(dot(a, b) / m)) : 0.0f;
        sum += angle;
    }
    return sum >= 6.2203536f; // 0.99 * 2 pi; false for NaN
}

bool intersectSegmentPolygon(const Vec3* polygon, const Vec3& p0, const Vec3& p1, int32_t count) {
    if (count < 3) return false;
    const Vec3 n = polygonNormal(polygon);
    // d = -n . P0 puts P0 on the plane n . x + d = 0. s0 and s1 are the ends' signed distances,
    // scaled by |n| when n is not unit.
    const float d = static_cast<float>(-dot(n, polygon[0]));
    const double s0 = dot(n, p0) + d;
    const double s1 = dot(n, p1) + d;
    if (s0 * s1 >= 0) return false;
    Vec3 x;
    intersectSegmentPlane(x, n, p0, p1, d);
    return isPointInPolygon(x, polygon, count);
}

int32_t classifySpherePlane(const Vec3& c, const Vec3& n, const Vec3& q, float r, float& distance) {
    // Here distance = n . c - n . q. With r 1: 0.5 gives 1, 2 gives 2, and exactly 1, or anything
    // at or below -1, gives 0.
    distance = static_cast<float>(dot(n, c) - dot(n, q));
    if (std::fabs(distance) < r) return 1;
    if (distance > r) return 2;
    return 0;
}

// For each edge, c - a is projected on the unit direction and clamped to the ends; an edge shorter
// than 1e-8 uses a. For example, edge (0,0,0)-(10,0,0) and c (5, -0.5, 0) give closest point (5,
// 0, 0) at distance 0.5. That touches for r 1 but not for r 0.5, since the test is strict.
bool sphereTouchesEdges(const Vec3& c, const Vec3* polygon, int32_t count, float r) {
    if (count <= 0) return false;
    for (int32_t i = 0; i < count; ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % count];
        const Vec3 edge = minus(b, a);
        const double length = plainLength(edge);
        Vec3 unit = edge;
        normalizeVector(unit);
        Vec3 closest = a;
        if (!(length < 1e-8)) {
            const double t = dot(minus(c, a), unit);
            if (t <= 0)
                closest = a;
            else if (t >= length)
                closest = b;
            else
                closest = addScaled(a, unit, t);
        }
        if (r > plainLength(minus(c, closest))) return true;
    }
    return false;
}

bool collideSphereTriangle(const Vec3* polygon, const Vec3& c, int32_t count, float r) {
    if (count < 3) return false;
    const Vec3 n = polygonNormal(polygon);
    // A sphere exactly r from the plane, or farther, misses. c is dropped along n onto the plane.
    // If it lands inside by the angle sum, the face is hit; otherwise only an edge can be reached.
    const double dist = dot(n, c) - dot(n, polygon[0]);
    if (!(std::fabs(dist) < r)) return false;
    const Vec3 dropped = addScaled(c, n, -dist);
    if (isPointInPolygon(dropped, polygon, count)) return true;
    return sphereTouchesEdges(c, polygon, count, r);
}

bool overlapBoxTriangle(const Vec3& c, const Vec3& a0, const Vec3& a1, const Vec3& a2,
                        const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    const Vec3 e0 = minus(p1, p0);
    const Vec3 e1 = minus(p2, p1);
    const Vec3 e2 = minus(p0, p2);
    // The axes are the box's three half-axes, the triangle's normal and the nine products of box
    // axes with edges. A product of parallel vectors is zero; every projection and the radius are
    // then 0, so that axis never separates.
    const Vec3 axes[13] = {a0,
                           a1,
                           a2,
                           cross(e0, minus(p2, p0)),
                           cross(a0, e0),
                           cross(a0, e1),
                           cross(a0, e2),
                           cross(a1, e0),
                           cross(a1, e1),
                           cross(a1, e2),
                           cross(a2, e0),
                           cross(a2, e1),
                           cross(a2, e2)};
    for (const Vec3& l : axes) {
        // The box projects to middle ± radius because its half-axes carry the half sizes. Only a
        // strict gap separates, so touching intervals pass. An unnormalised axis scales both
        // intervals alike.
        const double radius = std::fabs(dot(a0, l)) + std::fabs(dot(a1, l)) + std::fabs(dot(a2, l));
        const double middle = dot(c, l);
        const double q0 = dot(p0, l), q1 = dot(p1, l), q2 = dot(p2, l);
        const double high = std::fmax(q0, std::fmax(q1, q2));
        const double low = std::fmin(q0, std::fmin(q1, q2));
        if (high < middle - radius || low > middle + radius) return false;
    }
    return true;
}

float intersectSegmentTriangle(const Vec3* triangle, const Vec3& q0, const Vec3& q1) {
    const Vec3 e1 = minus(triangle[1], triangle[0]);
    const Vec3 e2 = minus(triangle[2], triangle[0]);
    const Vec3 n = cross(e1, e2);
    if (n.x == 0 && n.y == 0 && n.z == 0) return 0;
    const Vec3 d = minus(q1, q0);
    const double den = dot(n, d);
    if (den == 0) return 0;
    // d is not normalised, so t is 0 at q0 and 1 at q1.
    const double t = -dot(n, minus(q0, triangle[0])) / den;
    const Vec3 w = minus(addScaled(q0, d, t), triangle[0]);
    // The hit is solved as w = s e1 + u e2; det is the negative of uu vv - uv^2. For example, the
    // triangle (0,0,0), (1,0,0), (0,1,0) and the line (0.25, 0.25, ±1) give t = 0.5, det = -1 and
    // s = u = 0.25, a hit.
    const double uu = dot(e1, e1), uv = dot(e1, e2), vv = dot(e2, e2);
    const double wu = dot(w, e1), wv = dot(w, e2);
    const double det = uv * uv - uu * vv;
    // Written so that a value that is not a number (a nearly degenerate triangle) misses.
    const double s = (uv * wv - vv * wu) / det;
    if (!(s >= 0 && s <= 1)) return 0;
    const double u = (uv * wu - uu * wv) / det;
    if (!(u >= 0 && s + u <= 1)) return 0;
    return static_cast<float>(t);
}

bool overlapConeTriangle(const Vec3& axis, const Vec3& apex, float cosHalfAngle,
                         const Vec3* triangle) {
    // An offset d is in the half-cone when its axis projection a >= 0 and a^2 - k |d|^2 >= 0. The
    // sign of a is checked first because squaring drops it.
    const double k = static_cast<double>(cosHalfAngle) * cosHalfAngle;
    const Vec3 d0 = minus(triangle[0], apex);
    const Vec3 edge0 = minus(triangle[1], triangle[0]);
    const Vec3 edge1 = minus(triangle[2], triangle[0]);
    const Vec3 d1 = plus(d0, edge0);
    const Vec3 d2 = plus(d0, edge1);
    const Vec3* d[3] = {&d0, &d1, &d2};
    double a[3], t[3] = {0, 0, 0};
    int mask = 0;
    for (int i = 0; i < 3; ++i) {
        a[i] = dot(axis, *d[i]);
        if (a[i] >= 0) {
            t[i] = a[i] * a[i] - k * dot(*d[i], *d[i]);
            if (t[i] >= 0) return true; // the vertex lies inside the cone
            // Bits 1, 2 and 4 mark vertices 0, 1 and 2 in front of the apex plane; t stays 0 for
            // the others.
            mask |= 1 << i;
        }
    }
    // The three edges run from P0 to P1 along edge0, from P0 to P2 along edge1, and from P1 to P2
    // along edge1 - edge0, starting at d1.
    if (coneMeetsEdge(mask, 1, 2, edge0, d0, a[0], a[1], t[0], k)) return true;
    if (coneMeetsEdge(mask, 1, 4, edge1, d0, a[0], a[2], t[0], k)) return true;
    if (coneMeetsEdge(mask, 2, 4, minus(edge1, edge0), d1, a[1], a[2], t[1], k)) return true;
    if (mask == 0) return false;

    // The axis may pierce the triangle while every vertex and edge lies outside the cone.
    const Vec3 n = cross(edge0, edge1);
    const double nA = dot(n, axis);
    const double nD = dot(n, d0);
    // The axis line meets the triangle's plane at apex + axis * nD / nA; only a meeting at or
    // in front of the apex is a point of the half-cone. An axis parallel to the plane meets it
    // nowhere, or runs in it, where an overlap crosses an edge (tested above).
    if (nA == 0 || (nA > 0 ? nD < 0 : nD > 0)) return false;
    // u = nA (hit - P0), since hit - apex = axis nD / nA. Write hit - P0 = alpha edge0 + beta
    // edge1. Then w0 = -nA nn beta, w1 = nA nn alpha and w2 = nA nn (alpha + beta). The tests
    // check alpha >= 0, beta >= 0 and alpha + beta <= 1 without dividing, with the signs flipped
    // for nA < 0.
    const Vec3 u{static_cast<float>(nD * axis.x - nA * d0.x),
                 static_cast<float>(nD * axis.y - nA * d0.y),
                 static_cast<float>(nD * axis.z - nA * d0.z)};
    const Vec3 w = cross(n, u);
    const double w0 = dot(w, edge0), w1 = dot(w, edge1), w2 = w1 - w0;
    const double nn = dot(n, n);
    if (nA >= 0) return w0 <= 0 && w1 >= 0 && w2 <= nA * nn;
    return w0 >= 0 && w1 <= 0 && w2 >= nA * nn;
}

// Sums the squared excess of each coordinate beyond ±h, which is 0 inside the box. For example,
// with half sizes 1, p (2, 2, 2) gives a sum of 3: it touches for 3 but not for 2.99.
bool overlapSphereBox(const Vec3& p, float radiusSquared, float hx, float hy, float hz) {
    const float point[3] = {p.x, p.y, p.z};
    const float half[3] = {hx, hy, hz};
    double sum = 0;
    for (int i = 0; i < 3; ++i) {
        double excess = 0;
        if (point[i] < -half[i])
            excess = static_cast<double>(point[i]) + half[i];
        else if (point[i] > half[i])
            excess = static_cast<double>(point[i]) - half[i];
        sum += excess * excess;
    }
    return sum <= radiusSquared;
}

} // namespace tdl
