// Turning measured velocities into the flow's frame. Two ways:
//   - the planar fit (Wilczak, Oncley and Stage 2001): a plane
//     w = b0 + b1 u + b2 v fitted by least squares to the interval mean
//     velocities of the whole record; the frame is pitched and rolled so that
//     its z axis is the plane's normal, after b0 is taken from w. Real
//     vertical motion that varies between intervals is kept.
//   - double rotation, per interval: a yaw into the mean current, then a
//     pitch that leaves the interval's mean vertical velocity at zero.
// Angles in degrees. A tilt of the instrument as make_example_series plants
// it (x axis raised by `pitch`, y axis lowered by `roll`) comes back as the
// same pitch and roll from the planar fit:
//   means seen by an instrument pitched 5 degrees -> plane pitch 5, roll 0
#pragma once

#include <string>
#include <vector>

namespace flux_rotate {

struct Velocity {
    double u = 0.0, v = 0.0, w = 0.0;
};

// rotated = matrix * (measured - (0, 0, w_offset))
struct Rotation {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double w_offset = 0.0;
};
Velocity rotate(const Rotation& r, const Velocity& measured);

struct PlaneFit {
    bool determined = false;
    std::string why;  // when not determined: what the means lack
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double pitch_deg = 0.0, roll_deg = 0.0;
    Rotation rotation;
};
// Needs at least 3 means that spread over both horizontal directions: means
// that all lie on one line (a current that never turns) leave the plane's
// slope across that line unknown.
PlaneFit fit_plane(const std::vector<Velocity>& means);

struct IntervalTurn {
    double yaw_deg = 0.0;    // the mean current's direction from the x axis
    double pitch_deg = 0.0;  // the tilt along the current: positive when the mean flow seems to go down
    Rotation rotation;
};
IntervalTurn double_rotation(const Velocity& mean);

}  // namespace flux_rotate
