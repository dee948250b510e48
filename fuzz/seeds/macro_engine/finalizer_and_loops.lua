print(pcall(setmetatable, {}, {__gc = print}))
local mt = getmetatable(caches())
if mt then rawset(mt, '__gc', function() while true do end end) end
for i = 1, 10 do caches() end
collectgarbage()
print(table.move({}, 1, 1000, 2), #string.rep('', 1000))
