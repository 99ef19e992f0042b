// Launch velocities and flight times.
#include "game/movement/dyn/ballistics.h"

#include <cmath>
#include <initializer_list>

namespace orvel::ek::dyn {

float heading_of(const Vec3& v)
{
    return std::atan2(v.y, v.x);
}

float elevation_of(const Vec3& v)
{
    // Straight up divides by zero, and the arctangent of the resulting infinity is still pi / 2.
    return std::atan(v.z / std::sqrt(v.x * v.x + v.y * v.y));
}

Vec3 launch_velocity(const Vec3& d, float& time, float g)
{
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    time = std::sqrt(2 * length / g);
    if (g == 0 || time == 0) return {0, 0, 0};
    // The last term makes up for the height lost to gravity: d = (3, 0, 4) with g = 10 has length
    // 5 and time 1, giving (3, 0, 9), and 9 - 5 is the wanted rise of 4.
    return {d.x / time, d.y / time, d.z / time + g * time / 2};
}

bool launch_velocities(const Vec3& d, float s, float g, Vec3& low, Vec3& high)
{
    if (g == 0) {
        float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        low = high = {s * d.x / length, s * d.y / length, s * d.z / length};
        return true;
    }
    float h2 = d.x * d.x + d.y * d.y;
    // The discriminant of a quadratic in the squared flight time, found by setting the launch
    // speed equal to s. For d = (12, 0, 0), s = 13 and g = 10 its root is 119, the times are 1 and
    // 2.4, and the arcs are (12, 0, 5) and (5, 0, 12).
    float D = s * s * s * s - g * g * h2 - 2 * g * d.z * s * s;
    if (D < 0) return false;
    float root = std::sqrt(D);
    float t1 = std::sqrt(2 * (s * s - g * d.z - root) / (g * g));
    float t2 = std::sqrt(2 * (s * s - g * d.z + root) / (g * g));
    low = {d.x / t1, d.y / t1, d.z / t1 + g * t1 / 2};
    high = {d.x / t2, d.y / t2, d.z / t2 + g * t2 / 2};
    return true;
}

int flight_times(float L, float dz, float s, float g, float& t1, float& t2)
{
    if (g == 0) {
        t1 = t2 = L / s;
        return 1;
    }
    // L is the straight distance, so L * L - dz * dz is the squared ground distance. The negated
    // test below also turns away NaN.
    float D = s * s * s * s - g * g * (L * L - dz * dz) - 2 * s * s * g * dz;
    if (!(D >= 0)) return 0;
    float root = std::sqrt(D);
    t1 = std::sqrt(2 * (s * s - g * dz - root) / (g * g));
    t2 = std::sqrt(2 * (s * s - g * dz + root) / (g * g));
    // A zero root means both arcs have merged at the edge of reach, so t1 equals t2.
    return root == 0 ? 1 : 2;
}

Vec3 launch_velocity_for_speed(const Vec3& d, float s, float g)
{
    float h2 = d.x * d.x + d.y * d.y;
    float H = std::sqrt(h2);
    if (H == 0) return {0, 0, s};
    float D = s * s * s * s - g * g * h2 - 2 * g * d.z * s * s;
    // k is the climb per unit of ground speed; 1 is the 45 degree fallback.
    float k = 1;
    if (D >= 0) {
        float root = std::sqrt(D);
        float best = INFINITY;
        for (float radicand : {s * s - g * d.z - root, s * s - g * d.z + root}) {
            if (!(radicand > 0)) continue;
            float t = std::fabs(std::sqrt(2 * radicand) / g);
            if (std::isfinite(t) && t < best) best = t;
        }
        if (std::isfinite(best)) k = (d.z / best + g * best / 2) / (H / best);
    }
    // Splits s so that the total speed stays s whatever the slope: s = 13 and k = 5/12 give 12
    // along the ground and 5 upwards.
    float h = s / std::sqrt(1 + k * k);
    if (h2 == h * h) return {d.x, d.y, k * h};
    return {d.x * h / H, d.y * h / H, k * h};
}

}  // namespace orvel::ek::dyn
