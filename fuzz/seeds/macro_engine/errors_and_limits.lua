print(pcall(error, {code = 1}))
print(xpcall(function() local t = nil; return t.x end, function(m) return 'H: ' .. m end))
local function r(n) if n == 0 then return 0 end return 1 + r(n - 1) end
print(pcall(r, 40), r(10))
local t = setmetatable({}, {__index = function(_, k) return k end, __len = function() return 3 end})
print(t[5], #t, table.concat({1, 2, 3}, '-'), table.unpack({1, 2}))
table.insert(t, 1, 'x') table.remove({1, 2, 3}, 1) table.move({1, 2, 3}, 1, 3, 2)
print(load('return 1 + 1')(), tostring(null), math.maxinteger // -1, utf8.char(228, 8364))
