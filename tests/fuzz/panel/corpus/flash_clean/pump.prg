RESET
; pump program 'v2
1V 'volts
P1 "Pump's on"
D=\data
  ab/cd  
BEGIN "JOB1" 'first job
P1