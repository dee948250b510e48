set_name('GC1', 'x')
print(xpcall(error, function(m) while true do end end))
