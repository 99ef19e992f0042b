local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({n = 0}, Counter) end
function Counter:add(k) self.n = self.n + k end
local function methods()
  local c = Counter.new()
  for i = 0, 999999 do c:add(i % 8) end
  for i = 0, 99999 do c:add(i % 4) end
  return c.n
end
local t0 = os.clock()
local r = methods()
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(r)
