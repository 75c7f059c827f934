// rotation.dat: how each interval was turned, one row per complete interval
// of the flux program, after two lines that say how:
//   ROTATION planar-fit
//   PLANE B0(CM/S) 0.001200 B1 -0.08748866 B2 0.00021000 PITCH(DEG) 4.999912 ROLL(DEG) 0.012030
//   INTERVAL START(H) END(H) U(CM/S) V(CM/S) W(CM/S) W-ROTATED(CM/S) YAW(DEG) PITCH(DEG) ROLL(DEG)
//          1  10.00000000  10.16659722   5.123456  ...
// Double rotation writes "ROTATION double-rotation" and "PLANE none"; its
// rows give each interval's own yaw and pitch, and a roll of 0. U, V, W are
// the interval's mean velocities as measured, W-ROTATED its mean vertical
// velocity after the rotation.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rotation.h"

namespace flux_rotate {

inline constexpr const char* ROTATION_TABLE_NAME = "rotation.dat";

struct TurnedInterval {
    double first_time = 0.0, last_time = 0.0;
    Velocity mean, rotated_mean;
    double yaw_deg = 0.0, pitch_deg = 0.0, roll_deg = 0.0;
};

// The table's lines, without line ends. `plane` null: double rotation.
std::vector<std::string> rotation_table_lines(const PlaneFit* plane, const std::vector<TurnedInterval>& rows);

}  // namespace flux_rotate
