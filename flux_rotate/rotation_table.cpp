/*
 * Formats the rotation table as text lines. First comes the method line, then either the fitted
 * plane's coefficients and angles or "PLANE none", then the column header. After that there is one
 * fixed-width row per turned interval.
 */
#include "rotation_table.h"

#include <cstdio>

namespace flux_rotate {

std::vector<std::string> rotation_table_lines(const PlaneFit* plane, const std::vector<TurnedInterval>& rows) {
    std::vector<std::string> lines;
    char buf[256];
    lines.emplace_back(plane ? "ROTATION planar-fit" : "ROTATION double-rotation");
    if (plane) {
        std::snprintf(buf, sizeof buf, "PLANE B0(CM/S) %.6f B1 %.8f B2 %.8f PITCH(DEG) %.6f ROLL(DEG) %.6f",
                      plane->b0, plane->b1, plane->b2, plane->pitch_deg, plane->roll_deg);
        lines.emplace_back(buf);
    } else {
        lines.emplace_back("PLANE none");
    }
    lines.emplace_back(
        "INTERVAL START(H) END(H) U(CM/S) V(CM/S) W(CM/S) W-ROTATED(CM/S) YAW(DEG) PITCH(DEG) ROLL(DEG)");
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const TurnedInterval& r = rows[k];
        // Rows are numbered from k + 1, so the first is 1. snprintf truncates rather than overruns
        // buf if a value widens past its field.
        std::snprintf(buf, sizeof buf, "%8lld %12.8f %12.8f %10.6f %10.6f %10.6f %10.6f %11.6f %10.6f %10.6f", static_cast<long long>(k + 1),
                      r.first_time, r.last_time, r.mean.u, r.mean.v, r.mean.w, r.rotated_mean.w, r.yaw_deg,
                      r.pitch_deg, r.roll_deg);
        lines.emplace_back(buf);
    }
    return lines;
}

}  // namespace flux_rotate
