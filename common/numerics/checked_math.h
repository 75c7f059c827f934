// The three mathematical functions whose domain the programs check: a NaN
// argument, a square root of a value below zero or an arc cosine outside
// -1..1 hands the completed records to the system, writes
//   "\nrun-time error M6201: MATH\n- sqrt: DOMAIN error\n"
// on standard error and ends the run with status 3.
//   checked_sqrt(-0.0) -> -0.0        checked_atan(inf) -> pi/2
#pragma once

namespace flux {

double checked_sqrt(double x);
double checked_acos(double x);
double checked_atan(double x);

}  // namespace flux
