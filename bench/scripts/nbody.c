/*
 * Simulates five mutually attracting bodies for 100000 steps and prints the CPU time with the
 * final energy. The functions share the global arrays, so main must fill them through body and set
 * body 0's velocity before calling advance. Only advance is timed; energy runs after the clock has
 * stopped.
 */
#include <math.h>
#include "bench_clock.h"
static double x[5], y[5], z[5], vx[5], vy[5], vz[5], m[5];
#define SOLAR (4 * 3.141592653589793 * 3.141592653589793)
#define DPY 365.24
static void body(int i, double px, double py, double pz, double qx, double qy, double qz, double mass)
{
    x[i] = px; y[i] = py; z[i] = pz; vx[i] = qx * DPY; vy[i] = qy * DPY; vz[i] = qz * DPY; m[i] = mass * SOLAR;
}
static double energy(void)
{
    double e = 0;
    for (int i = 0; i < 5; i++) {
        e += 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i]);
        /* Starting at i + 1 visits each pair once, so its potential energy is not subtracted
           twice. */
        for (int j = i + 1; j < 5; j++) {
            double dx = x[i] - x[j], dy = y[i] - y[j], dz = z[i] - z[j];
            e -= m[i] * m[j] / sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    return e;
}
static void advance(int steps)
{
    for (int s = 0; s < steps; s++) {
        for (int i = 0; i < 5; i++)
            for (int j = i + 1; j < 5; j++) {
                double dx = x[i] - x[j], dy = y[i] - y[j], dz = z[i] - z[j];
                double d2 = dx * dx + dy * dy + dz * dz;
                /* 0.01 is the time step. Dividing by the cubed distance makes dx * mag fall with
                   the square: at distance 2 along x, mag is 0.01 / 8 and dx * mag is 0.0025, or
                   0.01 / 4. */
                double mag = 0.01 / (d2 * sqrt(d2));
                double mi = m[i] * mag, mj = m[j] * mag;
                /* Each body is scaled by the other's mass, with opposite signs, so the pair's
                   total momentum is unchanged. */
                vx[i] -= dx * mj; vy[i] -= dy * mj; vz[i] -= dz * mj;
                vx[j] += dx * mi; vy[j] += dy * mi; vz[j] += dz * mi;
            }
        /* Positions move only after all pairs have updated the velocities; moving them inside the
           pair loop would mix old and new positions in one step. */
        for (int i = 0; i < 5; i++) { x[i] += 0.01 * vx[i]; y[i] += 0.01 * vy[i]; z[i] += 0.01 * vz[i]; }
    }
}
int main(void)
{
    body(0, 0, 0, 0, 0, 0, 0, 1);
    body(1, 4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
         1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04);
    body(2, 8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
         -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04);
    body(3, 1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
         2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05);
    body(4, 1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
         2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05);
    double px = 0, py = 0, pz = 0;
    for (int i = 0; i < 5; i++) { px += vx[i] * m[i]; py += vy[i] * m[i]; pz += vz[i] * m[i]; }
    /* Body 0 was given mass 1 * SOLAR and no velocity, so this velocity brings the total momentum
       to zero. */
    vx[0] = -px / SOLAR; vy[0] = -py / SOLAR; vz[0] = -pz / SOLAR;
    double t0 = bench_ms();
    advance(100000);
    double t1 = bench_ms();
    printf("run %.0f ms\n%.6f\n", t1 - t0, energy());
    return 0;
}
