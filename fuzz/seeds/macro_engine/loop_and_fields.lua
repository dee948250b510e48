local n = 0
for _, code in ipairs(caches()) do
  n = n + 1
  print(code, get_name(code))
end
set_name('GC1', 'Neu')
print(n, #filtered_caches(), #selected_caches())
