local function sieve()
  local flags, count = {}, 0
  for pass = 1, 2000 do
    count = 0
    for i = 0, 8190 do flags[i] = true end
    for i = 0, 8190 do
      if flags[i] then
        local prime = i + i + 3
        local k = i + prime
        while k < 8191 do flags[k] = false; k = k + prime end
        count = count + 1
      end
    end
  end
  return count
end
local t0 = os.clock()
local r = sieve()
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(r)
