local s = ('a'):rep(40)
print(pcall(string.find, s, ('a?'):rep(40) .. s))
print(('x'):rep(3000):gsub('.-.-b', ''))
