local sqrt = math.sqrt
local x, y, z, vx, vy, vz, m = {}, {}, {}, {}, {}, {}, {}
local SOLAR = 4 * 3.141592653589793 * 3.141592653589793
local DPY = 365.24
local function body(i, px, py, pz, qx, qy, qz, mass)
  x[i], y[i], z[i] = px, py, pz
  vx[i], vy[i], vz[i] = qx * DPY, qy * DPY, qz * DPY
  m[i] = mass * SOLAR
end
body(0, 0, 0, 0, 0, 0, 0, 1)
body(1, 4.84143144246472090e+00, -1.16032004402742839e+00, -1.03622044471123109e-01,
     1.66007664274403694e-03, 7.69901118419740425e-03, -6.90460016972063023e-05, 9.54791938424326609e-04)
body(2, 8.34336671824457987e+00, 4.12479856412430479e+00, -4.03523417114321381e-01,
     -2.76742510726862411e-03, 4.99852801234917238e-03, 2.30417297573763929e-05, 2.85885980666130812e-04)
body(3, 1.28943695621391310e+01, -1.51111514016986312e+01, -2.23307578892655734e-01,
     2.96460137564761618e-03, 2.37847173959480950e-03, -2.96589568540237556e-05, 4.36624404335156298e-05)
body(4, 1.53796971148509165e+01, -2.59193146099879641e+01, 1.79258772950371181e-01,
     2.68067772490389322e-03, 1.62824170038242295e-03, -9.51592254519715870e-05, 5.15138902046611451e-05)
local function energy()
  local e = 0.0
  for i = 0, 4 do
    e = e + 0.5 * m[i] * (vx[i] * vx[i] + vy[i] * vy[i] + vz[i] * vz[i])
    for j = i + 1, 4 do
      local dx, dy, dz = x[i] - x[j], y[i] - y[j], z[i] - z[j]
      e = e - m[i] * m[j] / sqrt(dx * dx + dy * dy + dz * dz)
    end
  end
  return e
end
local function advance(steps)
  for s = 1, steps do
    for i = 0, 4 do
      for j = i + 1, 4 do
        local dx, dy, dz = x[i] - x[j], y[i] - y[j], z[i] - z[j]
        local d2 = dx * dx + dy * dy + dz * dz
        local mag = 0.01 / (d2 * sqrt(d2))
        local mi, mj = m[i] * mag, m[j] * mag
        vx[i] = vx[i] - dx * mj; vy[i] = vy[i] - dy * mj; vz[i] = vz[i] - dz * mj
        vx[j] = vx[j] + dx * mi; vy[j] = vy[j] + dy * mi; vz[j] = vz[j] + dz * mi
      end
    end
    for i = 0, 4 do x[i] = x[i] + 0.01 * vx[i]; y[i] = y[i] + 0.01 * vy[i]; z[i] = z[i] + 0.01 * vz[i] end
  end
end
local px, py, pz = 0.0, 0.0, 0.0
for i = 0, 4 do px = px + vx[i] * m[i]; py = py + vy[i] * m[i]; pz = pz + vz[i] * m[i] end
vx[0], vy[0], vz[0] = -px / SOLAR, -py / SOLAR, -pz / SOLAR
local t0 = os.clock()
advance(100000)
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(string.format("%.6f", energy()))
