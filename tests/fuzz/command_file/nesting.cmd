PF 'in'
<fuzz.cmd
PF 'not reached'
