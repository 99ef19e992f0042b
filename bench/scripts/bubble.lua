local function bubble()
  local n, a, x = 3000, {}, 1
  for i = 0, n - 1 do x = (x * 1309 + 13849) % 65536; a[i] = x end
  for i = 0, n - 2 do
    for j = 0, n - 2 - i do
      if a[j] > a[j + 1] then a[j], a[j + 1] = a[j + 1], a[j] end
    end
  end
  local sum = 0
  for i = 0, n - 1 do sum = (sum + a[i] * (i % 100 + 1)) % 1000003 end
  return sum
end
local t0 = os.clock()
local r = bubble()
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(r)
