local s = ('Ein Cache im Wald, 12 m vom Weg. '):rep(20)
print(s:find('Weg', 1, true), s:match('(%d+) m'), select(2, s:gsub('%a+', '')))
for w in s:gmatch('%f[%a]%a+') do if #w > 5 then print(w) end end
print(string.format('%5.2f|%q|%x', 3.14159, 'a"b', 255), ('x'):rep(3, ','))
