local function ttable()
  local t = {}
  for i = 0, 199999 do t["k" .. i] = i end
  local sum = 0
  for i = 0, 199999 do sum = sum + t["k" .. i] % 1000 end
  return sum
end
local t0 = os.clock()
local r = ttable()
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(r)
