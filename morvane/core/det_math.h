#pragma once
// Transcendental functions that give the same bits in every build and on
// every processor. The C library's versions differ between library releases
// and between the code paths a library picks at run time, so lockstep game
// state may call only these. They are written from +, -, *, / and sqrt
// (which IEEE 754 rounds exactly), with a fixed argument reduction and
// fixed polynomials, evaluated in the written order.
//
// Accuracy: within 2 ulp of the correctly rounded result (most results are
// correctly rounded). Two limits, far beyond anything the game passes:
// sin, cos and tan reduce exactly only for |x| < 2^20 * pi/2, and pow keeps
// 2 ulp while |y * log x| stays below about 64. Special cases (zeros,
// infinities, NaN, domain errors) answer as the C library does.
// The float forms round the double result once.
namespace dmath {

double sin(double x);
double cos(double x);
double tan(double x);
double atan2(double y, double x);
double acos(double x);
double log(double x);
double log10(double x);
double pow(double x, double y);
double exp(double x);

inline float sin(float x) { return float(sin(double(x))); }
inline float cos(float x) { return float(cos(double(x))); }
inline float tan(float x) { return float(tan(double(x))); }
inline float atan2(float y, float x) { return float(atan2(double(y), double(x))); }
inline float acos(float x) { return float(acos(double(x))); }
inline float log(float x) { return float(log(double(x))); }
inline float log10(float x) { return float(log10(double(x))); }
inline float pow(float x, float y) { return float(pow(double(x), double(y))); }
inline float exp(float x) { return float(exp(double(x))); }

}  // namespace dmath
