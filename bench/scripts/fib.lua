local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local t0 = os.clock()
local r = fib(32)
local t1 = os.clock()
print(string.format("run %.0f ms", (t1 - t0) * 1000))
print(r)
