graph [
  directed 1
  node [ id 10 label "a" x 0.5 y -2 size 3 color "#ff000080" kind "hub" ]
  node [ id 11 label "b" x 10 y 40 color "#00ff00" ]
  node [ id 12 label "c" x -7.25 y 3 ]
  edge [ source 10 target 11 color "#0000ff" count 12 ]
  edge [ source 11 target 12 count 1.5 ]
  edge [ source 12 target 10 ]
]
