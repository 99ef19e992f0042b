local function itable()
  local t = {}
  for i = 0, 199999 do t[i * 7] = i end
  local sum = 0
  for i = 0, 199999 do sum = sum + t[i * 7] % 1000 end
  return sum
end
local t0 = os.clock()
local r = itable()
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(r)
