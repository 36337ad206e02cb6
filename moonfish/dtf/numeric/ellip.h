// Elliptic integrals and Jacobian elliptic functions for the elliptic
// filter design. The parameter m is the square of the modulus k; the
// complete integrals take the complementary parameter m1 = 1 - m, which
// keeps full precision near the logarithmic singularity at m = 1.
#pragma once

// sum coef[j] x^(n-j), j = 0..n (coef holds n + 1 values, highest power first).
double polyEval(double x, const double* coef, int n);
// The same with an implied leading coefficient 1 (coef holds n values).
double polyEval1(double x, const double* coef, int n);

// Complete integral of the first kind K(m), argument m1 = 1 - m.
double ellpk(double m1);
// Complete integral of the second kind E(m), argument m1 = 1 - m.
double ellpe(double m1);
// Incomplete integral of the first kind F(phi | m).
double ellik(double phi, double m);
// sn, cn, dn and the amplitude phi of u with parameter m (0 <= m <= 1);
// 0, or -1 after a domain error (all results 0).
int ellpj(double u, double m, double* sn, double* cn, double* dn, double* phi);
