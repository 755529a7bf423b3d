# What the notch shows around its pages (the closed notch's precedence, the alert slot, the
# footer) and the section list, against small models of every column; and the first-run flow.
nuvek_test(NuvekNotchContentTest SOURCES NotchContentTest.cpp LIBS NuvekApp)
nuvek_test(NuvekFirstRunTest SOURCES FirstRunTest.cpp LIBS NuvekApp)
