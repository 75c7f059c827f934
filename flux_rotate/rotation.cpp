/*
 * Builds velocity rotations in two ways: a least-squares plane through interval mean velocities
 * turned into pitch and roll matrices, or a yaw-then-pitch turn per interval. Both fill a
 * Rotation. rotate applies it by first subtracting w_offset from w and then multiplying by the 3x3
 * matrix, which product composes from the component turns.
 */
#include "rotation.h"

#include <cmath>

namespace flux_rotate {

namespace {

constexpr double PI = 3.141592653589793238462643383279502884;
constexpr double DEGREES = 180.0 / PI;
constexpr int FEWEST_MEANS = 3;
// The means' spread across their main direction, as a share of the spread
// along it (variances), below which the plane's cross slope is noise.
constexpr double SMALLEST_SPREAD_SHARE = 1e-4;

// a * b for 3 x 3 matrices.
Rotation product(const double a[3][3], const double b[3][3]) {
    Rotation r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += a[i][k] * b[k][j];
            r.m[i][j] = s;
        }
    return r;
}

}  // namespace

Velocity rotate(const Rotation& r, const Velocity& measured) {
    const double in[3] = {measured.u, measured.v, measured.w - r.w_offset};
    double out[3];
    for (int i = 0; i < 3; ++i) out[i] = r.m[i][0] * in[0] + r.m[i][1] * in[1] + r.m[i][2] * in[2];
    return {out[0], out[1], out[2]};
}

PlaneFit fit_plane(const std::vector<Velocity>& means) {
    PlaneFit fit;
    const auto n = static_cast<double>(means.size());
    if (means.size() < FEWEST_MEANS) {
        fit.why = "a plane needs the means of at least 3 intervals, the record gives " +
                  std::to_string(means.size());
        return fit;
    }
    double mu = 0.0, mv = 0.0, mw = 0.0;
    for (const Velocity& m : means) {
        mu += m.u;
        mv += m.v;
        mw += m.w;
    }
    mu /= n;
    mv /= n;
    mw /= n;
    // Centred sums: the normal equations of b1 and b2 once b0 is eliminated.
    double suu = 0.0, suv = 0.0, svv = 0.0, suw = 0.0, svw = 0.0;
    for (const Velocity& m : means) {
        const double du = m.u - mu, dv = m.v - mv, dw = m.w - mw;
        suu += du * du;
        suv += du * dv;
        svv += dv * dv;
        suw += du * dw;
        svw += dv * dw;
    }
    const double det = suu * svv - suv * suv;
    const double trace = suu + svv;
    // The 2x2 determinant is compared with trace squared, so the test does not depend on the
    // velocity units. Means on one line give det 0. The negated comparisons also reject NaN sums.
    if (!(trace > 0.0) || !(det > SMALLEST_SPREAD_SHARE * trace * trace)) {
        fit.why = "the interval mean currents all point one way, so the tilt across them is unknown";
        return fit;
    }
    // Cramer's rule on [suu suv; suv svv] (b1, b2) = (suw, svw).
    fit.b1 = (svv * suw - suv * svw) / det;
    fit.b2 = (suu * svw - suv * suw) / det;
    // The fitted plane passes through the mean point, which fixes the intercept.
    fit.b0 = mw - fit.b1 * mu - fit.b2 * mv;

    // The plane's unit normal (p31, p32, p33) becomes the new z axis.
    const double norm = std::sqrt(1.0 + fit.b1 * fit.b1 + fit.b2 * fit.b2);
    const double p31 = -fit.b1 / norm, p32 = -fit.b2 / norm, p33 = 1.0 / norm;
    // p33 = 1/norm is positive, so cross is never zero and the divisions below are defined.
    const double cross = std::sqrt(p32 * p32 + p33 * p33);
    const double sin_a = p31, cos_a = cross;
    const double sin_b = -p32 / cross, cos_b = p33 / cross;
    const double pitch[3][3] = {{cos_a, 0.0, -sin_a}, {0.0, 1.0, 0.0}, {sin_a, 0.0, cos_a}};
    const double roll[3][3] = {{1.0, 0.0, 0.0}, {0.0, cos_b, sin_b}, {0.0, -sin_b, cos_b}};
    fit.rotation = product(pitch, roll);
    fit.rotation.w_offset = fit.b0;
    // cos_a = cross is never negative, so pitch stays between -90 and 90 degrees.
    fit.pitch_deg = std::atan2(sin_a, cos_a) * DEGREES;
    fit.roll_deg = std::atan2(sin_b, cos_b) * DEGREES;
    fit.determined = true;
    return fit;
}

IntervalTurn double_rotation(const Velocity& mean) {
    IntervalTurn turn;
    // For a zero mean, IEEE atan2(0, 0) gives 0 for both angles, so the rotation is the identity.
    const double yaw = std::atan2(mean.v, mean.u);
    const double along = std::hypot(mean.u, mean.v);
    const double lean = std::atan2(mean.w, along);
    const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(lean), sp = std::sin(lean);
    const double first[3][3] = {{cy, sy, 0.0}, {-sy, cy, 0.0}, {0.0, 0.0, 1.0}};
    const double second[3][3] = {{cp, 0.0, sp}, {0.0, 1.0, 0.0}, {-sp, 0.0, cp}};
    // first yaws the mean into the x-z plane, and second pitches it onto x. For a mean of (3, 4,
    // 0): yaw is 53.13 degrees, along is 5, lean is 0, and the rotated mean is (5, 0, 0).
    turn.rotation = product(second, first);
    turn.yaw_deg = yaw * DEGREES;
    // The sign is flipped so that a mean with negative w, one that seems to go down, gives a
    // positive pitch.
    turn.pitch_deg = -lean * DEGREES;
    return turn;
}

}  // namespace flux_rotate
