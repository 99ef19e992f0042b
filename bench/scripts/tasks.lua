local value = 0
local function tasks()
  local step = coroutine.wrap(function()
    local k = 0
    while true do k = k + 1; value = (value * 3 + k) % 1000003; coroutine.yield() end
  end)
  for i = 1, 1000000 do step() end
  return value
end
local t0 = os.clock()
local r = tasks()
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(r)
