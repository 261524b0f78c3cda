1V
/c
P1 "Pump's on"
