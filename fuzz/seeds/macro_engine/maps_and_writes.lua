local m = {b = 2, a = 1, c = {x = null, y = {1, 2, 3}}}
for k, v in pairs(m) do print(k, v) end
for v in each({3, 2, 1}) do debug(v) end
update_cache('GC2', {name = 'Zwei neu', difficulty = 2.5})
set_user_flag('GC1', true)
set_found('GC3', true)
set_found_date('GC3', '2024-05-01')
set_personal_note('GC1', 'Notiz')
print(cache_count(), filtered_count(), selected_count(), has_home_coords(), home_lat())
