// Butterworth, Chebyshev and elliptic IIR designs (bilinear transform) and
// their application to complex samples.
#include "dtf/numeric/filter.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "dtf/numeric/dcomplex.h"
#include "dtf/numeric/ellip.h"

namespace {

constexpr int kStorage = 50;                  // capacity of the root and coefficient arrays
const double kDbFactor = 10.0 / std::log(10.0);  // dB per neper of power

// Working values of one design: each call owns its own, so the DTF thread
// and the main thread may design at the same time.
struct Design {
  int kind = 0, shape = 0, order = 0;
  double fs = 0, fnyq = 0;
  double eps = 0;        // ripple factor
  double chebPhi = 0;    // Chebyshev ripple term
  double scale = 1;      // gain normalisation of even orders
  double c = 0;          // analogue frequency of the passband width (prewarped)
  double wc = 0, wr = 0; // passband and stopband analogue edges
  double cgam = 0;       // band centre term of the band shapes
  double cbp = 0;        // Chebyshev band edge
  double k = 0, m = 0, Kk = 0, u = 0;  // elliptic modulus, parameter, K(m), pole offset
  int np = 0, nz = 0;    // s-plane poles and zeros (conjugates implied)
  int zord = 0;          // z-plane degree
  int jt = -1;           // last root stored in zz
  std::array<double, kStorage> zs{};  // s-plane poles then zeros, (re, im) pairs
  std::array<cmplx, kStorage> zz{};   // z-plane poles then zeros
  std::array<double, kStorage> aa{};  // denominator
  std::array<double, kStorage> pp{};  // numerator
  double an = 0, pn = 0;  // the two polynomials at the normalisation frequency
};

int designError() {
  std::printf("? Specification error\n");
  return 1;
}

// Parameter m^(1/2) = k from the nome q by the theta function series.
double thetaModulus(double q) {
  double a = 1.0, b = 1.0, r = 1.0, p = q, t1;
  do {
    r *= p;
    a += 2.0 * r;
    t1 = std::fabs(r / a);
    r *= p;
    b += r;
    p *= q;
    const double t2 = std::fabs(r / b);
    if (t2 > t1) t1 = t2;
  } while (t1 > MATH_MACHEP);
  a = b / a;
  return 4.0 * std::sqrt(q) * a * a;
}

// Stopband edge frequency at which an elliptic filter of this order reaches
// the given attenuation.
double stopEdgeFromDb(const Design& d, double stopDb) {
  double m1 = d.eps / std::sqrt(std::exp(stopDb / kDbFactor) - 1.0);
  m1 *= m1;
  const double Kk1 = ellpk(1.0 - m1);
  const double Kpk1 = ellpk(m1);
  const double q = std::exp(-MATH_PI * Kpk1 / (d.order * Kk1));
  const double k = thetaModulus(q);
  const double wr = d.shape >= FILTER_HIGHPASS ? k : 1.0 / k;
  if (d.shape & 1) return std::atan(d.c * wr) * d.fs / MATH_PI;
  double a = d.c * wr;
  a *= a;
  const double b = (d.cgam + std::sqrt(a * (1.0 - d.cgam * d.cgam) + a * a)) / (1.0 + a);
  return (MATH_PIO2 - std::asin(b)) * d.fs / (2.0 * MATH_PI);
}

bool stopEdgeFits(int shape, double f3, double f1, double f2) {
  switch (shape) {
    case FILTER_LOWPASS: return f3 > f2;
    case FILTER_BANDPASS: return f3 < f1 || f3 > f2;
    case FILTER_HIGHPASS: return f3 < f2;
    default: return f3 > f1 && f3 < f2;
  }
}

// The analogue stopband edge wr of the normalised prototype.
void analogueStopEdge(Design& d, double f3) {
  const double ang = f3 * MATH_PI / d.fs;
  double cang = std::cos(ang), sang = std::sin(ang);
  if (d.shape & 1) {
    d.wr = sang / (cang * d.c);
  } else {
    const double q = cang * cang - sang * sang;
    sang = 2.0 * cang * sang;
    cang = q;
    d.wr = (d.cgam - cang) / (sang * d.c);
  }
  if (d.shape >= FILTER_HIGHPASS) d.wr = 1.0 / d.wr;
  if (d.wr < 0.0) d.wr = -d.wr;
}

// Elliptic prototype: modulus, parameter and the offset u of the poles.
void ellipticLambdaPlane(Design& d) {
  d.k = d.wc / d.wr;
  d.m = d.k * d.k;
  d.Kk = ellpk(1.0 - d.m);
  const double Kpk = ellpk(d.m);
  const double q = std::exp(-MATH_PI * d.order * Kpk / d.Kk);
  double m1 = thetaModulus(q);
  m1 *= m1;
  const double m1p = 1.0 - m1;
  const double Kk1 = ellpk(m1p);
  const double u = ellik(std::atan(1.0 / d.eps), m1p);
  d.u = u * d.Kk / (d.order * Kk1);
}

// s -> 1/s for the high-pass and band-stop shapes; the zeros at infinity
// move to the origin.
void invertPlane(Design& d, int roots, int zerosWanted) {
  for (int j = 0; j < roots; ++j) {
    const double b = d.zs[2 * j] * d.zs[2 * j] + d.zs[2 * j + 1] * d.zs[2 * j + 1];
    d.zs[2 * j] /= b;
    d.zs[2 * j + 1] /= b;
  }
  for (int j = roots; j < d.np + zerosWanted; ++j) d.zs[2 * j] = d.zs[2 * j + 1] = 0.0;
  d.nz = zerosWanted;
}

void circlePoles(Design& d, double a, double b) {
  double angle = (d.order & 1) ? 0.0 : MATH_PI / (2.0 * d.order);
  for (int i = 0; i < d.np; ++i) {
    d.zs[2 * i] = -a * std::cos(angle);
    d.zs[2 * i + 1] = b * std::sin(angle);
    angle += MATH_PI / d.order;
  }
}

void ellipticRoots(Design& d) {
  d.nz = d.order / 2;
  double sn1, cn1, dn1, phi;
  ellpj(d.u, 1.0 - d.m, &sn1, &cn1, &dn1, &phi);
  for (int i = 0; i < d.nz; ++i) {
    double sn, cn, dn;
    ellpj(d.Kk * (d.order - 1 - 2 * i) / d.order, d.m, &sn, &cn, &dn, &phi);
    d.zs[2 * d.np + 2 * i] = 0.0;
    d.zs[2 * d.np + 2 * i + 1] = d.wc / (d.k * sn);
  }
  for (int i = 0; i < d.np; ++i) {
    double sn, cn, dn;
    ellpj(d.Kk * (d.order - 1 - 2 * i) / d.order, d.m, &sn, &cn, &dn, &phi);
    const double r = d.k * sn * sn1;
    const double den = cn1 * cn1 + r * r;
    d.zs[2 * i] = -d.wc * cn * dn * sn1 * cn1 / den;
    d.zs[2 * i + 1] = d.wc * sn * dn1 / den;
  }
  if (d.shape >= FILTER_HIGHPASS) invertPlane(d, d.np + d.nz, d.np > d.nz ? d.np : d.nz);
}

// Poles and zeros of the analogue prototype in the s plane.
void sPlaneRoots(Design& d) {
  d.zs.fill(0.0);
  d.np = (d.order + 1) / 2;
  d.nz = 0;
  if (d.kind == FILTER_ELLIPTIC) {
    ellipticRoots(d);
    return;
  }
  if (d.kind == FILTER_BUTTERWORTH) {
    circlePoles(d, 1.0, 1.0);
  } else {
    // Chebyshev poles lie on an ellipse between two Butterworth circles.
    const double rho = (d.chebPhi - 1.0) * (d.chebPhi + 1.0);
    d.eps = std::sqrt(rho);
    const double phi = std::pow((d.chebPhi + 1.0) / d.eps, 1.0 / d.order);
    circlePoles(d, 0.5 * (phi - 1.0 / phi), 0.5 * (phi + 1.0 / phi));
  }
  if (d.shape >= FILTER_HIGHPASS)
    invertPlane(d, d.np, d.np + (d.shape == FILTER_BANDSTOP ? d.order / 2 : 0));
}

void storeRoot(Design& d, const cmplx& z) {
  d.zz[++d.jt] = z;
  if (z.i != 0.0) d.zz[++d.jt] = cmplx{z.r, -z.i};
}

// One s-plane root r through the bilinear transform (and, for the band
// shapes, the low-pass to band mapping) into one or two z-plane roots.
void mapRoot(Design& d, const cmplx& r) {
  const cmplx one{1.0, 0.0};
  if (d.shape & 1) {
    const double C = d.kind == FILTER_ELLIPTIC ? d.c : d.wc;
    const cmplx num{1 + C * r.r, C * r.i};
    const cmplx den{1 - C * r.r, -C * r.i};
    cmplx z;
    cdiv(&den, &num, &z);
    d.zz[++d.jt] = z;
    if (r.i != 0.0) d.zz[++d.jt] = cmplx{z.r, -z.i};
    return;
  }
  // Solve (1 - r wc) z^2 - 2 cgam z + (1 + r wc) = 0.
  const cmplx cwc{d.kind == FILTER_CHEBYSHEV ? d.cbp : d.c, 0.0};
  cmplx rwc, ca, b4ac, cb, root;
  cmul(&r, &cwc, &rwc);
  csub(&rwc, &one, &ca);
  cmul(&rwc, &rwc, &b4ac);
  csub(&b4ac, &one, &b4ac);
  b4ac.r *= 4.0;
  b4ac.i *= 4.0;
  cb = cmplx{-2.0 * d.cgam, 0.0};
  cmplx bb;
  cmul(&cb, &cb, &bb);
  csub(&b4ac, &bb, &b4ac);
  csqrt(&b4ac, &b4ac);
  cb.r = -cb.r;
  cb.i = -cb.i;
  ca.r *= 2.0;
  ca.i *= 2.0;
  cadd(&b4ac, &cb, &root);
  cdiv(&ca, &root, &root);
  storeRoot(d, root);
  if (r.i != 0.0 || root.i == 0.0) {
    csub(&b4ac, &cb, &root);
    cdiv(&ca, &root, &root);
    storeRoot(d, root);
  }
}

void zPlaneRoots(Design& d) {
  for (auto& z : d.zz) z = cmplx{0.0, 0.0};
  d.jt = -1;
  for (int i = 0; i < d.np; ++i) mapRoot(d, cmplx{d.zs[2 * i], d.zs[2 * i + 1]});
  d.zord = d.jt + 1;
  for (int i = 0; i < d.nz; ++i) mapRoot(d, cmplx{d.zs[2 * (d.np + i)], d.zs[2 * (d.np + i) + 1]});
}

// Zeros the prototype leaves at infinity land at z = -1 (Nyquist) and,
// for the band shapes, at z = 1.
void completeZeros(Design& d) {
  const cmplx nyquist{-1.0, 0.0}, dc{1.0, 0.0};
  while (2 * d.zord - 1 > d.jt) {
    if (d.kind == FILTER_ELLIPTIC) {
      d.zz[++d.jt] = nyquist;
      if (d.shape == FILTER_BANDPASS || d.shape == FILTER_BANDSTOP) d.zz[++d.jt] = dc;
    } else {
      if (d.shape != FILTER_HIGHPASS) d.zz[++d.jt] = nyquist;
      if (d.shape == FILTER_BANDPASS || d.shape == FILTER_HIGHPASS) d.zz[++d.jt] = dc;
    }
  }
}

// Multiplies out prod (1 - root z^-1) for the roots first .. first + zord - 1.
void expandRoots(const Design& d, int first, std::array<double, kStorage>& cof) {
  std::array<double, kStorage> im{};
  cof.fill(0.0);
  cof[0] = 1.0;
  for (int j = 0; j < d.zord; ++j) {
    const double a = d.zz[first + j].r, b = d.zz[first + j].i;
    for (int h = j; h >= 0; --h) {
      cof[h + 1] = cof[h + 1] - a * cof[h] + b * im[h];
      im[h + 1] = im[h + 1] - b * cof[h] - a * im[h];
    }
  }
}

// Both polynomials at the frequency where the gain is normalised: 0 Hz,
// Nyquist for the high pass, the band centre for the band pass.
void normalisationValues(Design& d) {
  if (d.shape != FILTER_BANDPASS) {
    const double z = d.shape == FILTER_HIGHPASS ? -1.0 : 1.0;
    d.pn = d.an = 1.0;
    for (int j = 1; j <= d.zord; ++j) {
      d.pn = z * d.pn + d.pp[j];
      d.an = z * d.an + d.aa[j];
    }
    return;
  }
  const double gam = MATH_PIO2 - std::asin(d.cgam);
  const int mh = d.zord / 2;
  d.pn = d.pp[mh];
  d.an = d.aa[mh];
  double ai = 0.0;
  if (mh > (d.zord / 4) * 2) {
    ai = 1.0;
    d.pn = d.an = 0.0;
  }
  for (int j = 1; j <= mh; ++j) {
    const double cng = std::cos(gam * j - ai * MATH_PIO2);
    d.pn += cng * (d.pp[mh + j] + (1.0 - 2.0 * ai) * d.pp[mh - j]);
    d.an += cng * (d.aa[mh + j] + (1.0 - 2.0 * ai) * d.aa[mh - j]);
  }
}

void coefficients(Design& d, std::vector<double>& b, std::vector<double>& a) {
  completeZeros(d);
  expandRoots(d, 0, d.aa);
  expandRoots(d, d.zord, d.pp);
  normalisationValues(d);
  double gain = d.an / (d.pn * d.scale);
  if (d.kind != FILTER_ELLIPTIC && d.pn == 0) gain = 1.0;
  b.assign(d.pp.begin(), d.pp.begin() + d.zord + 1);
  for (double& v : b) v *= gain;
  a.assign(d.aa.begin(), d.aa.begin() + d.zord + 1);
}

// Ripple terms of the Chebyshev and elliptic kinds; false when refused.
bool rippleTerms(Design& d, double rippleDb) {
  if (d.kind == FILTER_BUTTERWORTH) return true;
  if (rippleDb <= 0.0) {
    std::printf("dbf = %.1f\n", rippleDb);
    return false;
  }
  if (d.kind == FILTER_CHEBYSHEV) {
    d.chebPhi = std::exp(0.5 * rippleDb / kDbFactor);
    d.scale = (d.order & 1) ? 1.0 : d.chebPhi;
  } else {
    const double e = std::exp(rippleDb / kDbFactor);
    d.scale = (d.order & 1) ? 1.0 : std::sqrt(e);
    d.eps = std::sqrt(e - 1.0);
  }
  return true;
}

}  // namespace

int filterDesign(int kind, int shape, int order, double rippleDb, double fs, double passEdge,
                 double stopBand, double otherEdge, std::vector<double>& b, std::vector<double>& a) {
  if (kind < FILTER_BUTTERWORTH || kind > FILTER_ELLIPTIC || shape < FILTER_LOWPASS ||
      shape > FILTER_BANDSTOP || order < 1)
    return designError();
  // Every root and coefficient of the z-plane filter must fit the arrays.
  const int degree = (shape & 1) ? order : 2 * order;
  if (2 * degree + 2 > kStorage) {
    std::printf("Cannot continue, storage arrays too small\n");
    return 1;
  }
  Design d;
  d.kind = kind;
  d.shape = shape;
  d.order = order;
  if (!rippleTerms(d, rippleDb)) return 1;
  if (!(fs > 0.0)) return designError();
  d.fs = fs;
  d.fnyq = 0.5 * fs;
  double f2 = passEdge, f1 = 0.0;
  if (!(f2 > 0.0)) return designError();
  if (f2 >= d.fnyq) {
    std::printf("f2 = %.5f\n", f2);
    std::printf("fnyq = %.5f\n", d.fnyq);
    return 1;
  }
  if ((shape & 1) == 0) {
    f1 = otherEdge;
    if (!(f1 > 0.0) || f1 >= d.fnyq) return designError();
  }
  if (f2 < f1) std::swap(f1, f2);

  // Bilinear transform: analogue frequency = tan(pi f / fs).
  const double width = shape == FILTER_HIGHPASS ? f2 : f2 - f1;
  const double upper = shape == FILTER_HIGHPASS ? d.fnyq : f2;
  const double ang = width * MATH_PI / fs;
  const double cang = std::cos(ang);
  d.c = std::sin(ang) / cang;
  d.cgam = std::cos((upper + f1) * MATH_PI / fs) / cang;
  if (kind == FILTER_ELLIPTIC) {
    double f3;
    if (stopBand > 0.0) f3 = stopBand;
    else if (stopBand < 0.0) f3 = stopEdgeFromDb(d, -stopBand);
    else return designError();
    if (!stopEdgeFits(shape, f3, f1, f2)) return designError();
    analogueStopEdge(d, f3);
    d.wc = 1.0;
    ellipticLambdaPlane(d);
  } else {
    d.wc = d.c;
    if (kind == FILTER_CHEBYSHEV) {
      const double edge = 2.0 * MATH_PI * f2 / fs;
      d.cbp = (d.cgam - std::cos(edge)) / std::sin(edge);
    } else {
      d.scale = 1.0;
    }
  }
  sPlaneRoots(d);
  zPlaneRoots(d);
  coefficients(d, b, a);
  return 0;
}

std::vector<double> filterShiftDenominator(const std::vector<double>& a) {
  std::vector<double> shifted(a.size(), 0.0);
  for (std::size_t i = 1; i < a.size(); ++i) shifted[i - 1] = a[i];
  return shifted;
}

namespace {
void filterPass(int order, const double* aShifted, const double* b, std::size_t count,
                float* part) {
  std::vector<double> z(std::size_t(order) + 1, 0.0);
  for (std::size_t n = 0; n < count; ++n) {
    const double x = part[2 * n];
    const double y = b[0] * x + z[0];
    for (int i = 1; i <= order; ++i) z[i - 1] = b[i] * x - aShifted[i - 1] * y + z[i];
    part[2 * n] = float(y);
  }
}
}  // namespace

void filterApply(int order, const double* aShifted, const double* b, std::size_t count,
                 float* samples) {
  filterPass(order, aShifted, b, count, samples);
  filterPass(order, aShifted, b, count, samples + 1);
}
