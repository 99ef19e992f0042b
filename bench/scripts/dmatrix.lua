local function dmatrix()
  local n, a, b, c = 100, {}, {}, {}
  for i = 0, n - 1 do
    for j = 0, n - 1 do a[i * n + j] = ((i + j) % 7) * 0.5; b[i * n + j] = ((i - j + n) % 5) * 0.25 end
  end
  for i = 0, n - 1 do
    for j = 0, n - 1 do
      local s = 0.0
      for k = 0, n - 1 do s = s + a[i * n + k] * b[k * n + j] end
      c[i * n + j] = s
    end
  end
  local sum = 0.0
  for i = 0, n * n - 1 do sum = sum + c[i] end
  return sum
end
local t0 = os.clock()
local r = dmatrix()
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(string.format("%.2f", r))
