local function strings()
  local parts = {}
  for i = 1, 200000 do parts[#parts + 1] = "ab" end
  local s = table.concat(parts)
  local n, sum, byte = #s, 0, string.byte
  for i = 0, n - 1 do sum = (sum + byte(s, i + 1) * (i % 7)) % 1000003 end
  return sum + n
end
local t0 = os.clock()
local r = strings()
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(r)
